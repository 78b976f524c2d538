// The "Add SFTP server" and "Add S3 bucket" dialogs: their checks, the save rule they share
// with the FTP dialogs, "Edit" reaching them, and "Test" against a real sshd.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/uploadsettingswindow.h"
#include "core/servers/definition.h"
#include "core/storage/settings.h"
#include "core/transfer/sftptarget.h"
#include "core/transfer/target.h"
#include "support/appfixture.h"
#include "support/sshserver.h"

namespace ambrel::test {
namespace {

using platform::Window;

class NoPages final : public web::PageFetcher {
public:
    web::FetchedPage get(const std::string&) override { throw web::FetchError("no pages", 0); }
    void setCredentials(const std::string&, const std::string&) override {}
    web::FetchedPage relayb(const std::string&) override { throw web::FetchError("no pages", 0); }
};

class TargetDialogTest : public AppFixture {
protected:
    app::UploadSettingsWindow& started() {
        core().startup({});
        core().createWindows();
        window = std::make_unique<app::UploadSettingsWindow>(core(), pages);
        return *window;
    }
    std::string lastMessage() const { return ui.messages.empty() ? "" : ui.messages.back().text; }

    NoPages pages;
    std::unique_ptr<app::UploadSettingsWindow> window;
};

TEST_F(TargetDialogTest, S3FieldsAreCheckedInTheOrderTheyAreRead) {
    write("upfiles/taken.txt", "<s3>\r\n");
    servers::S3Definition full;
    full.linkRoot = "https://cdn.example";
    full.endpoint = "s3.example";
    full.bucket = "pics";
    full.accessKey = "AKID";
    const auto without = [&](std::string servers::S3Definition::*member) {
        servers::S3Definition d = full;
        d.*member = "";
        return d;
    };
    struct Case {
        std::string name;
        servers::S3Definition values;
        bool adding;
        const char* message;
    };
    using D = servers::S3Definition;
    const std::vector<Case> cases = {
        {"a.b", {}, true, "No dots please"},
        {"taken", full, true, "This name is already in use"},
        {"taken", full, false, ""},
        {"n", without(&D::linkRoot), true, "Enter a root for your files"},
        {"n", without(&D::endpoint), true, "Enter an endpoint"},
        {"n", without(&D::bucket), true, "Enter a bucket"},
        {"n", without(&D::accessKey), true, "Enter an access key"},
        {"", full, true, "Enter a name for the output"},
        // The secret may be asked each run and the region defaults.
        {"n", full, true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::s3SaveRefusal(folder, c.name, c.values, c.adding), c.message) << c.name;
    }
}

TEST_F(TargetDialogTest, SavingListsTheNewTargetAndKeepsTheCurrentAndDefaultOnes) {
    write("upfiles/first.txt", "<url>u</url>\r\n<ftp>\r\n");
    write("upfiles/second.txt", "<url>u</url>\r\n<ftp>\r\n");
    write("options.ini", "<useupset>2</useupset>");
    app::UploadSettingsWindow& w = started();
    ASSERT_EQ(w.list().current(), "second");

    struct Case {
        app::TargetDialog* dialog;
        std::function<void()> fillIn;
        const char* name;
        const char* marker;
    };
    const std::vector<Case> cases = {
        {&w.sftp(),
         [&] {
             auto& v = w.sftp().values();
             v = {"http://pics.example", "127.0.0.1", "22", "me", "", "p<w>", "up"};
         },
         "box", "<sftp>"},
        {&w.s3(),
         [&] {
             auto& v = w.s3().values();
             v.linkRoot = "https://cdn.example";
             v.endpoint = "s3.example";
             v.bucket = "pics";
             v.accessKey = "AKID";
         },
         "bucket", "<s3>"},
    };
    const auto position = [&](const std::string& name) {
        const auto& names = w.list().names();
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    for (const Case& c : cases) {
        w.select(position("second"));
        c.dialog->startAdd();
        c.fillIn();
        c.dialog->setName(c.name);
        EXPECT_TRUE(ui.isWindowVisible(c.dialog->window()));
        ASSERT_TRUE(c.dialog->ok()) << lastMessage();
        EXPECT_FALSE(ui.isWindowVisible(c.dialog->window()));
        EXPECT_EQ(read(std::string("upfiles/") + c.name + ".txt"), c.dialog->definitionText());
        EXPECT_NE(c.dialog->definitionText().find(c.marker), std::string::npos);
        EXPECT_TRUE(w.list().contains(c.name));
        EXPECT_EQ(w.list().current(), "second") << c.name;
        // The stored default follows its definition to the position the new name pushed it.
        EXPECT_EQ(storage::readOption(folder, "useupset"), std::to_string(position("second") + 1))
            << c.name;
        // Saved once, the definition is edited by a second "Ok", not refused as a name in use.
        EXPECT_EQ(c.dialog->mode(), app::TargetDialog::Mode::Edit);
        EXPECT_TRUE(c.dialog->ok()) << lastMessage();
    }
}

TEST_F(TargetDialogTest, EditOpensEachKindInItsOwnDialogFilledFromItsFile) {
    servers::SftpDefinition sftp{"http://pics.example", "h", "2222", "me", "/k", "", "up"};
    write("upfiles/box.txt", servers::sftpDefinitionText(sftp));
    servers::S3Definition s3;
    s3.endpoint = "s3.example";
    s3.bucket = "pics";
    s3.pathStyle = true;
    write("upfiles/bucket.txt", servers::s3DefinitionText(s3));
    app::UploadSettingsWindow& w = started();

    const auto pick = [&](const std::string& name) {
        const auto& names = w.list().names();
        w.select(static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin()));
        w.edit();
    };
    pick("box");
    EXPECT_TRUE(ui.isWindowVisible(Window::SftpServer));
    EXPECT_FALSE(ui.isWindowVisible(Window::EditFormData));
    EXPECT_EQ(w.sftp().caption(), "Edit SFTP server");
    EXPECT_EQ(w.sftp().name(), "box");
    EXPECT_EQ(w.sftp().values(), sftp);

    pick("bucket");
    EXPECT_TRUE(ui.isWindowVisible(Window::S3Bucket));
    EXPECT_FALSE(ui.isWindowVisible(Window::EditFormData));
    EXPECT_EQ(w.s3().values(), s3);
    EXPECT_EQ(w.s3().caption(), "Edit S3 bucket");

    // "Add SFTP server" afterwards adds, from the fields it holds.
    w.addSftpServer();
    EXPECT_EQ(w.sftp().caption(), "Add SFTP server");
    EXPECT_EQ(w.sftp().mode(), app::TargetDialog::Mode::Add);
}

TEST_F(TargetDialogTest, TheKeyFileChooserFillsTheKeyField) {
    app::UploadSettingsWindow& w = started();
    ui.openFileAnswers = {std::string("/home/me/.ssh/id_ed25519"), std::nullopt};
    w.sftp().chooseKeyFile();
    EXPECT_EQ(w.sftp().values().keyFile, "/home/me/.ssh/id_ed25519");
    w.sftp().chooseKeyFile();  // cancelled: kept
    EXPECT_EQ(w.sftp().values().keyFile, "/home/me/.ssh/id_ed25519");
}

class TargetDialogSftp : public TargetDialogTest {
protected:
    static void SetUpTestSuite() {
        if (SshServer::installed()) {
            s_server = std::make_unique<SshServer>();
            s_noLogin = s_server->whyNoLogin();
        }
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        if (!s_server) {
            GTEST_SKIP() << "OpenSSH's server is not installed (Debian package openssh-server)";
        }
        if (!s_noLogin.empty()) {
            GTEST_SKIP() << "sshd does not log this user in: " << s_noLogin;
        }
        TargetDialogTest::SetUp();
    }
    servers::SftpDefinition values() const {
        return {"http://pics.example/u",
                "127.0.0.1",
                std::to_string(s_server->port()),
                SshServer::user(),
                s_server->plainKey(),
                "",
                "pics"};
    }
    static inline std::unique_ptr<SshServer> s_server;
    static inline std::string s_noLogin;
};

TEST_F(TargetDialogSftp, TestSendsAPictureRemovesItAndKeepsTheTrustedKeyForTheDefinition) {
    app::UploadSettingsWindow& w = started();
    app::SftpServerDialog& d = w.sftp();
    d.startAdd();
    d.values() = values();
    d.setName("box");

    ui.yesNoAnswers = {true};
    ASSERT_TRUE(d.test()) << lastMessage();
    ASSERT_EQ(ui.questions.size(), 1U);
    EXPECT_NE(ui.questions[0].find("Trust this host key"), std::string::npos);
    EXPECT_EQ(lastMessage(),
              "The test picture went up as http://pics.example/u/myambrel-test.png and was "
              "removed again.");
    EXPECT_TRUE(std::filesystem::is_directory(s_server->root() + "pics"));
    EXPECT_FALSE(std::filesystem::exists(s_server->root() + "pics/myambrel-test.png"));

    // Saved, the definition uploads without the question the test already answered.
    ASSERT_TRUE(d.ok());
    const auto target =
        transfer::makeSftpTarget(core().transfers(), "box", servers::definitionPath(folder, "box"));
    const transfer::TargetRun run(*target);
    target->prepare();
    EXPECT_EQ(ui.questions.size(), 1U);
}

TEST_F(TargetDialogSftp, AFailedTestSaysWhyAndSavesNothing) {
    app::UploadSettingsWindow& w = started();
    app::SftpServerDialog& d = w.sftp();
    d.startAdd();
    d.values() = values();
    d.values().keyFile = s_server->strangerKey();
    d.setName("box");
    ui.yesNoAnswers = {true};
    EXPECT_FALSE(d.test());
    EXPECT_TRUE(lastMessage().starts_with("The test failed: ")) << lastMessage();
    EXPECT_EQ(ui.messages.back().icon, platform::MessageIcon::Warning);
    EXPECT_FALSE(exists("upfiles/box.txt"));

    // Fields that cannot be saved are not tried.
    d.values().host.clear();
    EXPECT_FALSE(d.test());
    EXPECT_EQ(lastMessage(), "Enter a host");
}

}  // namespace
}  // namespace ambrel::test
