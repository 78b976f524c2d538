// Closing the main window while work runs: the person is asked, and closing stops the work
// at once and keeps nothing half made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/app/checklinks.h"
#include "core/app/downloadlist.h"
#include "core/storage/listfile.h"
#include "core/transfer/textrules.h"
#include "support/appfixture.h"
#include "support/httpserver.h"

namespace ambrel::app {
namespace {

using platform::Window;

struct CloseCase {
    const char* name;
    bool working;
    std::optional<bool> answer;  // the person's answer; none when nobody may be asked
    bool ask;
    bool closes;
    bool stops;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseQueryTest : public test::AppFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQueryTest, AsksOnlyWhileWorkRunsAndStopsItWhenClosing) {
    const CloseCase& c = GetParam();
    std::optional<Tmyambrel::RunningWork> work;
    if (c.working) {
        work.emplace(core());
    }
    if (c.answer) {
        ui.yesNoAnswers.push_back(*c.answer);
    }
    EXPECT_EQ(core().closeQuery(c.ask), c.closes);
    EXPECT_EQ(ui.questions, c.answer ? std::vector<std::string>{Tmyambrel::kStopAndClose}
                                     : std::vector<std::string>{});
    EXPECT_EQ(core().closing(), c.stops);
    EXPECT_EQ(core().transfers().progress().cancelFlag, c.stops ? 'n' : 'y');
    // Asked once: a second close of a run already stopping does not ask again.
    if (c.stops) {
        EXPECT_TRUE(core().closeQuery(true));
        EXPECT_EQ(ui.questions.size(), c.answer ? 1u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseQueryTest,
    ::testing::Values(CloseCase{"idle", false, std::nullopt, true, true, false},
                      CloseCase{"idleBySignal", false, std::nullopt, false, true, false},
                      CloseCase{"workingYes", true, true, true, true, true},
                      CloseCase{"workingNo", true, false, true, false, false},
                      CloseCase{"workingBySignal", true, std::nullopt, false, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

class WorkTest : public test::AppFixture {};

TEST_F(WorkTest, WorkEndedIsNoLongerAskedAbout) {
    {
        const Tmyambrel::RunningWork outer(core());
        const Tmyambrel::RunningWork inner(core());
        EXPECT_TRUE(core().workRunning());
    }
    EXPECT_FALSE(core().workRunning());
    EXPECT_TRUE(core().closeQuery(true));
    EXPECT_TRUE(ui.questions.empty());
}

class ClosingDuringWorkTest : public test::AppFixture {
protected:
    static void SetUpTestSuite() { s_server = new test::HttpServer; }
    static void TearDownTestSuite() { delete s_server; }
    static std::string url(const std::string& path) { return s_server->url(path); }
    static inline test::HttpServer* s_server = nullptr;
};

// "Yes" while the second of three downloads comes: its half file goes, the third is never
// started, and only the whole first one is listed.
TEST_F(ClosingDuringWorkTest, ADownloadCutByClosingLeavesNoHalfFile) {
    const std::string downloads = root + "down";
    std::filesystem::create_directory(downloads);
    core().fileSettings().downdir = downloads;
    DownloadList list(core());
    list.setText(url("/size/100/a.jpg") + "\n" + url("/slow/1000000/b.jpg") + "\n" +
                 url("/size/100/c.jpg") + "\n");
    // The body comes into a file beside its name, which takes the name only once whole.
    const auto arrived = [&](const std::string& name) {
        std::uintmax_t most = 0;
        for (const auto& file : std::filesystem::directory_iterator(downloads)) {
            if (file.path().filename().string().starts_with(name)) {
                most = std::max(most, file.file_size());
            }
        }
        return most;
    };
    bool closed = false;
    ui.onProcessEvents = [&] {
        if (!closed && arrived("b.jpg") > 2000) {
            ui.yesNoAnswers.push_back(true);
            closed = core().closeQuery(true);
        }
    };
    const auto started = std::chrono::steady_clock::now();
    list.download();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(std::filesystem::exists(downloads + "/a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(downloads + "/b.jpg"));
    EXPECT_FALSE(std::filesystem::exists(downloads + "/c.jpg"));
    EXPECT_EQ(arrived("b.jpg"), 0U) << "a part of b.jpg was left behind";
    std::vector<std::string> listed;
    for (const auto& e : storage::readListFile(folder + "listing/default.fifi")) {
        listed.push_back(e.path);
    }
    EXPECT_EQ(listed, std::vector<std::string>{downloads + "/a.jpg"});
    EXPECT_FALSE(core().workRunning());
}

// A link check stopped by closing while it waits on an entry checks no further one.
TEST_F(ClosingDuringWorkTest, ALinkCheckStopsAtTheEntryUnderWay) {
    listSelected({url("/status/404/first.jpg"), url("/slow/1000000/second.jpg"),
                  url("/status/404/third.jpg")});
    bool thirdGone = false;
    ui.onProcessEvents = [&] {
        if (thirdGone && !core().closing()) {
            ui.yesNoAnswers.push_back(true);
            core().closeQuery(true);
        }
    };
    std::vector<std::string> removed;
    const auto started = std::chrono::steady_clock::now();
    // Checked from the last entry: the third is found gone, the second is under way when
    // the window closes, the first is never asked about.
    fxChecklinks(core(), [&](const list::Entry& e) {
        removed.push_back(e.path);
        thirdGone = true;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(removed, std::vector<std::string>{url("/status/404/third.jpg")});
    EXPECT_EQ(core().pictures().size(), 2);
}

}  // namespace
}  // namespace ambrel::app
