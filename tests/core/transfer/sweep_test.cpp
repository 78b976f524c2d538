#include "core/transfer/sweep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/servers.h"
#include "support/sweepserver.h"
#include "support/tempfolder.h"

namespace ambrel::transfer {
namespace {

using test::SweepServer;
using Clock = std::chrono::steady_clock;

class SweepTest : public test::TempFolderTest {
protected:
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir + name, std::ios::binary) << bytes;
    }
};

TEST_F(SweepTest, EachKindOfAnswerGetsItsVerdict) {
    SweepServer server(2);
    const test::ClosedPort closed;
    write("here.png", std::string("\x89PNG\r\n\x1A\n", 8) + "rest");
    write("text.jpg", "no picture");
    write("notes.txt", "notes");
    struct Row {
        std::string address;
        Verdict verdict;
    };
    const std::vector<Row> rows = {
        {server.url(1, "/pic/a.png"), Verdict::Live},
        {server.url(1, "/status/404/a.png"), Verdict::Dead},
        {server.url(1, "/status/410/a.png"), Verdict::Dead},
        {server.url(1, "/status/499/a.png"), Verdict::Dead},  // the definition's code
        {server.url(1, "/status/403/a.png"), Verdict::Unreachable},
        {server.url(1, "/status/500/a.png"), Verdict::Unreachable},
        {server.url(1, "/chain/a.png"), Verdict::Live},  // 301 → 302 → picture
        {server.url(1, "/html/a.png"), Verdict::NotAPicture},
        {server.url(1, "/html/album"), Verdict::Live},  // a page where a page is named
        {server.url(1, "/junk/a.png"), Verdict::NotAPicture},
        {server.url(1, "/octet/a.png"), Verdict::Live},
        {server.url(1, "/nohead/a.png"), Verdict::Live},
        {server.url(1, "/slow/a.png"), Verdict::Unreachable},
        // Several addresses of one host ending at one picture, by redirect or by bytes.
        {server.url(1, "/gone/1.png"), Verdict::Placeholder},
        {server.url(1, "/gone/2.png"), Verdict::Placeholder},
        {server.url(1, "/gone/3.png"), Verdict::Placeholder},
        {server.url(1, "/samebytes/1.png"), Verdict::Placeholder},
        {server.url(1, "/samebytes/2.png"), Verdict::Placeholder},
        {server.url(1, "/samebytes/3.png"), Verdict::Placeholder},
        // A lone redirect to a picture, on the other host, is a picture.
        {server.url(2, "/gone/1.png"), Verdict::Live},
        {"http://127.0.0.1:" + std::to_string(closed.port()) + "/a.png", Verdict::Unreachable},
        {"http://no-such-host.invalid/a.png", Verdict::Dead},
        {m_dir + "here.png", Verdict::Live},
        {m_dir + "text.jpg", Verdict::NotAPicture},
        {m_dir + "notes.txt", Verdict::Live},
        {m_dir + "missing.png", Verdict::Dead},
    };
    std::vector<std::string> addresses;
    for (const Row& row : rows) {
        addresses.push_back(row.address);
    }
    SweepOptions options;
    options.notFound = "499";
    options.timeoutMs = 1000;
    Sweep sweep(addresses, options);
    std::vector<int> told(rows.size());
    sweep.run({}, [&](std::size_t i) { ++told.at(i); });

    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].address);
        EXPECT_EQ(verdictName(sweep.verdict(i)), std::string(verdictName(rows[i].verdict)))
            << sweep.why(i);
        EXPECT_FALSE(sweep.why(i).empty());
        EXPECT_GE(told[i], 1);
    }
    const SweepCounts c = sweep.counts();
    EXPECT_EQ(c.done, static_cast<int>(rows.size()));
    EXPECT_EQ(c.live, 8);
    EXPECT_EQ(c.dead, 5);
    EXPECT_EQ(c.disguised, 9);
    EXPECT_EQ(c.unreachable, 4);
}

