#include "core/servers/definitionsecrets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/servers/apiform.h"
#include "core/storage/textfile.h"
#include "support/fakesecretstore.h"
#include "support/tempfolder.h"

namespace ambrel::servers {
namespace {

using Secrets = std::vector<DefinitionSecret>;

std::string ftpText(const std::string& pass) {
    FtpDefinition d;
    d.url = "http://pics.example/u";
    d.host = "127.0.0.1";
    d.port = "21";
    d.login = "ann";
    d.pass = pass;
    return ftpDefinitionText(d);
}

std::string apiText(const ApiPairs& headers) {
    ApiDefinition d;
    d.requestUrl = "https://pics.example/api";
    d.headers = headers;
    d.arguments = {{"key", "not a header"}};
    return apiDefinitionText(d);
}

TEST(DefinitionSecrets, EachKindNamesItsSecretFields) {
    const struct {
        const char* name;
        std::string text;
        Secrets secrets;
    } cases[] = {
        {"ftp", ftpText("pw"), {{"pass", "pw"}}},
        {"ftp_empty", ftpText(""), {{"pass", ""}}},
        {"s3",
         "<url>u</url>\r\n<s3>\r\n<key>AK</key>\r\n<secret>SK</secret>\r\n",
         {{"secret", "SK"}}},
        {"sftp", "<url>u</url>\r\n<sftp>\r\n<pass>pw</pass>\r\n", {{"pass", "pw"}}},
        // A form posts its fields as they are, one named "ftp" or "pass" included.
        {"form", "<html>\r\n<ftp>x</ftp>\r\n<pass>p</pass>\r\n", {}},
        {"api",
         apiText({{"Authorization", "Bearer t"},
                  {"Content-Type", "image/png"},
                  {"X-Api-Key", "k1"},
                  {"x-api-key", "k2"},
                  {"X-Api-Key", "k3"},
                  {"Cookie", "s=1"}}),
         {{"header:Authorization", "Bearer t"},
          {"header:X-Api-Key", "k1"},
          {"header:x-api-key", "k2"},
          {"header:X-Api-Key#2", "k3"},
          {"header:Cookie", "s=1"}}},
        {"api_damaged", "<url>u</url>\r\n<api>\r\n<headers>[1,</headers>\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(definitionSecrets(c.text), c.secrets);
    }
}

TEST(DefinitionSecrets, SettingSecretsChangesOnlyThem) {
    EXPECT_EQ(withSecrets(ftpText("pw"), {{"pass", ""}}), ftpText(""));
    EXPECT_EQ(withSecrets(ftpText(""), {{"pass", "a<b&c"}}), ftpText("a<b&c"));
    const std::string api = apiText({{"Authorization", "Bearer t"}, {"X-Other", "o"}});
    const std::string emptied = withSecrets(api, {{"header:Authorization", ""}});
    EXPECT_EQ(emptied, apiText({{"Authorization", ""}, {"X-Other", "o"}}));
    // Header values are escaped in the file and come back whole.
    EXPECT_EQ(withSecrets(emptied, {{"header:Authorization", "<x&y>"}}),
              apiText({{"Authorization", "<x&y>"}, {"X-Other", "o"}}));
}

class SecretKeeperTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directory(m_dir + "upfiles");
        keeper.setNotice([this](const std::string& text) { notices.push_back(text); });
    }
    std::string file(const std::string& name) const {
        return storage::LoadFile(definitionPath(m_dir, name));
    }

