/*
 * Tests the popup-menu tree rule, the saving of its ticks, the custom copy box of the context menu
 * and the help button of the general settings window. treeClicked takes the ticks after a click,
 * applies the parent rule, returns the result and also stores it in the settings.
 * saveGeneralSettings writes the ticks to options.ini, where readOption reads them back.
 */
#include "core/app/generalsettings.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/integration/contextmenu.h"
#include "core/web/browseurl.h"
#include "support/appfixture.h"
#include "support/rowname.h"

namespace ambrel::test {
namespace {

using app::PopupTicks;

// Starts from all false and sets each listed node; at() throws std::out_of_range for a node past
// the end of the array.
PopupTicks ticked(std::initializer_list<int> nodes) {
    PopupTicks ticks{};
    for (int n : nodes) {
        ticks.at(static_cast<std::size_t>(n)) = true;
    }
    return ticks;
}

// A click in the tree: the ticks after the control changed the clicked node, and the ticks
// (and shown items) the rule leaves.
struct TreeCase {
    const char* name;
    PopupTicks afterClick;
    PopupTicks expected;
};

// Gives each parameterised case its name in gtest output.
void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << c.name;
}

class TreeRuleTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeRuleTest, ParentsFollowTheirChildren) {
    storage::GeneralSettings s;
    const PopupTicks shown = app::treeClicked(s, GetParam().afterClick);
    EXPECT_EQ(shown, GetParam().expected);
    EXPECT_EQ(s.popupmenuitem, GetParam().expected);
}

// Worked cases: ticking 19 also ticks its parent 18, and 18 stays while 20 is ticked. A lone 18 or
// 15 with no ticked child is cleared. In the last case 9 brings 0, 11 brings 10, 17 brings 15, and
// 43 stays by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeRuleTest,
    ::testing::Values(
        TreeCase{"childTicksItsParent", ticked({19}), ticked({18, 19})},
        TreeCase{"parentStaysWhileAChildIsTicked", ticked({18, 20}), ticked({18, 20})},
        TreeCase{"lastChildUntickedUnticksParent", ticked({18}), ticked({})},
        TreeCase{"parentAloneCannotBeTicked", ticked({15}), ticked({})},
        TreeCase{"eachGroupOnItsOwn", ticked({9, 11, 17, 43}), ticked({0, 9, 10, 11, 15, 17, 43})}),
    RowName());

class GeneralFormTest : public AppFixture {};

TEST_F(GeneralFormTest, TreeChoicesAreStoredAsTrueAndFalse) {
    write("options.ini", "<thumbext>.tn</thumbext>");
    core().createWindows();
    app::treeClicked(core().generalSettings(), ticked({19}));
    app::saveGeneralSettings(core());
    EXPECT_EQ(storage::readOption(folder, "popupmenuitem18"), "true");
    EXPECT_EQ(storage::readOption(folder, "popupmenuitem19"), "true");
    app::treeClicked(core().generalSettings(), ticked({}));
    app::saveGeneralSettings(core());
    EXPECT_EQ(storage::readOption(folder, "popupmenuitem18"), "false");
    EXPECT_EQ(storage::readOption(folder, "popupmenuitem19"), "false");
    // Node 0 was never ticked, and no option is found for it after either save.
    EXPECT_EQ(storage::readOption(folder, "popupmenuitem0"), "");
}

TEST_F(GeneralFormTest, CustomCopyBoxInstallsAndUntickingEmptiesItsTexts) {
    write("options.ini", "<ieccopyandaddbef>[b]</ieccopyandaddbef>");
    core().createWindows();
    storage::GeneralSettings& s = core().generalSettings();
    const std::string key = integration::contextMenuKey(integration::kContextMenuEntries[2]);

    // Ticking box 2 installs the registry key of the third context menu entry and stores yes at
    // once.
    app::contextBoxClicked(core(), 2, true);
    EXPECT_TRUE(app::prependAppendOffered(s));
    EXPECT_TRUE(registry->keyExists(key));
    EXPECT_EQ(storage::readOption(folder, "ieccopyandadd"), "yes");
    s.ieccopyandaddaft = "[/b]";

    // Unticking empties both texts in memory, removes the key and stores no.
    app::contextBoxClicked(core(), 2, false);
    EXPECT_FALSE(app::prependAppendOffered(s));
    EXPECT_EQ(s.ieccopyandaddbef, "");
    EXPECT_EQ(s.ieccopyandaddaft, "");
    EXPECT_FALSE(registry->keyExists(key));
    EXPECT_EQ(storage::readOption(folder, "ieccopyandadd"), "no");
    // The stored texts change only with "Save".
    EXPECT_EQ(storage::readOption(folder, "ieccopyandaddbef"), "[b]");
}

TEST_F(GeneralFormTest, HelpOpensTheHelpPageOfThisWindow) {
    app::showHelp(core());
    EXPECT_EQ(shell.startedArguments(),
              (std::vector<std::string>{web::helpPage(web::kGeneralSettingsHelpPage)}));
}

}  // namespace
}  // namespace ambrel::test
