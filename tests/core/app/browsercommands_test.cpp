/*
 * Tests the browser commands against the fixture's fake browser, prompt and shell: fitting a lone
 * picture after a page load, forward and back reports, typed navigation, stopping, and opening
 * pages outside the program. Each test builds the commands through commands() at the point it
 * needs them, then drives the fake browser with navigate and completeLoad and reads back what the
 * browser and shell recorded. TearDown destroys the commands before the fixture's own teardown.
 */
#include "core/app/browsercommands.h"

#include <gtest/gtest.h>

#include "core/web/browseurl.h"
#include "support/appfixture.h"

namespace ambrel::test {
namespace {

using Image = platform::FakeBrowser::Image;

class BrowserCommandsTest : public AppFixture {
protected:
    // Built on the first call, so a test chooses when the commands attach to the browser. Every
    // later call returns the same object.
    app::BrowserCommands& commands() {
        if (!m_commands) {
            m_commands = std::make_unique<app::BrowserCommands>(core());
        }
        return *m_commands;
    }
    // The commands leave the browser's listener slot on their way out, so they go before the
    // application object that holds the browser.
    void TearDown() override {
        m_commands.reset();
        AppFixture::TearDown();
    }
    // Null until commands() is first called; owned here so TearDown can end it first.
    std::unique_ptr<app::BrowserCommands> m_commands;
};

// The height is scaled by 270/width and truncated. For 800x600, 600*270/800 = 202.5 gives 202; for
// 271x100, 100*270/271 = 99.6 gives 99. Pictures 270 wide or narrower stay as they are, two
// pictures are both left alone, and an empty page changes nothing.
TEST_F(BrowserCommandsTest, APictureShownAloneIsFittedTo270Wide) {
    struct Case {
        const char* name;
        std::vector<Image> images;
        std::vector<Image> after;
    } cases[] = {
        {"800 wide", {{800, 600}}, {{270, 202}}},
        {"271 wide", {{271, 100}}, {{270, 99}}},
        {"270 wide", {{270, 100}}, {{270, 100}}},
        {"200 wide", {{200, 100}}, {{200, 100}}},
        {"two pictures", {{800, 600}, {900, 10}}, {{800, 600}, {900, 10}}},
        {"no picture", {}, {}},
    };
    // Created before the loop so the commands are already listening when each completeLoad fires.
    commands();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser.images = c.images;
        browser.completeLoad();
        // ASSERT ends the case at once if the picture count changed, so the loop below never
        // indexes past the end.
        ASSERT_EQ(browser.images.size(), c.after.size());
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(browser.images[i].width, c.after[i].width);
            EXPECT_EQ(browser.images[i].height, c.after[i].height);
        }
    }
}

TEST_F(BrowserCommandsTest, ForwardAndBackFollowTheHistory) {
    std::vector<std::pair<bool, bool>> states;
    // Each report is stored as (forward, back), in the order the lambda receives its arguments.
    commands().setHistoryListener([&](bool f, bool b) { states.emplace_back(f, b); });
    browser.navigate("http://h/1");
    browser.navigate("http://h/2");
    browser.completeLoad();
    commands().goBack();
    browser.completeLoad();
    commands().goForward();
    browser.completeLoad();
    commands().commandStateChange(3, true);
    commands().commandStateChange(-1, true);
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{false, false},
                                                          {false, false},
                                                          {false, true},
                                                          {true, true},
                                                          {true, true},
                                                          {false, true},
                                                          {false, true}}));
    // goForward undoes goBack, so the page ends on the second address.
    EXPECT_EQ(browser.currentAddress(), "http://h/2");
}

TEST_F(BrowserCommandsTest, GoToUrlNavigatesToTheAnswerAsTyped) {
    // The answers are used in order, one per goToUrl call: the empty answer navigates to "", the
    // cancelled one navigates nowhere, and the padded address is passed on with its spaces.
    ui.promptAnswers = {std::string(), std::nullopt, std::string(" http://h/x ")};
    commands().goToUrl();
    commands().goToUrl();
    commands().goToUrl();
    EXPECT_EQ(browser.navigations, (std::vector<std::string>{"", " http://h/x "}));
}

TEST_F(BrowserCommandsTest, StopCutsThePageAndTheTransfers) {
    int transfersStopped = 0;
    commands().setTransferStop([&] { ++transfersStopped; });
    // One stop reaches both the browser and the transfer-stop callback.
    commands().stop();
    EXPECT_EQ(browser.stops, 1);
    EXPECT_EQ(transfersStopped, 1);
}

TEST_F(BrowserCommandsTest, ExternalBrowserAndHelpPages) {
    browser.navigate("http://h/page one.html");
    commands().openInExternalBrowser();
    commands().openMakersSite();
    commands().help();
    // The current address goes to the shell unchanged, inner space included; the two help
    // addresses come from web::helpPage.
    EXPECT_EQ(
        shell.startedArguments(),
        (std::vector<std::string>{"http://h/page one.html", web::helpPage(web::kHelpContentsPage),
                                  web::helpPage(web::kAddPicturesHelpPage)}));
}

}  // namespace
}  // namespace ambrel::test
