#include "core/app/linksweep.h"

#include <gtest/gtest.h>

#include "core/storage/listfile.h"
#include "support/appfixture.h"
#include "support/servers.h"
#include "support/sweepserver.h"

namespace ambrel::app {
namespace {

using transfer::Verdict;

class LinkSweepTest : public test::AppFixture {
protected:
    std::vector<std::string> saved() const {
        std::vector<std::string> out;
        for (const auto& e : storage::readListFile(folder + "listing/default.fifi")) {
            out.push_back(e.path);
        }
        return out;
    }
};

TEST_F(LinkSweepTest, RemoveTheseTakesTheGoneEntriesAndKeepsTheUnreachable) {
    const test::SweepServer server;
    const test::ClosedPort closed;
    const std::string live = server.url(1, "/pic/a.png");
    const std::string dead = server.url(1, "/status/404/b.png");
    const std::string page = server.url(1, "/html/c.png");
    const std::string away = "http://127.0.0.1:" + std::to_string(closed.port()) + "/d.png";
    std::vector<std::string> paths = {live, dead, page, away};
    for (const char* n : {"1", "2", "3"}) {
        paths.push_back(server.url(1, std::string("/gone/") + n + ".png"));
    }
    listSelected(paths);
    core().savepicmyfile(core().listFileOf(Tmyambrel::kDefaultGroup));

    LinkSweep sweep(core());
    int told = 0;
    sweep.onChanged = [&told] { ++told; };
    sweep.run();
    EXPECT_GT(told, 7);
    const transfer::SweepCounts c = sweep.counts();
    EXPECT_EQ(c.done, 7);
    EXPECT_EQ(c.live, 1);
    EXPECT_EQ(c.dead, 1);
    EXPECT_EQ(c.disguised, 4);
    EXPECT_EQ(c.unreachable, 1);
    ASSERT_EQ(sweep.rows().size(), 6u);
    EXPECT_EQ(sweep.removable(), 5);

    // What was added meanwhile stays.
    core().pictures().append({"later", server.url(1, "/status/404/later.png")});
    EXPECT_EQ(sweep.removeGone(), 5);
    const std::vector<std::string> kept = {live, away, server.url(1, "/status/404/later.png")};
    std::vector<std::string> shown;
    for (const auto& e : core().pictures().entries()) {
        shown.push_back(e.path);
    }
    EXPECT_EQ(shown, kept);
    EXPECT_EQ(saved(), kept);
    ASSERT_EQ(sweep.rows().size(), 1u);
    EXPECT_EQ(sweep.rows()[0].verdict, Verdict::Unreachable);
}

TEST_F(LinkSweepTest, NothingIsRemovedOnceAnotherGroupIsShown) {
    const test::SweepServer server;
    listSelected({server.url(1, "/status/404/b.png")});
    LinkSweep sweep(core());
    sweep.run();
    ASSERT_EQ(sweep.removable(), 1);
    core().setCurrentGroup("other");
    EXPECT_EQ(sweep.removeGone(), 0);
    EXPECT_EQ(core().pictures().size(), 1);
}

// The terminal's Ctrl+C cancels as the progress window's "C" does: the sweep stops, keeps
// what it found, and the next transfer is not cancelled with it.
TEST_F(LinkSweepTest, ACancelStopsTheSweepAndEndsWithIt) {
    const test::SweepServer server;
    std::vector<std::string> paths = {server.url(1, "/status/404/a.png")};
    for (int i = 0; i < 5; ++i) {
        paths.push_back(server.url(1, "/slow/" + std::to_string(i) + ".png"));
    }
    listSelected(paths);
    LinkSweep sweep(core());
    transfer::ProgressState& progress = core().transfers().progress();
    sweep.onChanged = [&] {
        if (sweep.counts().done == 1) {
            progress.cancelFlag = 'n';
        }
    };
    sweep.run();
    EXPECT_TRUE(sweep.stopped());
    EXPECT_EQ(sweep.counts().done, 1);
    EXPECT_EQ(sweep.removable(), 1);
    EXPECT_EQ(progress.cancelFlag, 'y');
}

}  // namespace
}  // namespace ambrel::app
