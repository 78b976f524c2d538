/*
 * Tests the application core through AppFixture: start-up and its command-line hand-over, adding
 * links to group lists, list column widths, preview navigation, first activation, the upload
 * default, pausing and closing. Each test drives core() and then checks the fake browser, ui,
 * clipboard and registry, and the files written under the fixture's data folder. AddTest and
 * PreviewTest first write two empty group files and then call startup and createWindows, so their
 * target items are "", "default" and "other" in that order.
 */
#include <gtest/gtest.h>

#include "core/integration/contextmenu.h"
#include "core/storage/names.h"
#include "core/storage/tagfile.h"
#include "support/appfixture.h"
#include "support/rowname.h"

namespace ambrel::test {
namespace {

using app::NameRule;
using storage::Entry;

class StartupTest : public AppFixture {};

TEST_F(StartupTest, WithoutDefaultListStartsEmptyAndFirstAddCreatesIt) {
    core().startup({});
    EXPECT_TRUE(core().pictures().empty());
    EXPECT_EQ(core().currentGroup(), "default");
    // No list file exists until something is added to it.
    EXPECT_FALSE(exists("listing/default.fifi"));

    core().addonelink("http://host/a/pic.jpg");
    // A list line is "name||path\r\n", and the name is the file name without its extension: "pic"
    // from pic.jpg.
    EXPECT_EQ(read("listing/default.fifi"), "pic||http://host/a/pic.jpg\r\n");
    ASSERT_EQ(core().pictures().size(), 1);
    EXPECT_EQ(core().pictures().at(0), (Entry{"pic", "http://host/a/pic.jpg"}));
}

TEST_F(StartupTest, LoadsDefaultListListsGroupsAndOpensTheStartPage) {
    write("listing/default.fifi", "a||http://h/a.jpg\r\nb||/home/u/b.png\r\n");
    write("listing/zoo.fifi", "");
    write("listing/Holiday.fifi", "");
    // Only .fifi files are groups, so notes.txt must not appear among the target items.
    write("listing/notes.txt", "");
    core().startup({});

    EXPECT_EQ(core().pictures().entries(),
              (std::vector<Entry>{{"a", "http://h/a.jpg"}, {"b", "/home/u/b.png"}}));
    // The empty first item stands for "default", and the groups follow without regard to case:
    // Holiday sorts between default and zoo.
    EXPECT_EQ(core().targetItems(), (std::vector<std::string>{"", "default", "Holiday", "zoo"}));
    EXPECT_EQ(core().targetIndex(), 0);
    EXPECT_EQ(core().targetListFile(), folder + "listing/default.fifi");
    // The name column is at least its initial width after the list loads.
    EXPECT_GT(core().pictures().nameWidth(), list::PictureList::kInitialNameWidth - 1);
    ASSERT_EQ(browser.navigations.size(), 1U);
    EXPECT_EQ(browser.navigations[0], "file://" + folder + "start.html");
}

// The first start shows the page written into the data folder, which works offline, and the
// first activation keeps its address as the default page.
TEST_F(StartupTest, FirstRunOpensTheStartPageOfTheDataFolderAndKeepsIt) {
    core().startup({});
    core().createWindows();
    core().onActivate();
    const std::string page = "file://" + folder + "start.html";
    ASSERT_EQ(browser.navigations, (std::vector<std::string>{page}));
    ASSERT_TRUE(exists("start.html"));
    // The written start page contains the data folder's path.
    EXPECT_NE(read("start.html").find(folder), std::string::npos);
    EXPECT_EQ(storage::readOption(folder, "defaultwebpage"), page);
}

TEST_F(StartupTest, StartPageComesFromTheOptionsWhenSet) {
    write("options.ini", "<defaultwebpage>http://my/start.html</defaultwebpage>");
    core().startup({});
    EXPECT_EQ(browser.navigations.back(), "http://my/start.html");
}

TEST_F(StartupTest, AListThatCannotBeReadLeavesThePictureListAsItWas) {
    core().startup({});
    core().addonelink("http://h/kept.jpg");
    // runCommand returns false when the command fails, and the failure becomes one message that
    // names the file; the list already shown must survive.
    EXPECT_FALSE(core().runCommand([&] { core().loadpicmyfile(folder + "listing/gone.fifi"); }));
    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_NE(ui.messages[0].text.find("gone.fifi"), std::string::npos);
    EXPECT_EQ(core().pictures().size(), 1);
}

// The start-up hand-over: add first, then the clipboard. Without an options file the start is
// a data folder's first: it writes the first-run options (adding when copying on) before the
// hand-over, so the link is not lost.
struct HandOverCase {
    // Case label, printed by PrintTo so failing rows are named.
    const char* name;
    // Whether options.ini is written before start-up; false makes it a first start.
    bool options;
    // Value written for ifcopyaddlist; "yes" also adds a link that is being copied.
    const char* ifcopyaddlist;
    // A leading "@" copies the link and "$" copies it wrapped in the ieccopyandaddbef/aft markers;
    // with neither, the link is only added.
    const char* argument;
    // Expected default.fifi text, where "" also covers no file at all.
    const char* expectedList;
    const char* expectedClipboard;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const HandOverCase& c, std::ostream* os) {
    *os << c.name;
}

class HandOverTest : public AppFixture, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, AddsAndCopiesAsTheMarkerSays) {
    const HandOverCase& c = GetParam();
    if (c.options) {
        write("options.ini", std::string("<ifcopyaddlist>") + c.ifcopyaddlist +
                                 "</ifcopyaddlist>\r\n<ieccopyandaddbef>[img]</ieccopyandaddbef>"
                                 "\r\n<ieccopyandaddaft>[/img]</ieccopyandaddaft>");
    }
    clipboard.setText("untouched");
    // Only the first argument is handed over; the second must change nothing.
    core().startup({c.argument, "ignored-second-argument"});
    // A missing list file counts as empty text, so the copy-only rows can expect "".
    EXPECT_EQ(exists("listing/default.fifi") ? read("listing/default.fifi") : "", c.expectedList);
    EXPECT_EQ(clipboard.text(), c.expectedClipboard);
    // The shown list holds the added picture only when one was written to the file.
    EXPECT_EQ(core().pictures().size(), std::string(c.expectedList).empty() ? 0 : 1);
}

// The first-start rows have no options, yet "@" both copies and adds, because the first-run
// options turn adding on when copying.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverTest,
    ::testing::Values(
        HandOverCase{"plain", true, "no", "http://h/p.jpg", "p||http://h/p.jpg\r\n", "untouched"},
        HandOverCase{"copyOnly", true, "no", "@http://h/p.jpg", "", "http://h/p.jpg"},
        HandOverCase{"copyAndAdd", true, "yes", "@http://h/p.jpg", "p||http://h/p.jpg\r\n",
                     "http://h/p.jpg"},
        HandOverCase{"wrapped", true, "no", "$http://h/p.jpg", "", "[img]http://h/p.jpg[/img]"},
        HandOverCase{"wrappedAndAdded", true, "yes", "$http://h/p.jpg", "p||http://h/p.jpg\r\n",
                     "[img]http://h/p.jpg[/img]"},
        HandOverCase{"firstStartPlain", false, "", "http://h/p.jpg", "p||http://h/p.jpg\r\n",
                     "untouched"},
        HandOverCase{"firstStartCopy", false, "", "@http://h/p.jpg", "p||http://h/p.jpg\r\n",
                     "http://h/p.jpg"}),
    RowName());

