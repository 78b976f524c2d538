#include "core/slideshow/slideshow.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "core/platform/fake_browser.h"
#include "core/platform/scripted_ui.h"

namespace ambrel::slideshow {
namespace {

struct ManualClock final : Clock {
    std::int64_t now = 0;
    std::int64_t nowMs() const override { return now; }
};

struct ListSlides final : SlideSource {
    std::vector<std::string> paths;
    int selected = -1;
    int count() const override { return static_cast<int>(paths.size()); }
    std::string path(int index) const override { return paths.at(static_cast<std::size_t>(index)); }
    int firstSelected() const override { return selected; }
};

struct RecordingTaskbar final : Taskbar {
    std::vector<bool> calls;  // true: hidden
    void setHidden(bool hidden) override { calls.push_back(hidden); }
};

// A show on a 1024 x 768 screen whose message processing advances the clock by 100 ms and
// runs what the test put at that moment: a click arrives while the show waits.
class SlideshowTest : public testing::Test, public SlideshowObserver {
protected:
    SlideshowTest() {
        ui.onProcessEvents = [this] {
            clock.now += 100;
            const auto it = at.find(clock.now);
            if (it != at.end()) {
                auto action = it->second;
                at.erase(it);
                action();
            }
        };
        show.setObserver(this);
    }
    void closeWindow() override { ++closes; }

    std::vector<std::string> shown() const { return browser.navigations; }

    platform::ScriptedUi ui;
    platform::FakeBrowser browser;
    ListSlides slides;
    ManualClock clock;
    RecordingTaskbar taskbar;
    std::string waitSetting = "3000";
    bool fit = true;
    std::map<std::int64_t, std::function<void()>> at;
    int closes = 0;
    Slideshow show{SlideshowServices{ui, browser, slides, clock, taskbar,
                                     [] {
                                         return ScreenSize{1024, 768};
                                     },
                                     [this] { return std::stoi(waitSetting); },
                                     [this] { return fit; }}};
};

void expectStopped(const Slideshow& show) {
    EXPECT_FALSE(show.running());
    EXPECT_FALSE(show.waiting());
    EXPECT_EQ(show.view().stopCaption, "Close");
    EXPECT_TRUE(show.view().startVisible);
}

TEST_F(SlideshowTest, ActivationShowsFromTheFirstSelectedEntryToTheEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        int selected;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"nothing selected",
         {"/p/a.jpg", "http://h/b.gif", "/p/c.png"},
         -1,
         {"/p/a.jpg", "http://h/b.gif", "/p/c.png"}},
        {"selection from the second on", {"/a", "/b", "/c", "/d"}, 1, {"/b", "/c", "/d"}},
        {"empty list", {}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser.navigations.clear();
        browser.stops = 0;
        clock.now = 0;
        slides.paths = c.paths;
        slides.selected = c.selected;
        show.activate();
        EXPECT_EQ(shown(), c.shown);
        // Each picture stays for the whole wait (3000 ms, measured in 100 ms passes).
        EXPECT_EQ(clock.now, static_cast<std::int64_t>(c.shown.size()) * 3100);
        EXPECT_EQ(show.currentIndex(), 0);
        EXPECT_EQ(browser.stops, 1);
        expectStopped(show);
    }
}

TEST_F(SlideshowTest, StopInsideTheWaitAdvancesOnceThenStartContinuesAndCloseCloses) {
    slides.paths = {"/a", "/b", "/c", "/d"};
    at[1000] = [this] {
        EXPECT_TRUE(show.waiting());
        show.stopClose();
    };
    show.activate();
    // The wait ends, the index moves on and the next entry is shown before the loop leaves.
    EXPECT_EQ(shown(), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(show.currentIndex(), 1);
    EXPECT_EQ(clock.now, 1100);  // the button's own pass of message processing
    expectStopped(show);
    EXPECT_EQ(closes, 0);

    show.start();
    EXPECT_EQ(shown(), (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
    EXPECT_EQ(show.currentIndex(), 0);
    expectStopped(show);

    show.open();
    show.stopClose();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(show.closed());
    EXPECT_EQ(taskbar.calls, (std::vector<bool>{true, false}));
}

TEST_F(SlideshowTest, PlusAndMinusWrapAsTheShowDoes) {
    slides.paths = {"/a", "/b", "/c"};
    show.activate();  // ends with the index at 0
    browser.navigations.clear();
    const char* steps = "+++---";
    for (const char* s = steps; *s != 0; ++s) {
        *s == '+' ? show.next() : show.previous();
    }
    // "+" past the end goes to the second entry, "-" below the second to the last.
    EXPECT_EQ(shown(), (std::vector<std::string>{"/b", "/c", "/b", "/c", "/b", "/c"}));

    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> shown;
    };
    // Too short a list for a second entry: nothing outside the list is read.
    for (const Case& c : {Case{{"/only"}, {"/only", "/only"}}, Case{{}, {}}}) {
        SCOPED_TRACE(c.paths.size());
        slides.paths = c.paths;
        browser.navigations.clear();
        show.next();
        show.previous();
        EXPECT_EQ(shown(), c.shown);
    }
}

TEST_F(SlideshowTest, PlusDuringTheWaitMovesTheRunningShowOn) {
    slides.paths = {"/a", "/b", "/c", "/d", "/e"};
    at[1000] = [this] { show.next(); };
    show.activate();
    EXPECT_EQ(shown(), (std::vector<std::string>{"/a", "/b", "/c", "/d", "/e"}));
    EXPECT_EQ(clock.now, 4 * 3100);  // "/b" came during the first wait and had no wait of its own

    // After a stop, "Start" goes on after the entry shown, "+" taken into account.
    browser.navigations.clear();
    at[clock.now + 500] = [this] { show.stopClose(); };
    slides.selected = 0;
    show.activate();
    EXPECT_EQ(show.currentIndex(), 1);
    show.next();
    at[clock.now + 500] = [this] { show.stopClose(); };
    show.start();
    EXPECT_EQ(shown(), (std::vector<std::string>{"/a", "/b", "/c", "/d", "/e"}));
    EXPECT_EQ(show.currentIndex(), 4);
    EXPECT_TRUE(at.empty());
}

TEST_F(SlideshowTest, WaitOfZeroIsOnePassAndABadWaitStopsAtTheFirstPicture) {
    slides.paths = {"/a", "/b"};
    waitSetting = "0";
    show.activate();
    EXPECT_EQ(ui.processEventsCalls, 2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"/a", "/b"}));

    browser.navigations.clear();
    waitSetting = "x3000";
    EXPECT_THROW(show.activate(), std::invalid_argument);
    EXPECT_EQ(shown(), (std::vector<std::string>{"/a"}));
    expectStopped(show);
}

TEST_F(SlideshowTest, EscapeEndsTheShowAndClosesTheWindow) {
    slides.paths = {"/a", "/b", "/c"};
    show.open();
    at[500] = [this] { show.escape(); };
    show.activate();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(show.closed());
    EXPECT_FALSE(show.running());
    EXPECT_EQ(taskbar.calls, (std::vector<bool>{true, false}));
    EXPECT_LE(shown().size(), 2U);
}

TEST_F(SlideshowTest, MessageWatchShowsButtonsAtTheTopAndThePanelAtTheBottom) {
    struct Case {
        int y;
        bool right;
        bool buttons;  // Stop, + and -
        bool panelHidden;
    };
    const Case cases[] = {{10, false, true, true},    {700, false, false, true},
                          {730, false, false, false}, {730, true, false, true},
                          {718, false, false, true},  {719, false, false, false}};
    slides.paths = {"/a"};
    show.activate();  // stopped: "Start" comes and goes with the others
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        show.watch(500, c.y, c.right);
        EXPECT_EQ(show.view().stopVisible, c.buttons);
        EXPECT_EQ(show.view().plusVisible, c.buttons);
        EXPECT_EQ(show.view().minusVisible, c.buttons);
        EXPECT_EQ(show.view().startVisible, c.buttons);
        EXPECT_EQ(taskbar.calls.back(), c.panelHidden);
    }
    // At y = 50 the buttons keep their state, either way.
    show.watch(500, 10, false);
    show.watch(500, 50, false);
    EXPECT_TRUE(show.view().stopVisible);
    show.watch(500, 51, false);
    show.watch(500, 50, false);
    EXPECT_FALSE(show.view().stopVisible);

