/*
 * Runs Grab against a Python page server that is started as a child process for the whole suite
 * and prints its loopback port at startup. The first test covers pictures, links, a redirect,
 * credentials in the address, wrong credentials and a missing page, then checks the list file
 * built by the grabs. The second answers the authorization window through the fake UI's event
 * hook, and the third stops a fetch that never gets an answer.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "core/app/grab.h"
#include "core/web/transferpagefetcher.h"
#include "support/appfixture.h"

extern char** environ;

namespace ambrel::test {
namespace {

// The page server of tests/servers on a free loopback port, for the whole suite.
class PageServer {
public:
    PageServer() {
        int out[2];
        // Without a pipe no server is started and the port stays 0, which SetUp reports.
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to the pipe's write end, and the child does not keep
        // the read end.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string python = "/usr/bin/python3";
        std::string script = std::string(AMBREL_TEST_SERVERS) + "/pages_server.py";
        char* argv[] = {python.data(), script.data(), nullptr};
        // A failed spawn clears m_pid, so the destructor does not signal anything.
        if (::posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv, environ) != 0) {
            m_pid = 0;
        }
        // After the actions are freed, the parent closes its own copy of the write end, so once
        // the child exits the read below ends instead of waiting.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The server prints its port once it listens; a dead one closes the pipe.
        char buffer[16] = {};
        std::size_t got = 0;
        // Reads one byte at a time, up to a newline or at most 15 characters, keeping the
        // terminating zero. On an immediate end of file the buffer stays empty and atoi gives port
        // 0.
        while (got < sizeof buffer - 1) {
            const ssize_t n = ::read(out[0], buffer + got, 1);
            if (n <= 0 || buffer[got] == '\n') {
                break;
            }
            ++got;
        }
        ::close(out[0]);
        m_port = std::atoi(buffer);
    }
    ~PageServer() {
        // SIGTERM and then waitpid, so the child is reaped before the suite ends.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    // Copying is deleted because each object owns one child process that it must stop.
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string root() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }

private:
    pid_t m_pid = 0;
    int m_port = 0;
};

class GrabEndToEndTest : public AppFixture {
protected:
    static void SetUpTestSuite() { server = new PageServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        AppFixture::SetUp();
        // A port of 0 means the server did not come up; a failed ASSERT in SetUp keeps the test
        // body from running.
        ASSERT_GT(server->port(), 0) << "the page server did not start";
    }
    static PageServer* server;
};

PageServer* GrabEndToEndTest::server = nullptr;

TEST_F(GrabEndToEndTest, GrabsFromARealServer) {
    const std::string r = server->root();
    // The cases run in order against one list file. The redirect case finds the same pictures as
    // the first one and adds none, and the failures add nothing; the final comparison relies on
    // this.
    struct Case {
        const char* name;
        std::string address;
        bool pictures;
        std::vector<std::string> linkList;
        std::vector<std::string> messages;
    } cases[] = {
        {"pictures", r + "/dir/page.html", true, {r + "/dir/pic.jpg", r + "/img/x.gif"}, {}},
        {"links", r + "/dir/page.html", false, {r + "/up.html", r + "/dir/next.html"}, {}},
        {"through a redirect", r + "/moved", true, {r + "/dir/pic.jpg", r + "/img/x.gif"}, {}},
        {"a 401 answered from the address",
         "http://me:pw@127.0.0.1:" + std::to_string(server->port()) + "/private/page.html",
         false,
         {r + "/up.html", r + "/private/next.html"},
         {}},
        {"a 401 with wrong credentials",
         "http://me:no@127.0.0.1:" + std::to_string(server->port()) + "/private/page.html",
         true,
         {},
         {"Error : HTTP/1.0 401 Unauthorized"}},
        {"a missing page", r + "/none.html", true, {}, {"Error : HTTP/1.0 404 Not Found"}},
    };
    web::TransferPageFetcher pages(core().transfers());
    core().startup({});
    app::Grab grab(core(), pages);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        grab.address = c.address;
        grab.grabPictures = c.pictures;
        grab.grab();
        EXPECT_EQ(core().linkList(), c.linkList);
        std::vector<std::string> texts;
        for (const auto& m : ui.messages) {
            texts.push_back(m.text);
        }
        EXPECT_EQ(texts, c.messages);
        // A page fetch counts as an upload-side transfer.
        EXPECT_TRUE(core().transfers().downloadMode);
        // Cleared after each case, so the next case's check sees only its own fetch.
        core().transfers().downloadMode = false;
    }
    // What was grabbed reached the list file, each link once and without the credentials.
    const std::string list = read("listing/default.fifi");
    EXPECT_EQ(list.find("me:pw"), std::string::npos);
    // next.html from two folders gives two entries that are both named next.
    EXPECT_EQ(list, "pic||" + r + "/dir/pic.jpg\r\nx||" + r + "/img/x.gif\r\nup||" + r +
                        "/up.html\r\nnext||" + r + "/dir/next.html\r\nnext||" + r +
                        "/private/next.html\r\n");
}

// Without credentials in the address the "Authorization required" window is asked, and its
// fields make the retry; cancelling it ends the grab with nothing and no further message.
TEST_F(GrabEndToEndTest, A401IsAnsweredInTheAuthorizationWindow) {
    core().startup({});
    web::TransferPageFetcher pages(core().transfers());
    app::Grab grab(core(), pages);
    transfer::AuthorizationState& auth = core().transfers().authorization();
    struct Case {
        const char* name;
        char answer;
        std::vector<std::string> linkList;
    } cases[] = {
        {"typed and confirmed",
         'y',
         {server->root() + "/up.html", server->root() + "/private/next.html"}},
        {"cancelled", 'n', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a cancel, so a retry can only come from answering the window.
        auth.answer = 'n';  // what an earlier cancel left must not matter
        int asked = 0;
        // Acts for the person: while the authorization window is shown, it fills in the
        // credentials, gives the case's answer and closes the window, counting how often it
        // appeared.
        ui.onProcessEvents = [&] {
            if (ui.isWindowVisible(platform::Window::Authorization)) {
                ++asked;
                auth.user = "me";
                auth.password = "pw";
                auth.answer = c.answer;
                ui.hideWindow(platform::Window::Authorization);
            }
        };
        ui.messages.clear();
        grab.address = server->root() + "/private/page.html";
        grab.grabPictures = false;
        grab.grab();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(core().linkList(), c.linkList);
        EXPECT_TRUE(ui.messages.empty());
    }
}

// "Stop" cuts a page fetch from a server that accepts and never answers.
TEST_F(GrabEndToEndTest, StopCutsAPageThatNeverAnswers) {
    core().startup({});
    web::TransferPageFetcher pages(core().transfers());
    app::Grab grab(core(), pages);
    int waits = 0;
    ui.onProcessEvents = [&] {
        // The fifth event-loop wait calls stop while the server is still silent.
        if (++waits == 5) {
            core().transfers().stop();
        }
    };
    grab.address = server->root() + "/silent";
    grab.grab();
    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_NE(ui.messages[0].text.find("Connection closed"), std::string::npos)
        << ui.messages[0].text;
    EXPECT_TRUE(core().linkList().empty());
    // The busy state opened by the grab is closed again after the cut.
    EXPECT_EQ(ui.busyDepth, 0);
}

}  // namespace
}  // namespace ambrel::test