TEST_F(StartupTest, ExcludedExtensionIsReadFromTheOptionsWhenStartedWithAnArgument) {
    write("options.ini",
          "<usetheextfeature>yes</usetheextfeature><excextensions>.gif;"
          "</excextensions>");
    // ".gif;" is excluded and the extension feature is on, so the argument a.gif must not create
    // the list.
    core().startup({"http://h/a.gif"});
    EXPECT_FALSE(exists("listing/default.fifi"));
    core().addonelink("http://h/b.css");  // the held first-run list is not what counts here
    EXPECT_EQ(read("listing/default.fifi"), "b||http://h/b.css\r\n");
}

TEST_F(StartupTest, ALinkAlreadyInTheListIsNotAddedAgain) {
    write("options.ini", "<ifcopyaddlist>yes</ifcopyaddlist>");
    write("listing/default.fifi", "p||http://h/p.jpg\r\n");
    // With adding on copy enabled, a path already in the list leaves both the file and the shown
    // list at one entry.
    core().startup({"http://h/p.jpg"});
    EXPECT_EQ(read("listing/default.fifi"), "p||http://h/p.jpg\r\n");
    EXPECT_EQ(core().pictures().size(), 1);
}

class AddTest : public AppFixture {
protected:
    // Both group files must exist before startup so they are listed as targets.
    void SetUp() override {
        AppFixture::SetUp();
        write("listing/default.fifi", "");
        write("listing/other.fifi", "");
        core().startup({});
        core().createWindows();
    }
};

