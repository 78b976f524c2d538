#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/app/upload.h"
#include "core/app/uploadsettingswindow.h"
#include "core/servers/definition.h"
#include "core/storage/listfile.h"
#include "support/appfixture.h"
#include "support/fakesecretstore.h"
#include "support/ftpserver.h"

namespace ambrel::app {
namespace {

constexpr const char* kRoot = "http://pics.example/u";

class NoPages final : public web::PageFetcher {
public:
    web::FetchedPage get(const std::string&) override { throw web::FetchError("no pages", 0); }
    void setCredentials(const std::string&, const std::string&) override {}
    web::FetchedPage relayb(const std::string&) override { throw web::FetchError("no pages", 0); }
};

// The program with a keyring: what the person does in the windows keeps the secrets there.
class KeyringTest : public test::AppFixture {
protected:
    static void SetUpTestSuite() { s_ftp = new test::FtpServer; }
    static void TearDownTestSuite() { delete s_ftp; }
    void SetUp() override {
        AppFixture::SetUp();
        s_ftp->reset();
        core().secretKeeper().useStore(&keyring);
        core().secretKeeper().setNotice(
            [this](const std::string& text) { notices.push_back(text); });
    }
    UploadSettingsWindow& started() {
        core().startup({});
        core().createWindows();
        window = std::make_unique<UploadSettingsWindow>(core(), pages);
        return *window;
    }
    std::string definition(const std::string& name) const {
        return storage::LoadFile(servers::definitionPath(folder, name));
    }

    static inline test::FtpServer* s_ftp = nullptr;
    test::FakeSecretStore keyring;
    std::vector<std::string> notices;
    NoPages pages;
    std::unique_ptr<UploadSettingsWindow> window;
};

TEST_F(KeyringTest, AnFtpUploadLogsInWithThePasswordFromTheKeyring) {
    test::writeFtpDefinition(folder + "upfiles/myftp.txt", kRoot, s_ftp->port(), "", "pics", "");
    keyring.items[{"myftp", "pass"}] = test::FtpServer::kPassword;
    std::ofstream(root + "a.jpg") << "LOCALJPEG";
    core().uploadSettings().fill(folder);
    core().pictures().append({"a", root + "a.jpg"});
    core().pictures().setSelection({0});

    // No "Enter a password" prompt: the scripted Ui has no answer for one.
    fxupload(core());

    EXPECT_EQ(storage::readBytes(s_ftp->root() + "pics/a.jpg"), "LOCALJPEG");
    EXPECT_EQ(s_ftp->count("LOGIN"), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(KeyringTest, TheFtpDialogsSaveThePasswordToTheKeyringAndEditingKeepsIt) {
    UploadSettingsWindow& w = started();
    FtpServerDialog& add = w.ftpAdd();
    add.setName("home");
    add.values() = {"http://root", "21", "host", "login", "s3cret", "", "404", ""};
    ASSERT_TRUE(add.ok());
    EXPECT_EQ(servers::ServerDefinition{definition("home")}.field("pass"), "");
    EXPECT_EQ((keyring.items[{"home", "pass"}]), "s3cret");

    // The edit dialog shows the password it will use; saving it unchanged keeps it.
    w.select(0);
    w.edit();
    EXPECT_EQ(w.ftpEdit().values().pass, "s3cret");
    w.ftpEdit().values().login = "other";
    ASSERT_TRUE(w.ftpEdit().ok());
    EXPECT_EQ((keyring.items[{"home", "pass"}]), "s3cret");
    EXPECT_EQ(servers::ServerDefinition{definition("home")}.field("login"), "other");

    // Deleting the definition deletes its secret.
    ui.yesNoAnswers.push_back(true);
    w.deleteSelected();
    EXPECT_TRUE(keyring.items.empty());
}

TEST_F(KeyringTest, MoveSecretsSaysWhatMovedOrWhyNothingCould) {
    test::writeFtpDefinition(folder + "upfiles/a.txt", kRoot, 21, "pw", "", "");
    UploadSettingsWindow& w = started();

    keyring.locked = true;
    w.moveSecrets();
    keyring.locked = false;
    w.moveSecrets();
    w.moveSecrets();

    ASSERT_EQ(ui.messages.size(), 3U);
    EXPECT_EQ(ui.messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_NE(ui.messages[0].text.find("stay in the definition files in " + folder + "upfiles/"),
              std::string::npos);
    EXPECT_EQ(ui.messages[1].text,
              "The secrets of 1 definition moved to the keyring; their files keep the fields "
              "empty.");
    EXPECT_EQ(ui.messages[2].text, "No definition file holds a password or key: nothing to move.");
    EXPECT_EQ(ui.messages[1].caption, "Move secrets to the keyring");
    EXPECT_EQ(servers::ServerDefinition{definition("a")}.field("pass"), "");
    EXPECT_EQ((keyring.items[{"a", "pass"}]), "pw");
}

}  // namespace
}  // namespace ambrel::app