    // While a show runs "Start" stays hidden at the top.
    slides.paths = {"/a", "/b"};
    at[clock.now + 300] = [this] {
        show.watch(500, 10, false);
        EXPECT_TRUE(show.view().stopVisible);
        EXPECT_FALSE(show.view().startVisible);
        show.stopClose();
    };
    show.activate();
}

TEST_F(SlideshowTest, FitToScreenSetsTheDimensionThatExceedsMore) {
    struct Case {
        int w, h;
        int images;
        bool resize;
        int fitW, fitH;
    };
    const Case cases[] = {
        {2000, 1000, 1, true, 983, 491},
        {800, 1200, 1, true, 478, 717},
        {2000, 1600, 1, true, 896, 717},
        {500, 400, 1, true, 500, 400},
        {984, 500, 1, true, 983, 499},
        // As much too wide as too high: fitted all the same.
        {1100, 844, 1, true, 934, 717},
        {2000, 1000, 2, true, 2000, 1000},
        {2000, 1000, 1, false, 2000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " images " << c.images);
        fit = c.resize;
        browser.images.assign(static_cast<std::size_t>(c.images), {c.w, c.h});
        browser.completeLoad();
        EXPECT_EQ(browser.images[0].width, c.fitW);
        EXPECT_EQ(browser.images[0].height, c.fitH);
    }
    // Not once the window was closed by its button.
    slides.paths = {};
    show.activate();
    show.stopClose();
    fit = true;
    browser.images.assign(1, {2000, 1000});
    browser.completeLoad();
    EXPECT_EQ(browser.images[0].width, 2000);
}

}  // namespace
}  // namespace ambrel::slideshow
