/*
 * Tests the file-settings form through the fake UI and shell of the fixture: choosing a folder
 * from a queued dialog answer, opening a field's folder, the link between the rename and overwrite
 * options, and the key order that options.ini gets on its first save. Each test calls started()
 * before it touches the settings, so startup and window creation have already run.
 */
#include "core/app/filesettings.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/app/generalsettings.h"
#include "support/appfixture.h"
#include "support/rowname.h"

namespace ambrel::test {
namespace {

using app::FolderField;

// The keys of the options file in the order they stand.
std::string keysOf(const std::string& text) {
    std::string keys;
    // Only opening tags match, because the slash of a closing tag is not in the class;
    // "<renamefile>yes</renamefile>" yields just "renamefile".
    const std::regex open("<([a-z0-9]+)>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), open);
         it != std::sregex_iterator(); ++it) {
        // The space goes only between keys, so two tags give "a b" with no leading or trailing
        // blank.
        keys += (keys.empty() ? "" : " ") + (*it)[1].str();
    }
    return keys;
}

class SettingsFormTest : public AppFixture {
protected:
    app::Tmyambrel& started() {
        // Startup has to run before createWindows; callers chain on the returned core.
        core().startup({});
        core().createWindows();
        return core();
    }
};

struct FolderCase {
    const char* name;
    std::optional<std::string> chosen;
    bool changed;
    const char* field;
};

// Lets gtest name each instantiated case by its name field in test output.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class ChooseFolderTest : public SettingsFormTest,
                         public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ChooseFolderTest, PutsTheChosenFolderIntoTheField) {
    const FolderCase& c = GetParam();
    // A known starting value lets the cancel case show that the field is left as it was.
    started().fileSettings().convdir = "/before";
    // chooseFolder takes this single queued answer, and std::nullopt takes the place of a
    // cancelled dialog.
    ui.folderAnswers.push_back(c.chosen);
    EXPECT_EQ(app::chooseFolder(core(), FolderField::Conversion), c.changed);
    EXPECT_EQ(core().fileSettings().convdir, c.field);
    // Only the conversion field changes, and the download folder keeps the value it had after
    // startup.
    EXPECT_EQ(core().fileSettings().downdir, folder + "down");
}

// A drive root loses its backslash ("C:\\" becomes "C:") and a trailing slash is cut, but the
// POSIX root "/" is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseFolderTest,
    ::testing::Values(FolderCase{"folder", "/home/u/pics", true, "/home/u/pics"},
                      FolderCase{"driveRootLosesItsBackslash", "C:\\", true, "C:"},
                      FolderCase{"trailingSlashDropped", "/home/u/pics/", true, "/home/u/pics"},
                      FolderCase{"posixRootStays", "/", true, "/"},
                      FolderCase{"cancelKeepsTheField", std::nullopt, false, "/before"}),
    RowName());

TEST_F(SettingsFormTest, OpenShowsTheFieldsFolderOrTheRoot) {
    started().fileSettings().downdir = folder + "down";
    core().fileSettings().convdir = folder + "missing";
    app::openFolder(core(), FolderField::Download);
    app::openFolder(core(), FolderField::Conversion);
    // The existing download folder opens as it is, while the missing conversion folder falls back
    // to "/".
    EXPECT_EQ(shell.openedFolders, (std::vector<std::string>{folder + "down", "/"}));
}

TEST_F(SettingsFormTest, UntickingRenameAlsoUnticksOverwriteAndSavesNoForBoth) {
    write("options.ini",
          "<renamefile>yes</renamefile>\r\n<renameandoverwrite>yes</renameandoverwrite>");
    storage::FileSettings& s = started().fileSettings();
    // Overwrite is offered only while rename is ticked.
    ASSERT_TRUE(app::overwriteOffered(s));
    app::setRenameFile(s, false);
    EXPECT_FALSE(s.renameandoverwrite);
    EXPECT_FALSE(app::overwriteOffered(s));
    app::saveFileSettings(core());
    // Both options are written out as "no" and are not dropped from the file.
    EXPECT_EQ(storage::readOption(folder, "renamefile"), "no");
    EXPECT_EQ(storage::readOption(folder, "renameandoverwrite"), "no");
}

// A first save from either dialog makes a file that holds every group: the upload default,
// then the other dialog's group, then its own.
TEST_F(SettingsFormTest, FirstSaveWritesTheOtherGroupsFirst) {
    const std::string fileKeys =
        "downdir convdir thumbext excextensions ifcopyaddlist usetheextfeature webexcextensions "
        "webusetheextfeature";
    const std::string generalKeys = "resizetoscreen timebetweenpictures defaultwebpage";

    started();
    app::saveFileSettings(core());
    // On a first save from the file dialog the order is useupset, then the general group, then the
    // file group.
    EXPECT_EQ(keysOf(read("options.ini")), "useupset " + generalKeys + " " + fileKeys);

    // Deleting the file turns the next save into another first save.
    std::filesystem::remove(folder + "options.ini");
    app::saveGeneralSettings(core());
    EXPECT_EQ(keysOf(read("options.ini")), "useupset " + fileKeys + " " + generalKeys);

    // Saved again unchanged, nothing is written.
    const auto written = std::filesystem::last_write_time(folder + "options.ini");
    // Both the contents and the modification time are compared, so a rewrite of the same bytes
    // would also fail the test.
    const std::string before = read("options.ini");
    app::saveGeneralSettings(core());
    app::saveFileSettings(core());
    EXPECT_EQ(read("options.ini"), before);
    EXPECT_EQ(std::filesystem::last_write_time(folder + "options.ini"), written);
}

}  // namespace
}  // namespace ambrel::test
