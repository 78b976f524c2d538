#include "core/app/runningcopy.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/appfixture.h"
#include "support/rowname.h"

namespace ambrel::test {
namespace {

using integration::MessageKind;

// How many turns the event loop had for the answered hand-overs before the copy ended.
struct EndCase {
    const char* name;
    int turns;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class PendingHandOversTest : public AppFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PendingHandOversTest, EveryAnsweredLinkIsListedWhenTheCopyEnds) {
    core().startup({});
    core().createWindows();
    integration::TDuDid2 guard(*registry, "prog", root + "instance");
    int wakes = 0;
    app::PendingHandOvers pending([&wakes] { ++wakes; });
    const std::vector<std::string> lines{"a||http://h/a.jpg", "b||http://h/b.jpg",
                                         "c||http://h/c.jpg"};
    for (const std::string& line : lines) {
        const std::string link = line.substr(line.find("||") + 2);
        EXPECT_EQ(app::handleChannelMessage(core(), guard, MessageKind::NewDownload, link,
                                            pending.later()),
                  "");
    }
    EXPECT_EQ(wakes, 3);

    std::string listed;
    for (int i = 0; i < GetParam().turns; ++i) {
        pending.runNext();
        listed += lines[static_cast<std::size_t>(i)] + "\r\n";
    }
    // Answered, and only what had its turn is listed yet.
    EXPECT_EQ(exists("listing/default.fifi") ? read("listing/default.fifi") : "", listed);

    // The event loop has ended: its remaining turns never come.
    pending.drain();
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(read("listing/default.fifi"),
              "a||http://h/a.jpg\r\nb||http://h/b.jpg\r\nc||http://h/c.jpg\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, PendingHandOversTest,
                         ::testing::Values(EndCase{"noTurn", 0}, EndCase{"oneTurn", 1},
                                           EndCase{"everyTurn", 3}),
                         RowName());

TEST(PendingHandOversOrderTest, DrainingRunsWorkQueuedMeanwhileInOrder) {
    std::vector<int> ran;
    app::PendingHandOvers pending(nullptr);
    const app::RunLater later = pending.later();
    later([&] {
        ran.push_back(1);
        // A message box's event loop took another hand-over while this one ran.
        later([&] { ran.push_back(3); });
    });
    later([&] { ran.push_back(2); });
    pending.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // A turn the ended loop still had queued finds nothing left.
    pending.runNext();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace ambrel::test