TEST_F(AddTest, LinksWithoutSchemeOrPathAreIgnored) {
    // None of these starts with a scheme or an absolute path: no scheme, empty, a bare word and a
    // relative path.
    for (const char* link : {"www.host.com/pic.jpg", "", "x", "relative/p.jpg"}) {
        SCOPED_TRACE(link);
        core().addonelink(link);
    }
    EXPECT_EQ(read("listing/default.fifi"), "");
    EXPECT_TRUE(core().pictures().empty());
}

TEST_F(AddTest, SecureAndLocalLinksAreShownAndWritten) {
    core().addonelink("https://h/s.png");
    // The name stops at the first dot, so cat.2005.jpg is named "cat", and a space in the path is
    // kept.
    core().addonelink("/home/u/my pics/cat.2005.jpg");
    // A Windows path with backslashes is accepted too and is named "dog".
    core().addonelink("C:\\pics\\dog.jpg");
    EXPECT_EQ(read("listing/default.fifi"),
              "s||https://h/s.png\r\ncat||/home/u/my pics/cat.2005.jpg\r\n"
              "dog||C:\\pics\\dog.jpg\r\n");
    EXPECT_EQ(core().pictures().size(), 3);
    // Reloading shows exactly what was shown.
    const auto shown = core().pictures().entries();
    // Reloading the written file must give back the same names and paths.
    core().loadpicmyfile(core().targetListFile());
    EXPECT_EQ(core().pictures().entries(), shown);
}

TEST_F(AddTest, HeldExtensionFilterAppliesWithoutArguments) {
    // The held settings exclude .js, so nothing is added.
    core().addonelink("http://h/script.js");
    EXPECT_TRUE(core().pictures().empty());
    // The filter reads the dialog's current fileSettings, not what is saved, so switching the
    // feature off here lets the same link in.
    core().fileSettings().usetheextfeature = false;  // unsaved change in the dialog counts
    core().addonelink("http://h/script.js");
    EXPECT_EQ(core().pictures().size(), 1);
}

TEST_F(AddTest, ALinkForAnotherGroupGoesOnlyIntoItsFile) {
    // Index 2 is "other", so the link is written only to other.fifi while the shown list, which is
    // default, stays empty.
    core().setTargetIndex(2);  // "", "default", "other"
    ASSERT_EQ(core().targetGroupName(), "other");
    core().addonelink("http://h/o.jpg");
    EXPECT_EQ(read("listing/other.fifi"), "o||http://h/o.jpg\r\n");
    EXPECT_TRUE(core().pictures().empty());
    // Choosing "default" by name is the same group as the empty first item.
    core().setTargetIndex(1);
    core().addonelink("http://h/d.jpg");
    EXPECT_EQ(core().pictures().size(), 1);
}

TEST_F(AddTest, AddLinkIfNewUsesTheGivenNameRuleForTheDuplicateTest) {
    write("listing/default.fifi", "pic||/data/pic.x.jpg\r\n");
    // NameRule::File names /data/pic.x.jpg "pic", which is already listed, so the flag stays
    // false.
    core().addlinkifnew("/data/pic.x.jpg", NameRule::File);
    EXPECT_FALSE(core().newLinkFlag());
    // The Url rule names this link "Pic"; it is new, so it is appended and the flag is set.
    core().addlinkifnew("http://h/Pic.jpg", NameRule::Url);
    EXPECT_TRUE(core().newLinkFlag());
    // The same link a second time is a duplicate and clears the flag.
    core().addlinkifnew("http://h/Pic.jpg", NameRule::Url);
    EXPECT_FALSE(core().newLinkFlag());
    EXPECT_EQ(read("listing/default.fifi"), "pic||/data/pic.x.jpg\r\nPic||http://h/Pic.jpg\r\n");
}

TEST_F(AddTest, LinkListAddsWebLinksThroughTheGrabFilters) {
    core().linkList() = {"http://h/a/1.jpg", "http://h/b/2.jpg", "ftp://h/3.jpg",
                         "HTTP://h/a/4.jpg", "http://h/a/5.gif", "http://h/a/1.jpg"};
    // Only 1.jpg passes: 2.jpg has no "/a/", ftp and upper-case HTTP are not taken as web links,
    // 5.gif is excluded, and the repeated 1.jpg is already listed.
    core().grabFilters().include = "/a/*.";
    core().grabFilters().exclude = ".gif";
    core().addinlistfromlinklist();
    EXPECT_EQ(read("listing/default.fifi"), "1||http://h/a/1.jpg\r\n");
    EXPECT_EQ(core().linkList().size(), 6U);  // the link list is kept
}

