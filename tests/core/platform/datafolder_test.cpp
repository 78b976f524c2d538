/*
 * Tests where the data folder is chosen, how its layout is completed, and what the start page
 * shows. SetUp saves AMBREL_HOME, XDG_DATA_HOME and HOME, and TearDown restores them, because
 * resolveDataFolder reads the process environment and these tests change it. ensureDataLayout and
 * ensureMainList must only add what is missing.
 */
#include "core/platform/datafolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/appfixture.h"

namespace ambrel::test {
namespace {

class DataFolderTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        for (const char* name : {"AMBREL_HOME", "XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            // An unset variable is saved as nullopt, so TearDown unsets it rather than setting it
            // to an empty value.
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::unsetenv("AMBREL_HOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
        AppFixture::TearDown();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(DataFolderTest, ChoosesInOrderArgumentEnvironmentProgramFolderUserData) {
    const std::string exe = root + "bin";
    std::filesystem::create_directories(exe);
    ::setenv("XDG_DATA_HOME", (root + "xdg").c_str(), 1);
    // exe has no listing folder yet, so the program folder is skipped and XDG_DATA_HOME is used
    // with "myambrel/" appended.
    EXPECT_EQ(platform::resolveDataFolder(std::nullopt, exe), root + "xdg/myambrel/");

    std::filesystem::create_directories(exe + "/listing");
    // A listing folder makes the program folder win over XDG_DATA_HOME.
    EXPECT_EQ(platform::resolveDataFolder(std::nullopt, exe), exe + "/");

    ::setenv("AMBREL_HOME", (root + "env").c_str(), 1);
    EXPECT_EQ(platform::resolveDataFolder(std::nullopt, exe), root + "env/");
    // An explicit argument wins over the environment variable.
    EXPECT_EQ(platform::resolveDataFolder(root + "arg/", exe), root + "arg/");

    ::unsetenv("AMBREL_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", (root + "home").c_str(), 1);
    // With no AMBREL_HOME, no XDG_DATA_HOME and a program folder that does not exist, the choice
    // falls back to HOME/.local/share/myambrel/.
    EXPECT_EQ(platform::resolveDataFolder(std::nullopt, root + "nowhere"),
              root + "home/.local/share/myambrel/");
}

TEST_F(DataFolderTest, LayoutIsCompletedWithoutTouchingWhatIsThere) {
    const std::string fresh = root + "fresh/";
    // The folder does not exist yet, so it and every subfolder are created.
    platform::ensureDataLayout(fresh);
    for (const char* sub : {"listing", "upfiles", "temp", "wall", "down", "conv"}) {
        EXPECT_TRUE(std::filesystem::is_directory(fresh + sub)) << sub;
    }
    EXPECT_NE(storage::readBytes(fresh + "add2.htm").find("ambrel-send"), std::string::npos);
    EXPECT_EQ(storage::readBytes(fresh + "start.html"), platform::startPage(fresh));
    // The empty main list, so that a first start's hand-over has its list to land in.
    platform::ensureMainList(fresh);
    EXPECT_EQ(storage::readBytes(fresh + "listing/default.fifi"), "");
    storage::writeFileAtomically(fresh + "add.htm", "mine");
    storage::writeFileAtomically(fresh + "start.html", "my own start");
    storage::writeFileAtomically(fresh + "listing/default.fifi", "p||http://h/p.jpg\r\n");
    // Run again over edited files, both calls must leave them as they are.
    platform::ensureDataLayout(fresh);
    platform::ensureMainList(fresh);
    EXPECT_EQ(storage::readBytes(fresh + "add.htm"), "mine");
    EXPECT_EQ(storage::readBytes(fresh + "start.html"), "my own start");
    EXPECT_EQ(storage::readBytes(fresh + "listing/default.fifi"), "p||http://h/p.jpg\r\n");

    storage::writeFileAtomically(root + "file", "x");
    // A folder cannot be made below a regular file, so completing the layout throws.
    EXPECT_THROW(platform::ensureDataLayout(root + "file/"), storage::IoError);
}

// The start page says where this data folder is, as HTML shows it whatever its name holds,
// and what the one- and two-letter buttons do.
TEST_F(DataFolderTest, StartPageNamesTheDataFolderAndTheShortButtons) {
    // The folder name holds characters that HTML treats as markup.
    const std::string odd = root + "R&D <pics>/";
    platform::ensureDataLayout(odd);
    const std::string page = storage::readBytes(odd + "start.html");
    const std::string shown = root + "R&amp;D &lt;pics&gt;/";
    EXPECT_NE(page.find("<code>" + shown + "</code>"), std::string::npos) << page;
    EXPECT_NE(page.find("<code>" + shown + "start.html</code>"), std::string::npos);
    // The raw name never appears, so it cannot be read as a tag.
    EXPECT_EQ(page.find("<pics>"), std::string::npos);
    for (const char* button : {"<dt>S</dt>", "<dt>M (", "<dt>o</dt>", "<dt>C</dt>", "<dt>li</dt>",
                               "<dt>\xC2\xA4</dt>"}) {
        EXPECT_NE(page.find(button), std::string::npos) << button;
    }
    // Nothing on it needs the network.
    EXPECT_EQ(page.find("http"), std::string::npos);
}

}  // namespace
}  // namespace ambrel::test