    SecretKeeper keeper{m_dir};
    test::FakeSecretStore keyring;
    std::vector<std::string> notices;
};

TEST_F(SecretKeeperTest, WithAKeyringTheFileKeepsTheFieldEmptyAndReadingFillsItBack) {
    keeper.useStore(&keyring);
    const std::string api = apiText({{"X-Api-Key", "k"}, {"X-Other", "o"}});
    writeDefinition(m_dir, "ftp1", ftpText("s3cret"), keeper);
    writeDefinition(m_dir, "api1", api, keeper);

    EXPECT_EQ(file("ftp1"), ftpText(""));
    EXPECT_EQ(file("api1"), apiText({{"X-Api-Key", ""}, {"X-Other", "o"}}));
    EXPECT_EQ(keyring.items,
              (std::map<test::FakeSecretStore::Key, std::string>{
                  {{"ftp1", "pass"}, "s3cret"}, {{"api1", "header:X-Api-Key"}, "k"}}));
    EXPECT_EQ(loadDefinition(m_dir, "ftp1", keeper).field("pass"), "s3cret");
    EXPECT_EQ(loadDefinition(m_dir, "api1", keeper).text, api);
    EXPECT_TRUE(notices.empty());

    // A password cleared in the dialog is asked for at the next use, not taken from the
    // keyring again.
    writeDefinition(m_dir, "ftp1", ftpText(""), keeper);
    EXPECT_FALSE(keyring.items.contains({"ftp1", "pass"}));
    EXPECT_EQ(loadDefinition(m_dir, "ftp1", keeper).field("pass"), "");
}

TEST_F(SecretKeeperTest, AFileThatHoldsItsSecretIsUsedAsItIs) {
    keeper.useStore(&keyring);
    keyring.items[{"old", "pass"}] = "from the keyring";
    storage::writeFileAtomically(definitionPath(m_dir, "old"), ftpText("from the file"));
    EXPECT_EQ(loadDefinition(m_dir, "old", keeper).field("pass"), "from the file");
    // One copied from another machine without its secret reads empty: asked at first use.
    storage::writeFileAtomically(definitionPath(m_dir, "copied"), ftpText(""));
    EXPECT_EQ(loadDefinition(m_dir, "copied", keeper).field("pass"), "");
}

TEST_F(SecretKeeperTest, WithoutAKeyringOrWhenItRefusesSecretsStayInTheFileAndThatIsToldOnce) {
    const struct {
        const char* name;
        bool opens;  // false: no keyring answers
        bool locked;
        const char* told;
    } cases[] = {
        {"absent", false, false, "No desktop keyring answers: passwords and keys stay in"},
        {"locked_and_refusing", true, true, "The keyring stayed locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        SecretKeeper run(m_dir);
        run.setNotice([this](const std::string& text) { notices.push_back(text); });
        keyring.locked = c.locked;
        if (c.opens) {
            run.useStore(&keyring);
        } else {
            run.useKeyring([] { return nullptr; });
        }
        writeDefinition(m_dir, "a", ftpText("pw"), run);
        writeDefinition(m_dir, "b", ftpText("pw2"), run);
        EXPECT_EQ(file("a"), ftpText("pw"));
        EXPECT_EQ(loadDefinition(m_dir, "b", run).field("pass"), "pw2");
        ASSERT_EQ(notices.size(), 1U);
        EXPECT_NE(notices[0].find(c.told), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find(m_dir + "upfiles/"), std::string::npos) << notices[0];
        EXPECT_TRUE(keyring.items.empty());
    }
}

TEST_F(SecretKeeperTest, RenamingAndForgettingMoveTheSecrets) {
    keeper.useStore(&keyring);
    writeDefinition(m_dir, "a", ftpText("pw"), keeper);
    keeper.rename("a", "b", file("a"));
    EXPECT_EQ(keyring.items,
              (std::map<test::FakeSecretStore::Key, std::string>{{{"b", "pass"}, "pw"}}));
    keeper.forget("b", file("a"));
    EXPECT_TRUE(keyring.items.empty());
}

TEST_F(SecretKeeperTest, MovingTakesEverySecretOutOfTheFiles) {
    const std::string form = "<html>\r\n<pass>p</pass>\r\n";
    storage::writeFileAtomically(definitionPath(m_dir, "a"), ftpText("pw"));
    storage::writeFileAtomically(definitionPath(m_dir, "b"), ftpText(""));
    storage::writeFileAtomically(definitionPath(m_dir, "form"), form);

    // Without a keyring nothing moves.
    keeper.useKeyring([] { return nullptr; });
    EXPECT_THROW(moveSecretsToKeyring(m_dir, keeper), secrets::StoreError);
    EXPECT_EQ(file("a"), ftpText("pw"));

    keeper.useStore(&keyring);
    EXPECT_EQ(moveSecretsToKeyring(m_dir, keeper), std::vector<std::string>{"a"});
    EXPECT_EQ(file("a"), ftpText(""));
    EXPECT_EQ(file("form"), form);
    EXPECT_EQ(keyring.items,
              (std::map<test::FakeSecretStore::Key, std::string>{{{"a", "pass"}, "pw"}}));

    // A refusing keyring leaves the file as it was.
    storage::writeFileAtomically(definitionPath(m_dir, "b"), ftpText("pw2"));
    keyring.locked = true;
    EXPECT_THROW(moveSecretsToKeyring(m_dir, keeper, {"b"}), secrets::StoreError);
    EXPECT_EQ(file("b"), ftpText("pw2"));
}

}  // namespace
}  // namespace ambrel::servers