TEST_F(AddTest, AddUrlDialogAddsWebLinesOnlyThenClearsAndCloses) {
    // Showing the Add URL window hides the main window.
    core().showAddUrl();
    EXPECT_TRUE(ui.isWindowVisible(platform::Window::AddUrl));
    EXPECT_FALSE(ui.isWindowVisible(platform::Window::Main));
    core().setAddUrlText("x");
    core().addUrlAdd(
        "http://h/one.jpg\r\nHTTP://h/caps.jpg\nnot a link\n https://h/sp.jpg\n"
        "https://h/two.png\n");
    EXPECT_EQ(read("listing/default.fifi"), "one||http://h/one.jpg\r\ntwo||https://h/two.png\r\n");
    // After adding, the text field is cleared and the window closes; the main window returns only
    // on addUrlClosed.
    EXPECT_EQ(core().addUrlText(), "");
    EXPECT_FALSE(ui.isWindowVisible(platform::Window::AddUrl));
    core().addUrlClosed();
    EXPECT_TRUE(ui.isWindowVisible(platform::Window::Main));
}

TEST_F(AddTest, ColumnsWidenForLongNamesButNeverShrinkTheNameColumn) {
    // The width of a text is its character count, so each width below is length plus padding.
    core().setTextWidthMeasure([](const std::string& s) { return static_cast<int>(s.size()); });
    core().addonelink("http://h/" + std::string(100, 'n') + ".jpg");
    core().adresizescroll();
    // The name of 100 n's plus 20 gives 120.
    EXPECT_EQ(core().pictures().nameWidth(), 120);
    EXPECT_EQ(core().pictures().pathWidth(), 9 + 104 + 20);
    core().addonelink("http://h/s.jpg");  // a path no wider than 20 leaves the column
    core().adresizescroll();
    EXPECT_EQ(core().pictures().pathWidth(), 133);
    // A shorter address added last keeps the longer ones above it whole.
    core().addonelink("http://h/shortest.jpg");
    core().adresizescroll();
    // The name column never shrinks, so it stays 120.
    EXPECT_EQ(core().pictures().nameWidth(), 120);
    EXPECT_EQ(core().pictures().pathWidth(), 133);
}

