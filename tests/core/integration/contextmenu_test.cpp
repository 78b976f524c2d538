/*
 * Checks that context-menu entries in the registry store and options.ini stay in step.
 * switchContextEntry writes or removes an entry's key and, only if that worked and the options
 * file exists, records the box as an option. Starting the program with core().createWindows()
 * rewrites every entry the options switch on. AppFixture supplies folder, registry and helpers to
 * write, read and test files. contextMenuKey and contextMenuTarget give an entry's registry path
 * and page path.
 */
#include "core/integration/contextmenu.h"

#include <gtest/gtest.h>

#include "core/platform/datafolder.h"
#include "core/storage/settings.h"
#include "support/appfixture.h"
#include "support/rowname.h"

namespace ambrel::test {
namespace {

using integration::kContextMenuEntries;

class ContextMenuTest : public AppFixture {
protected:
    // Full registry path of entry i; at() throws for an index past the table.
    std::string key(std::size_t i) const {
        return integration::contextMenuKey(kContextMenuEntries.at(i));
    }
    // Reads one named option from the options file under folder.
    std::string option(const char* name) const { return storage::readOption(folder, name); }
};

TEST_F(ContextMenuTest, InstallWritesTheTargetAndTheImageContext) {
    // Switches entry 0 on: its key holds the page path as its default value, plus a one-byte
    // binary Contexts value.
    integration::switchContextEntry(*registry, folder, 0, true);
    EXPECT_EQ(key(0),
              "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\MenuExt\\"
              "&Add to Zovururo");
    EXPECT_EQ(registry->stringValue(key(0), ""), folder + "add.htm");
    const auto contexts = registry->value(key(0), "Contexts");
    ASSERT_TRUE(contexts.has_value());
    EXPECT_EQ(contexts->type, platform::RegistryStore::Type::Binary);
    EXPECT_EQ(contexts->data, std::string(1, '\x02'));
    // What another process reads from the store's file.
    platform::RegistryStore other(registry->file());
    EXPECT_EQ(other.stringValue(key(0), ""), folder + "add.htm");
    EXPECT_FALSE(other.keyExists(key(1)));
}

TEST(ContextMenuTarget, DoublesEveryBackslashOfTheFolder) {
    // Backslashes are doubled and forward slashes left alone, and each entry names its own page:
    // add.htm for entry 0, add3.htm for entry 2.
    EXPECT_EQ(integration::contextMenuTarget("C:\\Tools\\Pix\\", kContextMenuEntries[0]),
              "C:\\\\Tools\\\\Pix\\\\add.htm");
    EXPECT_EQ(integration::contextMenuTarget("/home/u/pix/", kContextMenuEntries[2]),
              "/home/u/pix/add3.htm");
}

// Switching a box: the registry first, then the options key only when the registry step
// went through and the options file exists.
struct SwitchCase {
    const char* name;
    const char* options;  // nullptr: no options file
    // keyBefore installs entry 1 before the switch; keyAfter is whether its key must exist
    // afterwards.
    bool keyBefore;
    bool on;
    bool keyAfter;
    const char* optionAfter;  // nullptr: no options file afterwards
};

// Lets the test runner print a case by its name alone.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchTest : public ContextMenuTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, KeepsRegistryAndOptionsInLine) {
    const SwitchCase& c = GetParam();
    if (c.options != nullptr) {
        write("options.ini", c.options);
    }
    if (c.keyBefore) {
        ASSERT_TRUE(integration::installContextEntry(*registry, folder, kContextMenuEntries[1]));
    }
    // Always entry 1, whose box is the ieccopytoclip option.
    integration::switchContextEntry(*registry, folder, 1, c.on);
    EXPECT_EQ(registry->keyExists(key(1)), c.keyAfter);
    if (c.optionAfter == nullptr) {
        EXPECT_FALSE(exists("options.ini"));
    } else {
        EXPECT_EQ(option("ieccopytoclip"), c.optionAfter);
    }
}

// Switching on writes yes, and switching off writes no only over yes, leaving any other value as
// it stands. Without an options file, none is created. RowName() names each row after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTest,
    ::testing::Values(
        SwitchCase{"onWritesYes", "<thumbext>.tn</thumbext>", false, true, true, "yes"},
        SwitchCase{"onWithoutOptionsWritesNoFile", nullptr, false, true, true, nullptr},
        SwitchCase{"offOverYesWritesNo", "<ieccopytoclip>yes</ieccopytoclip>", true, false, false,
                   "no"},
        // The key was deleted by hand: the box's click ends there, so the next start
        // installs the entry again.
        SwitchCase{"offWithoutKeyKeepsYes", "<ieccopytoclip>yes</ieccopytoclip>", false, false,
                   false, "yes"},
        SwitchCase{"offOverOtherValueWritesNothing", "<ieccopytoclip>maybe</ieccopytoclip>", true,
                   false, false, "maybe"}),
    RowName());

