#include "core/secrets/keyring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/servers/definitionsecrets.h"
#include "core/storage/textfile.h"
#include "support/tempfolder.h"

namespace ambrel::secrets {
namespace {

// What `secret-tool lookup` finds under the attributes, "" when nothing.
std::string secretTool(const std::string& target, const std::string& field) {
    const std::string command = "secret-tool lookup application myambrel target '" + target +
                                "' field '" + field + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

// The session's own keyring: tests/e2e/keyring_test.sh runs these inside a private session
// bus with GNOME Keyring and sets AMBREL_KEYRING_EXPECTED; elsewhere they are skipped.
std::unique_ptr<SecretStore> sessionKeyring() {
    std::unique_ptr<SecretStore> keyring = openDesktopKeyring();
    if (!keyring && std::getenv("AMBREL_KEYRING_EXPECTED") != nullptr) {
        ADD_FAILURE() << "no Secret Service answered on the session bus";
    }
    return keyring;
}

class DesktopKeyringTest : public test::TempFolderTest {
protected:
    std::string target = "test-" + std::to_string(::getpid());
};

TEST_F(DesktopKeyringTest, StoresLooksUpRenamesAndErasesByTargetAndField) {
    const auto keyring = sessionKeyring();
    if (!keyring) {
        GTEST_SKIP() << "no desktop keyring";
    }
    EXPECT_EQ(keyring->lookup(target, "pass"), std::nullopt);
    keyring->store(target, "pass", "first");
    keyring->store(target, "pass", "p\xC3\xA4ss w\xC3\xB6rd");  // replaces, bytes kept
    keyring->store(target, "header:X-Api-Key", "key");
    EXPECT_EQ(keyring->lookup(target, "pass"), "p\xC3\xA4ss w\xC3\xB6rd");
    EXPECT_EQ(secretTool(target, "header:X-Api-Key"), "key");

    keyring->rename(target, target + "-renamed", "pass");
    EXPECT_EQ(keyring->lookup(target, "pass"), std::nullopt);
    EXPECT_EQ(secretTool(target + "-renamed", "pass"), "p\xC3\xA4ss w\xC3\xB6rd");

    keyring->erase(target + "-renamed", "pass");
    keyring->erase(target, "header:X-Api-Key");
    keyring->erase(target, "never stored");
    EXPECT_EQ(secretTool(target + "-renamed", "pass"), "");
    EXPECT_EQ(keyring->lookup(target, "header:X-Api-Key"), std::nullopt);
}

TEST_F(DesktopKeyringTest, ASavedDefinitionKeepsItsPasswordOnlyInTheKeyring) {
    servers::SecretKeeper keeper(m_dir);
    keeper.useKeyring([] { return sessionKeyring(); });
    if (keeper.store() == nullptr) {
        GTEST_SKIP() << "no desktop keyring";
    }
    std::filesystem::create_directory(m_dir + "upfiles");
    servers::FtpDefinition d;
    d.host = "127.0.0.1";
    d.pass = "s3cret";
    servers::writeDefinition(m_dir, target, servers::ftpDefinitionText(d), keeper);

    const std::string file = storage::readBytes(servers::definitionPath(m_dir, target));
    EXPECT_NE(file.find("<pass></pass>"), std::string::npos) << file;
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
    EXPECT_EQ(secretTool(target, "pass"), "s3cret");
    EXPECT_EQ(servers::loadDefinition(m_dir, target, keeper).field("pass"), "s3cret");

    keeper.forget(target, file);
    EXPECT_EQ(secretTool(target, "pass"), "");
}

// The keyring script runs this one after it locked the keyring: with no display for the
// unlock prompt, the unlock is refused, as when the person dismisses it.
TEST_F(DesktopKeyringTest, AKeyringThatStaysLockedLeavesTheSecretInTheFile) {
    if (std::getenv("AMBREL_KEYRING_LOCKED") == nullptr) {
        GTEST_SKIP() << "the keyring is not locked";
    }
    servers::SecretKeeper keeper(m_dir);
    keeper.useKeyring([] { return sessionKeyring(); });
    std::vector<std::string> notices;
    keeper.setNotice([&](const std::string& text) { notices.push_back(text); });
    ASSERT_NE(keeper.store(), nullptr);
    std::filesystem::create_directory(m_dir + "upfiles");
    servers::FtpDefinition d;
    d.pass = "s3cret";
    servers::writeDefinition(m_dir, target, servers::ftpDefinitionText(d), keeper);
    servers::writeDefinition(m_dir, target, servers::ftpDefinitionText(d), keeper);

    EXPECT_EQ(servers::loadDefinition(m_dir, target, keeper).field("pass"), "s3cret");
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices[0].find("stay in the definition files"), std::string::npos) << notices[0];
}

TEST(DesktopKeyring, NoSessionBusMeansNoKeyringAtOnce) {
    // Changes the environment of this process only: ctest runs each test on its own.
    const struct {
        const char* name;
        const char* address;  // nullptr: unset
    } cases[] = {{"unset", nullptr}, {"leading_nowhere", "unix:path=/nonexistent/bus"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.address == nullptr) {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        } else {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
        }
        ::setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(openDesktopKeyring(), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

}  // namespace
}  // namespace ambrel::secrets