TEST_F(AddTest, ThePathColumnFitsTheLongestPathOfTheListShown) {
    core().setTextWidthMeasure([](const std::string& s) { return static_cast<int>(s.size()); });
    // 9 + 60 + 4 gives 73 characters, so a list holding it needs 93.
    const std::string longest = "http://h/" + std::string(60, 'l') + ".jpg";
    struct Case {
        const char* name;
        std::vector<list::Entry> entries;
        int pathWidth;
    };
    const Case cases[] = {
        {"longest first", {{"l", longest}, {"a", "http://h/a/b/c.jpg"}, {"s", "/s.png"}}, 73 + 20},
        {"longest in the middle",
         {{"a", "http://h/a.jpg"}, {"l", longest}, {"b", "/b.png"}},
         73 + 20},
        {"another list, all shorter",
         {{"x", "http://h/aa/bb/cc/dd.jpg"}, {"y", "/home/u/pics/y.png"}},
         24 + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning entries directly bypasses adding, so only adresizescroll sets the widths.
        core().pictures().assign(c.entries);
        core().adresizescroll();
        EXPECT_EQ(core().pictures().pathWidth(), c.pathWidth);
    }
}

class PreviewTest : public AddTest {};

TEST_F(PreviewTest, NavigatesToTheFirstSelectedEntryUnlessFiltered) {
    // Rows 0 to 5 in this order; take.2:30 has the odd extension ".2:30".
    for (const char* link : {"http://h/a.jpg", "/home/u/b c.png", "C:\\v\\clip.avi",
                             "/home/u/clip.AVI", "https://h/s.png", "/home/u/take.2:30"}) {
        core().addonelink(link);
    }
    // Clearing the list exclusions shows that the preview filter is a separate setting: the .avi
    // rows below stay filtered.
    core().fileSettings().excextensions.clear();
    browser.navigations.clear();
    struct Case {
        std::vector<int> rows;
        const char* expected;  // "" when the browser must stay where it was
    } cases[] = {{{1, 0}, "http://h/a.jpg"},
                 {{1}, "file:///home/u/b c.png"},
                 {{2}, ""},
                 {{3}, ""},
                 {{4}, "https://h/s.png"},
                 // Its extension is ".2:30": no extension would count as listed.
                 {{5}, "file:///home/u/take.2:30"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.front());
        browser.navigations.clear();
        core().pictures().setSelection(c.rows);
        if (*c.expected == '\0') {
            EXPECT_TRUE(browser.navigations.empty());
        } else {
            EXPECT_EQ(browser.navigations, std::vector<std::string>{c.expected});
        }
    }
    core().fileSettings().webusetheextfeature = false;
    core().pictures().setSelection({2});
    EXPECT_EQ(browser.navigations.back(), "file:///C:\\v\\clip.avi");
}

TEST_F(AppFixture, FirstActivationWritesTheOptionsFileOnceAndSetsTheCaption) {
    // A context-menu key exists before start-up, which reaches the first-run options written on
    // activation.
    registry->createKey(integration::contextMenuKey(integration::kContextMenuEntries[2]));
    core().startup({});
    core().createWindows();
    EXPECT_EQ(core().caption(), "My ambrel");
    core().onActivate();
    // The caption gains the version only once activated.
    EXPECT_EQ(core().caption(), "My ambrel v1.01");
    const std::string text = read("options.ini");
    EXPECT_EQ(storage::getfromstrxml(text, "useupset"), "1");
    EXPECT_EQ(storage::getfromstrxml(text, "ieccopyandadd"), "yes");
    EXPECT_EQ(storage::getfromstrxml(text, "ieccopyandaddbef"), "[img]");
    EXPECT_EQ(storage::getfromstrxml(text, "iecaddtolist"), "");
    // The options file begins with the download folder inside the data folder.
    EXPECT_TRUE(text.starts_with("<downdir>" + folder + "down</downdir>\r\n"));
    core().fileSettings().thumbext = ".changed";
    core().onActivate();  // the file exists now: nothing more is written
    EXPECT_EQ(read("options.ini"), text);
}

TEST_F(AppFixture, UploadDefaultSelectsTheStoredPosition) {
    write("upfiles/alpha.txt", "<url>u</url>\r\n<ftp>\r\n");
    write("upfiles/beta.txt", "<url>u</url>\r\n<ftp>\r\n");
    // useupset counts from 1, so 2 picks the second definition, beta.
    write("options.ini", "<useupset>2</useupset>");
    core().createWindows();
    EXPECT_EQ(core().uploadSettings().current(), "beta");
    write("options.ini", "<useupset>7</useupset>");
    core().createWindows();
    // A position past the end selects no definition.
    EXPECT_EQ(core().uploadSettings().current(), "");
    std::filesystem::remove(folder + "options.ini");
    core().createWindows();
    // Without an options file the first definition is chosen.
    EXPECT_EQ(core().uploadSettings().current(), "alpha");
}

TEST_F(AppFixture, GroupsAndUploadDefinitionsComeInTheSameFolderOrder) {
    for (const std::string name : {"zeta", "Alpha", "a_b", "ab"}) {
        write("listing/" + name + ".fifi", "");
        write("upfiles/" + name + ".txt", "<url>u</url>\r\n<ftp>\r\n");
    }
    core().startup({});
    core().createWindows();
    // Both lists use the same case-insensitive order, where '_' sorts before letters, so a_b comes
    // before ab.
    const std::vector<std::string> order = {"a_b", "ab", "Alpha", "zeta"};
    EXPECT_EQ(core().uploadSettings().names(), order);
    EXPECT_EQ(core().targetItems(), (std::vector<std::string>{"", "a_b", "ab", "Alpha", "zeta"}));
}

TEST_F(AppFixture, PauseKeepsProcessingEventsUntilTheTimeHasPassed) {
    int seen = 0;
    ui.onProcessEvents = [&] { ++seen; };
    // Even a zero pause processes events at least once.
    core().pause(0);
    EXPECT_GE(seen, 1);
    const auto start = std::chrono::steady_clock::now();
    // The pause lasts at least the given milliseconds, measured on a steady clock.
    core().pause(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(AppFixture, ClosingDeselectsEverything) {
    core().addonelink("http://h/a.jpg");
    core().addonelink("http://h/b.jpg");
    core().pictures().setSelection({0, 1});
    // Closing clears the whole selection.
    core().onClose();
    EXPECT_TRUE(core().pictures().selectedRows().empty());
}

}  // namespace
}  // namespace ambrel::test