TEST_F(ContextMenuTest, AStoreThatCannotBeWrittenLeavesTheOptionsAlone) {
    write("options.ini", "<ieccopytoclip>no</ieccopytoclip>");
    // A plain file named blocker stands where the store's folder would be, so writing the store
    // fails with Not a directory.
    write("blocker", "a file where the store's folder should be");
    platform::RegistryStore blocked(folder + "blocker/registry.reg");
    // The failure comes back as the message, and the options still say no, so the options step is
    // skipped after a failed registry step.
    EXPECT_EQ(integration::switchContextEntry(blocked, folder, 1, true),
              "Cannot write " + folder + "blocker/registry.reg: Not a directory");
    EXPECT_FALSE(blocked.keyExists(key(1)));
    EXPECT_EQ(option("ieccopytoclip"), "no");
}

TEST_F(ContextMenuTest, StartUpRewritesEveryEntrySwitchedOn) {
    write("options.ini",
          "<iecaddtolist>yes</iecaddtolist>\r\n<ieccopytoclip>no</ieccopytoclip>\r\n"
          "<ieccopyandadd>yes</ieccopyandadd>");
    // An entry left behind by a copy that lived in another folder.
    ASSERT_TRUE(registry->createKey(key(2)));
    ASSERT_TRUE(registry->setString(key(2), "", "/old/place/add3.htm"));
    // Start-up installs 0 and 2, which the options say yes to, and leaves out 1, which they say no
    // to.
    core().createWindows();
    EXPECT_EQ(registry->stringValue(key(0), ""), folder + "add.htm");
    EXPECT_FALSE(registry->keyExists(key(1)));
    EXPECT_EQ(registry->stringValue(key(2), ""), folder + "add3.htm");
}

TEST_F(ContextMenuTest, WithoutOptionsAnExistingEntryIsSwitchedOnAndRewritten) {
    ASSERT_TRUE(registry->createKey(key(2)));
    ASSERT_TRUE(registry->setString(key(2), "", "/old/place/add3.htm"));
    // With no options file, an existing key counts as switched on. Start-up sets ieccopyandadd,
    // leaves iecaddtolist off, fills the default [img] and [/img] wrappers and rewrites the key,
    // yet writes no options file.
    core().createWindows();
    const storage::GeneralSettings& general = core().generalSettings();
    EXPECT_TRUE(general.ieccopyandadd);
    EXPECT_FALSE(general.iecaddtolist);
    EXPECT_EQ(general.ieccopyandaddbef, "[img]");
    EXPECT_EQ(general.ieccopyandaddaft, "[/img]");
    EXPECT_EQ(registry->stringValue(key(2), ""), folder + "add3.htm");
    EXPECT_FALSE(registry->keyExists(key(0)));
    EXPECT_FALSE(exists("options.ini"));
}

TEST_F(ContextMenuTest, EachEntrysPageHandsOverWithItsMarkerAndSaysHowByHand) {
    for (const integration::ContextMenuEntry& entry : kContextMenuEntries) {
        SCOPED_TRACE(entry.scriptFile);
        // Each page file must be exactly the hand-over page for its marker.
        const std::string page = read(entry.scriptFile);
        EXPECT_EQ(page, platform::handOverPage(entry.marker));
        std::string menuText = entry.keyName;
        // The key name's leading ampersand must appear escaped as &amp; in the page.
        menuText.replace(0, 1, "&amp;");
        EXPECT_NE(page.find(menuText), std::string::npos);
        EXPECT_NE(page.find("var marker = \"" + std::string(entry.marker) + "\";"),
                  std::string::npos);
        // The page sends the marker followed by the picture's address, URI-encoded, and shows a
        // by-hand command that starts with the marker.
        EXPECT_NE(page.find("encodeURIComponent(marker + picture.src)"), std::string::npos);
        EXPECT_NE(page.find("ambrel-send '" + std::string(entry.marker) + "http://"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace ambrel::test
