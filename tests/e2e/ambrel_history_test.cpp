// "ambrel history" run as a program over a data folder whose history the test wrote: the
// table, the JSON, the filters, the usage errors, and a data folder that never uploaded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <string>
#include <vector>

#include "core/history/history.h"
#include "core/storage/textfile.h"
#include "support/tempfolder.h"

extern char** environ;

namespace ambrel::test {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The program with these arguments; standard error goes to a file so neither pipe can fill
// while the other is read.
Outcome ambrel(const std::vector<std::string>& arguments, const std::string& errFile) {
    std::vector<std::string> all{AMBREL_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2];
    Outcome run;
    if (::pipe(out) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    run.out = drain(out[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.err = storage::readBytes(errFile);
    return run;
}

class AmbrelHistoryTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        home = m_dir + "data/";
        std::filesystem::create_directories(home);
    }
    Outcome history(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--home", home, "history"});
        return ambrel(arguments, m_dir + "stderr");
    }
    // Three uploads to two targets, oldest first, one of them without a thumbnail.
    void recordThree() {
        history::History h(home);
        h.record({0, "/home/me/Beach Day.jpg", std::string(64, 'a'), 1200, "imgs", "api", "b1.jpg",
                  "https://i.example.net/b1.jpg", "https://i.example.net/t/b1.jpg",
                  "https://i.example.net/delete/b1", "2026-12-01T09:00:00Z"});
        h.record({0, "/home/me/cat.png", std::string(64, 'b'), 3400, "home ftp", "ftp", "cat.png",
                  "http://ftp.example.org/p/cat.png", "", "/p/cat.png", "2026-12-02T10:00:00Z"});
        h.record({0, "/home/me/Dog.gif", std::string(64, 'c'), 5600, "imgs", "api", "d1.gif",
                  "https://i.example.net/d1.gif", "", "", "2026-12-03T11:30:00Z"});
    }

    std::string home;
};

std::vector<std::string> jsonLinks(const std::string& out) {
    std::vector<std::string> links;
    for (const auto& record : nlohmann::json::parse(out)) {
        links.push_back(record.at("link").get<std::string>());
    }
    return links;
}

TEST_F(AmbrelHistoryTest, PrintsATableNewestFirst) {
    recordThree();
    const Outcome run = history({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "TIME                  TARGET    KIND  LINK                              SOURCE\n"
              "2026-12-03T11:30:00Z  imgs      api   https://i.example.net/d1.gif      "
              "/home/me/Dog.gif\n"
              "2026-12-02T10:00:00Z  home ftp  ftp   http://ftp.example.org/p/cat.png  "
              "/home/me/cat.png\n"
              "2026-12-01T09:00:00Z  imgs      api   https://i.example.net/b1.jpg      "
              "/home/me/Beach Day.jpg\n");
}

TEST_F(AmbrelHistoryTest, JsonHoldsEveryFieldOfEachUpload) {
    recordThree();
    const Outcome run = history({"--json", "--target", "imgs", "beach"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::parse(R"([{
        "id": 1, "time": "2026-12-01T09:00:00Z", "target": "imgs", "kind": "api",
        "source": "/home/me/Beach Day.jpg",
        "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "size": 1200, "remoteName": "b1.jpg", "link": "https://i.example.net/b1.jpg",
        "thumbnail": "https://i.example.net/t/b1.jpg",
        "deletion": "https://i.example.net/delete/b1"}])"));
}

TEST_F(AmbrelHistoryTest, TargetSinceAndQueryNarrowTheList) {
    recordThree();
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> links;
    } const cases[] = {
        {{"--target", "imgs"}, {"https://i.example.net/d1.gif", "https://i.example.net/b1.jpg"}},
        {{"--target", "home ftp"}, {"http://ftp.example.org/p/cat.png"}},
        {{"--target", "img"}, {}},
        {{"--since", "2026-12-02"},
         {"https://i.example.net/d1.gif", "http://ftp.example.org/p/cat.png"}},
        {{"--since", "2026-12-03T11:30Z"}, {"https://i.example.net/d1.gif"}},
        {{"--since", "2026-12-03 11:31"}, {}},
        {{"CAT"}, {"http://ftp.example.org/p/cat.png"}},
        {{"example.net", "--since", "2026-12-02"}, {"https://i.example.net/d1.gif"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        std::string trace;
        for (const std::string& a : arguments) {
            trace += a + " ";
        }
        SCOPED_TRACE(trace);
        arguments.push_back("--json");
        const Outcome run = history(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(jsonLinks(run.out), c.links);
    }
}

TEST_F(AmbrelHistoryTest, ABadSinceIsAUsageError) {
    recordThree();
    for (const char* since : {"yesterday", "2026-02-30", "2026-12-01T25:00", "12/01/2026"}) {
        SCOPED_TRACE(since);
        const Outcome run = history({"--since", since});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("--since"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(since), std::string::npos) << run.err;
    }
}

TEST_F(AmbrelHistoryTest, ADataFolderThatNeverUploadedPrintsNothingAndGetsNoHistory) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "table");
        const Outcome run = json ? history({"--json"}) : history({});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, json ? "[]\n" : "");
        EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(home));

    // A history whose every upload was forgotten prints the same.
    history::History h(home);
    h.remove(h.record({0, "/a.png", std::string(64, 'd'), 1, "imgs", "api", "a", "l", "", "", ""}));
    EXPECT_EQ(history({}).out, "");
    EXPECT_EQ(history({"--json"}).out, "[]\n");
}

TEST_F(AmbrelHistoryTest, ADamagedHistoryIsAFailureNamingTheFile) {
    storage::writeFileAtomically(history::History::fileIn(home), std::string(4096, 'x'));
    const Outcome run = history({});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(history::History::fileIn(home)), std::string::npos) << run.err;
}

}  // namespace
}  // namespace ambrel::test