// The request a HEAD cannot decide is a GET of the first bytes only.
TEST_F(SweepTest, HeadFirstAndARangedGetOnlyWhereItCannotTell) {
    SweepServer server;
    Sweep sweep({server.url(1, "/pic/a.png"), server.url(1, "/octet/b.png")});
    sweep.run({});
    const nlohmann::json pic = server.seen("/pic/a.png");
    ASSERT_EQ(pic.size(), 1u);
    EXPECT_EQ(pic[0][0], "HEAD");
    const nlohmann::json octet = server.seen("/octet/b.png");
    ASSERT_EQ(octet.size(), 2u);
    EXPECT_EQ(octet[0][0], "HEAD");
    EXPECT_EQ(octet[1][0], "GET");
}

TEST_F(SweepTest, NoHostHasMoreRequestsInFlightThanAllowed) {
    SweepServer server(2, 100);
    struct Row {
        const char* name;
        int perHost;
        int total;
        int seenPerHost;  // the most each host sees at once: the limit used in full
        int seenInAll;
    };
    for (const Row row : {Row{"default", 8, 64, 8, 16}, Row{"jobs 3", 3, 64, 3, 6},
                          Row{"five in all", 8, 5, 5, 5}}) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> addresses;
        for (int i = 0; i < 60; ++i) {
            addresses.push_back(server.url(1 + i % 2, "/pic/" + std::to_string(row.perHost) + "-" +
                                                          std::to_string(row.total) + "-" +
                                                          std::to_string(i) + ".png"));
        }
        SweepOptions options;
        options.perHost = row.perHost;
        options.total = row.total;
        Sweep sweep(addresses, options);
        sweep.run({});
        EXPECT_EQ(sweep.counts().live, 60);
        EXPECT_LE(server.maxInFlight(1), row.seenPerHost);
        EXPECT_LE(server.maxInFlight(2), row.seenPerHost);
        EXPECT_EQ(std::max(server.maxInFlight(1), server.maxInFlight(2)), row.seenPerHost);
        EXPECT_EQ(server.maxInFlightInAll(), row.seenInAll);
        server.reset();
    }
}

TEST_F(SweepTest, A429IsRetriedAfterTheWaitItAsksFor) {
    SweepServer server;
    SweepOptions options;
    options.retries = 2;
    // Retry-After in seconds (1) and as a date (3 s ahead, so at least 2 whole seconds).
    struct Row {
        std::string path;
        double atLeast;
    };
    const std::vector<Row> waits = {{"/busy/1/a.png", 0.9}, {"/busydate/1/b.png", 1.9}};
    Sweep sweep({server.url(1, waits[0].path), server.url(1, waits[1].path),
                 server.url(1, "/busy/9/c.png")},
                options);
    sweep.run({});
    for (std::size_t i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE(waits[i].path);
        EXPECT_EQ(sweep.verdict(i), Verdict::Live) << sweep.why(i);
        const nlohmann::json seen = server.seen(waits[i].path);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_GE(seen[1][1].get<double>() - seen[0][1].get<double>(), waits[i].atLeast);
    }
    // A host that keeps asking is left alone and the address kept.
    EXPECT_EQ(sweep.verdict(2), Verdict::Unreachable);
    EXPECT_EQ(server.seen("/busy/9/c.png").size(), 3u);
}

TEST_F(SweepTest, StopEndsTheSweepAtOnceLeavingTheRestUndecided) {
    SweepServer server;
    std::vector<std::string> addresses;
    for (int i = 0; i < 20; ++i) {
        addresses.push_back(server.url(1, "/slow/" + std::to_string(i) + ".png"));
    }
    Sweep sweep(addresses);
    const auto begin = Clock::now();
    sweep.run([&] {
        if (Clock::now() - begin > std::chrono::milliseconds(300)) {
            sweep.stop();
        }
    });
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(sweep.stopped());
    EXPECT_EQ(sweep.counts().done, 0);
    EXPECT_EQ(sweep.verdict(0), Verdict::Pending);
}

}  // namespace
}  // namespace ambrel::transfer
