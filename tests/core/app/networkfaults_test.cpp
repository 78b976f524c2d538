// Network faults met by the commands of the main window against the loopback servers: what the
// person is told, what the picture list and its file keep, that no broken-off download passes
// for a whole one, and that the next command against a good server works in the same program.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app/browsercommands.h"
#include "core/app/checklinks.h"
#include "core/app/downloadlist.h"
#include "core/app/formdatadialog.h"
#include "core/app/grab.h"
#include "core/app/remove.h"
#include "core/app/upload.h"
#include "core/storage/listfile.h"
#include "core/storage/names.h"
#include "core/transfer/ftpclient.h"
#include "core/transfer/textrules.h"
#include "core/transfer/upload.h"
#include "core/web/transferpagefetcher.h"
#include "support/appfixture.h"
#include "support/formserver.h"
#include "support/ftpserver.h"
#include "support/httpserver.h"
#include "support/rowname.h"

namespace ambrel::app {
namespace {

using platform::Window;
using Clock = std::chrono::steady_clock;
using Paths = std::vector<std::string>;
constexpr const char* kRoot = "http://pics.example/u";
constexpr const char* kCut = "Connection closed: the transfer was cut";

// The public address of a file uploaded to the FTP definitions below.
std::string remoteLink(const std::string& name) {
    return std::string(kRoot) + "/" + name;
}

// The helpers are public for the tables of cases below, which lay out and run commands.
class NetworkFaultsTest : public test::AppFixture {
public:
    using AppFixture::core;
    using AppFixture::exists;
    using AppFixture::folder;
    using AppFixture::read;
    using AppFixture::root;
    using AppFixture::ui;

    static void SetUpTestSuite() {
        s_http = new test::HttpServer;
        s_ftp = new test::FtpServer;
    }
    static void TearDownTestSuite() {
        delete s_http;
        delete s_ftp;
    }
    void SetUp() override {
        AppFixture::SetUp();
        s_ftp->reset();
        downloads = root + "down";
        std::filesystem::create_directory(downloads);
        core().fileSettings().downdir = downloads;
        std::ofstream(root + "a.jpg") << "LOCAL-A";
        std::ofstream(root + "b.jpg") << "LOCAL-B";
        fill({});  // the list as loaded at start: empty, and its file with it
    }

    static std::string url(const std::string& path) { return s_http->url(path); }
    std::string down(const std::string& name) const { return downloads + "/" + name; }

    // The current group's list file, read as the next start reads it.
    Paths listed() {
        Paths out;
        if (exists("listing/default.fifi")) {
            for (const auto& e : storage::readListFile(folder + "listing/default.fifi")) {
                out.push_back(e.path);
            }
        }
        return out;
    }
    Paths shown() {
        Paths out;
        for (const auto& e : core().pictures().entries()) {
            out.push_back(e.path);
        }
        return out;
    }
    Paths said() const {
        Paths out;
        for (const auto& m : ui.messages) {
            out.push_back(m.text);
        }
        return out;
    }

    // Puts the entries into the list and its file, all selected.
    void fill(const Paths& paths) {
        listSelected(paths);
        core().savepicmyfile(folder + "listing/default.fifi");
    }
    // Makes the definition the current upload setting.
    void useDefinition(const std::string& name) {
        core().uploadSettings().fill(folder);
        const auto& names = core().uploadSettings().names();
        const auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end());
        core().uploadSettings().select(static_cast<int>(it - names.begin()));
    }
    void ftpDefinition(const std::string& name, int port, const std::string& dir,
                       const std::string& start = "") {
        test::writeFtpDefinition(folder + "upfiles/" + name + ".txt", kRoot, port,
                                 test::FtpServer::kPassword, dir, start);
    }
    // The download list run over the addresses, one per line.
    void downloadAll(const Paths& addresses) {
        DownloadList list(core());
        std::string text;
        for (const std::string& a : addresses) {
            text += a + "\n";
        }
        list.setText(text);
        core().runCommand([&] { list.download(); });
    }
    // The person presses "press" once the command has waited for a while, and the command is
    // timed from there.
    void pressWhileWaiting(
        const std::function<void()>& press,
        const std::function<bool()>& waiting = [] { return true; }) {
        m_started = Clock::now();
        m_pressed = Clock::time_point{};
        ui.onProcessEvents = [this, press, waiting] {
            if (m_pressed == Clock::time_point{} &&
                Clock::now() - m_started > std::chrono::milliseconds(300) && waiting()) {
                m_pressed = Clock::now();
                press();
            }
        };
    }
    std::chrono::milliseconds sincePressed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_pressed);
    }
    bool pressed() const { return m_pressed != Clock::time_point{}; }

    // The program goes on working: a page fetch, a download and an FTP upload against good
    // servers succeed in the same application object.
    void nextCommandsWork() {
        SCOPED_TRACE("the next commands");
        ui.onProcessEvents = nullptr;
        ui.messages.clear();
        web::TransferPageFetcher pages(core().transfers());
        Grab grab(core(), pages);
        grab.address = url("/echo/page.html");
        grab.grab();
        EXPECT_EQ(said(), Paths{});

        ui.messages.clear();
        const Paths before = listed();
        downloadAll({url("/size/10/next.jpg")});
        EXPECT_EQ(said(), Paths{});
        ASSERT_EQ(listed().size(), before.size() + 1);
        EXPECT_EQ(storage::readBytes(listed().back()).size(), 10u);

        s_ftp->forgetAnswers();
        std::filesystem::create_directories(s_ftp->root() + "good");
        ftpDefinition("good", s_ftp->port(), "good");
        useDefinition("good");
        std::ofstream(root + "next.jpg") << "NEXT";
        fill({root + "next.jpg"});
        ui.messages.clear();
        EXPECT_TRUE(core().runCommand([&] { fxupload(core()); }));
        EXPECT_EQ(said(), Paths{});
        EXPECT_EQ(listed(), (Paths{root + "next.jpg", remoteLink("good/next.jpg")}));
        EXPECT_EQ(storage::readBytes(s_ftp->root() + "good/next.jpg"), "NEXT");
    }

    static inline test::HttpServer* s_http = nullptr;
    static inline test::FtpServer* s_ftp = nullptr;
    std::string downloads;
    Clock::time_point m_started{};
    Clock::time_point m_pressed{};
};

// The faulty address sits between two good ones; the last one takes 15 redirects (/redirect/K
// redirects K + 1 times), the most that are followed.
struct DownloadFault {
    const char* name;
    std::string path;
    bool credentialsInAddress;
    std::string message;
    int windowShown;
};

class DownloadFaults : public NetworkFaultsTest,
                       public ::testing::WithParamInterface<DownloadFault> {};

TEST_P(DownloadFaults, AreReportedAndLeaveNoHalfFileWhileTheRestComes) {
    const DownloadFault& c = GetParam();
    const std::string faulty =
        c.credentialsInAddress
            ? "http://ann:wrong@127.0.0.1:" + std::to_string(s_http->port()) + c.path
            : url(c.path);
    int windowShown = 0;
    ui.onProcessEvents = [&] {
        if (ui.isWindowVisible(Window::Authorization)) {
            ++windowShown;
            core().transfers().authorization().user = "ann";
            core().transfers().authorization().password = "wrong";
            ui.hideWindow(Window::Authorization);
        }
    };
    downloadAll({url("/size/100/a.jpg"), faulty, url("/redirect/14/c.jpg")});
    EXPECT_EQ(said(), Paths{c.message});
    EXPECT_EQ(windowShown, c.windowShown);
    EXPECT_EQ(listed(), (Paths{down("a.jpg"), down("c.jpg")}));
    EXPECT_EQ(shown(), listed());
    EXPECT_EQ(transfer::GetFileSize(down("c.jpg")), 64);
    // Nothing is left of the failed one, so its name stays free.
    EXPECT_FALSE(storage::anythingAt(down("f.jpg")));
    EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
    nextCommandsWork();
}

INSTANTIATE_TEST_SUITE_P(
    NetworkFaults, DownloadFaults,
    ::testing::Values(
        DownloadFault{"UnauthorizedWhateverTheWindowSays", "/auth/ann/pw/f.jpg", false,
                      "Error : HTTP/1.1 401 Unauthorized", 1},
        DownloadFault{"UnauthorizedWithTheAddressCredentials", "/auth/ann/pw/f.jpg", true,
                      "Error : HTTP/1.1 401 Unauthorized", 0},
        DownloadFault{"RedirectLoop", "/loop/f.jpg", false,
                      "Error : Number of redirects hit maximum amount: Maximum (15) redirects "
                      "followed",
                      0},
        DownloadFault{"SixteenRedirects", "/redirect/15/f.jpg", false,
                      "Error : Number of redirects hit maximum amount: Maximum (15) redirects "
                      "followed",
                      0},
        DownloadFault{"ClosedInTheMiddleOfTheBody", "/cut/200000/f.jpg", false,
                      "Error : Transferred a partial file: transfer closed with 100000 bytes "
                      "remaining to read",
                      0},
        DownloadFault{"ResetInTheMiddleOfTheBody", "/reset/4000000/f.jpg", false,
                      "Error : Failure when receiving data from the peer: Recv failure: "
                      "Connection reset by peer",
                      0}),
    test::RowName());

TEST_F(NetworkFaultsTest, AnUploadDoesNotSendAWebEntryThatBrokeOff) {
    std::filesystem::create_directories(s_ftp->root() + "pics");
    ftpDefinition("site", s_ftp->port(), "pics");
    useDefinition("site");
    fill({root + "a.jpg", url("/reset/4000000/w.jpg"), root + "b.jpg"});
    EXPECT_TRUE(core().runCommand([&] { fxupload(core()); }));
    EXPECT_EQ(said(), (Paths{"Error : Failure when receiving data from the peer: Recv failure: "
                             "Connection reset by peer"}));
    // The run ends at the broken entry, as for one that could not be fetched at all.
    EXPECT_EQ(listed(), (Paths{root + "a.jpg", url("/reset/4000000/w.jpg"), root + "b.jpg",
                               remoteLink("pics/a.jpg")}));
    EXPECT_FALSE(std::filesystem::exists(s_ftp->root() + "pics/w.jpg"));
    EXPECT_FALSE(std::filesystem::exists(s_ftp->root() + "pics/b.jpg"));
    EXPECT_FALSE(exists("temp/w.jpg"));
    EXPECT_FALSE(core().transfers().ftp().connected());
    nextCommandsWork();
}

TEST_F(NetworkFaultsTest, CheckLinksKeepsWhatOnlyFailedToAnswer) {
    const test::ClosedPort closedPort;
    const int closed = closedPort.port();
    const Paths entries = {
        url("/auth/ann/pw/a.jpg"), url("/loop/b.jpg"), url("/reset/4000000/c.jpg"),
        "http://127.0.0.1:" + std::to_string(closed) + "/d.jpg", url("/status/404/gone.jpg")};
    fill(entries);
    fxChecklinks(core());
    EXPECT_EQ(said(), Paths{"done"});
    // Only the 404 says the picture is gone; a refusal, a redirect, a reset and a closed
    // port say nothing of it.
    const Paths kept(entries.begin(), entries.end() - 1);
    EXPECT_EQ(shown(), kept);
    EXPECT_EQ(listed(), kept);
    nextCommandsWork();
}

// One FTP command refused by the server during an upload run of two local files.
struct UploadRefusal {
    const char* name;
    std::string command;
    std::string reply;
    std::string start;        // the start folder, "" for none
    bool folderThere;         // the upload folder "pics" exists
    Paths links;              // what the run added before the refusal
    bool sessionKept;         // the session stays open for the next run
    Paths retryLinks;         // what the same run adds once the server takes it
    std::string failed = {};  // the file named as failed after the reply, if any
};

class UploadRefusals : public NetworkFaultsTest,
                       public ::testing::WithParamInterface<UploadRefusal> {};

TEST_P(UploadRefusals, EndTheRunWithTheServersReplyAndKeepWhatCameBefore) {
    const UploadRefusal& c = GetParam();
    std::filesystem::create_directories(s_ftp->root() + "www");
    if (c.folderThere) {
        std::filesystem::create_directories(s_ftp->root() + "www/pics");
        std::filesystem::create_directories(s_ftp->root() + "pics");
    }
    ftpDefinition("site", s_ftp->port(), "pics", c.start);
    useDefinition("site");
    fill({root + "a.jpg", root + "b.jpg"});
    s_ftp->answer(c.command, c.reply);
    EXPECT_FALSE(core().runCommand([&] { fxupload(core()); }));
    EXPECT_EQ(said(), Paths{c.failed.empty() ? c.reply : c.reply + "\nFailed: " + root + c.failed});
    EXPECT_EQ(ui.messages.at(0).icon, platform::MessageIcon::Error);
    Paths expected = {root + "a.jpg", root + "b.jpg"};
    expected.insert(expected.end(), c.links.begin(), c.links.end());
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(core().transfers().ftp().connected(), c.sessionKept);

    // The person runs it again once the server takes it: every link names where its file is.
    s_ftp->forgetAnswers();
    ui.messages.clear();
    EXPECT_TRUE(core().runCommand([&] { fxupload(core()); }));
    EXPECT_EQ(said(), Paths{});
    expected.insert(expected.end(), c.retryLinks.begin(), c.retryLinks.end());
    EXPECT_EQ(listed(), expected);
    const std::string served = s_ftp->root() + (c.start.empty() ? "" : c.start.substr(1) + "/");
    for (const std::string& l : c.retryLinks) {
        SCOPED_TRACE(l);
        EXPECT_GT(transfer::GetFileSize(served + l.substr(std::string(kRoot).size() + 1)), 0);
    }
    nextCommandsWork();
}

INSTANTIATE_TEST_SUITE_P(
    NetworkFaults, UploadRefusals,
    ::testing::Values(UploadRefusal{"User",
                                    "USER",
                                    "530 Not allowed here.",
                                    "",
                                    true,
                                    {},
                                    false,
                                    {remoteLink("pics/a.jpg"), remoteLink("pics/b.jpg")}},
                      UploadRefusal{"CwdIntoTheStartFolder",
                                    "CWD /www",
                                    "550 No such directory.",
                                    "/www",
                                    true,
                                    {},
                                    true,
                                    {remoteLink("pics/a.jpg"), remoteLink("pics/b.jpg")}},
                      UploadRefusal{"Mkd",
                                    "MKD pics",
                                    "550 Permission denied.",
                                    "",
                                    false,
                                    {},
                                    true,
                                    {remoteLink("pics/a.jpg"), remoteLink("pics/b.jpg")}},
                      UploadRefusal{"StorOfTheSecondFile",
                                    "STOR b.jpg",
                                    "553 Could not create file.",
                                    "",
                                    true,
                                    {remoteLink("pics/a.jpg")},
                                    true,
                                    {remoteLink("pics/a_1.jpg"), remoteLink("pics/b.jpg")},
                                    "b.jpg"}),
    test::RowName());

// One FTP command refused by the server while Remove deletes two entries online.
struct RemoveRefusal {
    const char* name;
    std::string command;
    std::string reply;
    Paths shownAfter;   // the entries visited before the refusal are gone from the list
    Paths remoteAfter;  // the server's files afterwards
    bool sessionKept;
};

class RemoveRefusals : public NetworkFaultsTest,
                       public ::testing::WithParamInterface<RemoveRefusal> {};

TEST_P(RemoveRefusals, EndRemoveWithTheServersReplyAndLeaveTheListFile) {
    const RemoveRefusal& c = GetParam();
    ftpDefinition("site", s_ftp->port(), "");
    std::filesystem::create_directories(s_ftp->root() + "pics");
    std::ofstream(s_ftp->root() + "a.jpg") << "x";
    std::ofstream(s_ftp->root() + "pics/b.jpg") << "x";
    fill({remoteLink("a.jpg"), remoteLink("pics/b.jpg")});
    const std::string before = read("listing/default.fifi");
    RemoveOnline window(core());
    ui.onProcessEvents = [&] {
        if (ui.isWindowVisible(Window::RemoveOnline)) {
            window.yes();
        }
    };
    s_ftp->answer(c.command, c.reply);
    EXPECT_FALSE(core().runCommand([&] { window.fxremove(); }));
    EXPECT_EQ(said(), Paths{c.reply});
    EXPECT_EQ(read("listing/default.fifi"), before);
    EXPECT_EQ(shown(), c.shownAfter);
    Paths remote;
    for (const char* f : {"a.jpg", "pics/b.jpg"}) {
        if (std::filesystem::exists(s_ftp->root() + f)) {
            remote.emplace_back(f);
        }
    }
    EXPECT_EQ(remote, c.remoteAfter);
    EXPECT_EQ(core().transfers().ftp().connected(), c.sessionKept);
    nextCommandsWork();
}

INSTANTIATE_TEST_SUITE_P(
    NetworkFaults, RemoveRefusals,
    ::testing::Values(RemoveRefusal{"User",
                                    "USER",
                                    "530 Not allowed here.",
                                    {remoteLink("a.jpg"), remoteLink("pics/b.jpg")},
                                    {"a.jpg", "pics/b.jpg"},
                                    false},
                      RemoveRefusal{"CwdIntoTheEntrysFolder",
                                    "CWD /pics",
                                    "550 No such directory.",
                                    {remoteLink("a.jpg"), remoteLink("pics/b.jpg")},
                                    {"a.jpg", "pics/b.jpg"},
                                    true},
                      RemoveRefusal{"DeleOfTheSecondEntry",
                                    "DELE a.jpg",
                                    "550 Permission denied.",
                                    {remoteLink("a.jpg")},
                                    {"a.jpg"},
                                    true}),
    test::RowName());

// What the upload's free-name search makes of SIZE replies that are not a plain size.
TEST_F(NetworkFaultsTest, SizeRepliesThatAreNotASize) {
    const struct {
        const char* name;
        std::string reply;
        Paths messages;
        Paths links;
        std::string stored;  // what pics/a.jpg holds afterwards
        bool numbered;       // pics/a_1.jpg is made
    } cases[] = {
        // Spoken without a number, the reply says nothing of the name: the folder's listing
        // shows it taken.
        {"words only", "213 unknown", {}, {remoteLink("pics/a_1.jpg")}, "old", true},
        {"a number and words, for every name",
         "213 7 bytes or so",
         {"No free name for \"a.jpg\" on the server: it gives a size for every name up to "
          "\"a_1000.jpg\"\nFailed: " +
          root + "a.jpg"},
         {},
         "old",
         false},
        {"a number past 64 bits, for every name",
         "213 99999999999999999999999",
         {"No free name for \"a.jpg\" on the server: it gives a size for every name up to "
          "\"a_1000.jpg\"\nFailed: " +
          root + "a.jpg"},
         {},
         "old",
         false},
    };
    std::filesystem::create_directories(s_ftp->root() + "pics");
    ftpDefinition("site", s_ftp->port(), "pics");
    useDefinition("site");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        std::ofstream(s_ftp->root() + "pics/a.jpg") << "old";
        fill({root + "a.jpg"});
        s_ftp->forgetAnswers();
        s_ftp->answer("SIZE", c.reply);
        core().runCommand([&] { fxupload(core()); });
        EXPECT_EQ(said(), c.messages);
        Paths expected = {root + "a.jpg"};
        expected.insert(expected.end(), c.links.begin(), c.links.end());
        EXPECT_EQ(listed(), expected);
        EXPECT_EQ(storage::readBytes(s_ftp->root() + "pics/a.jpg"), c.stored);
        EXPECT_EQ(std::filesystem::exists(s_ftp->root() + "pics/a_1.jpg"), c.numbered);
        std::filesystem::remove(s_ftp->root() + "pics/a_1.jpg");
        core().transfers().ftp().disconnect();
    }
    nextCommandsWork();
}

TEST_F(NetworkFaultsTest, TheServerGoneBetweenTwoFilesOfADownloadRun) {
    auto server = std::make_unique<test::HttpServer>();
    ui.onProcessEvents = [&] {
        if (server && transfer::GetFileSize(down("a.jpg")) == 100) {
            server->stop();
        }
    };
    downloadAll({server->url("/size/100/a.jpg"), server->url("/size/100/b.jpg")});
    ASSERT_EQ(said().size(), 1u);
    EXPECT_TRUE(said()[0].starts_with("Error : Couldn't connect to server")) << said()[0];
    EXPECT_EQ(listed(), Paths{down("a.jpg")});
    EXPECT_EQ(shown(), listed());
    EXPECT_EQ(transfer::GetFileSize(down("b.jpg")), 0);
    server.reset();
    nextCommandsWork();
}

TEST_F(NetworkFaultsTest, TheServerGoneBetweenTwoFilesOfAnUpload) {
    auto server = std::make_unique<test::FtpServer>();
    std::filesystem::create_directories(server->root() + "pics");
    ftpDefinition("gone", server->port(), "pics");
    useDefinition("gone");
    fill({root + "a.jpg", root + "b.jpg"});
    const std::string stored = server->root() + "pics/a.jpg";
    ui.onProcessEvents = [&] {
        if (server->count("STOR a.jpg") == 1 && transfer::GetFileSize(stored) == 7) {
            server->stop();
        }
    };
    EXPECT_FALSE(core().runCommand([&] { fxupload(core()); }));
    ASSERT_EQ(said().size(), 1u);
    EXPECT_TRUE(said()[0].starts_with("Couldn't connect to server")) << said()[0];
    EXPECT_EQ(listed(), (Paths{root + "a.jpg", root + "b.jpg", remoteLink("pics/a.jpg")}));
    EXPECT_EQ(shown(), listed());
    EXPECT_FALSE(core().transfers().ftp().connected());
    ui.onProcessEvents = nullptr;
    server.reset();
    nextCommandsWork();
}

// "x" between two stores of an FTP run ends the session, and with it the run: the next store
// does not log in again behind the person's back.
TEST_F(NetworkFaultsTest, StopBetweenTwoStoresEndsTheFtpRun) {
    std::filesystem::create_directories(s_ftp->root() + "pics");
    ftpDefinition("site", s_ftp->port(), "pics");
    useDefinition("site");
    fill({root + "a.jpg", root + "b.jpg"});
    BrowserCommands browserButtons(core());
    browserButtons.setTransferStop([this] { core().transfers().stop(); });
    bool stopped = false;
    ui.onProcessEvents = [&] {
        if (!stopped && !core().transfers().ftp().busy() &&
            transfer::GetFileSize(s_ftp->root() + "pics/a.jpg") == 7) {
            stopped = true;
            browserButtons.stop();
        }
    };
    EXPECT_FALSE(core().runCommand([&] { fxupload(core()); }));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(said(), Paths{std::string(transfer::FtpClient::kNotConnected) + "\nFailed: " + root +
                            "b.jpg"});
    EXPECT_EQ(listed(), (Paths{root + "a.jpg", root + "b.jpg", remoteLink("pics/a.jpg")}));
    EXPECT_FALSE(std::filesystem::exists(s_ftp->root() + "pics/b.jpg"));
    EXPECT_EQ(s_ftp->count("LOGIN"), 1) << ::testing::PrintToString(s_ftp->logLines());
    nextCommandsWork();
}

// A server that takes the connection and never answers: the progress window's Cancel and the
// browser's "x" end the command at once.
struct SilentCase {
    const char* name;
    bool cancel;  // "C" of the progress window, else "x"
    // What must be under way when the button is pressed ("" for any network wait): "ftp" for
    // an FTP command, or the first word of the command the FTP server must have been sent.
    std::string waitingFor;
    // Lays out what the command needs for the silent server's port and runs it.
    std::function<void(NetworkFaultsTest&, int port)> run;
    Paths messages;  // "$ROOT/" stands for the test's folder
    std::function<void(NetworkFaultsTest&, int port)> check;
};

class SilentServers : public NetworkFaultsTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentServers, AreLeftAtOnceOnCancelOrStop) {
    const SilentCase& c = GetParam();
    test::SilentServer silent;
    BrowserCommands browserButtons(core());
    browserButtons.setTransferStop([this] { core().transfers().stop(); });
    pressWhileWaiting(
        [&] {
            if (c.cancel) {
                core().transfers().cancel();
            } else {
                browserButtons.stop();
            }
        },
        [&] {
            return c.waitingFor.empty() ||
                   (core().transfers().ftp().busy() &&
                    (c.waitingFor == "ftp" || s_ftp->count(c.waitingFor) > 0));
        });
    c.run(*this, silent.port());
    EXPECT_TRUE(pressed());
    EXPECT_LT(sincePressed(), std::chrono::milliseconds(1000));
    Paths expected;
    for (std::string m : c.messages) {
        const std::size_t at = m.find("$ROOT/");
        if (at != std::string::npos) {
            m.replace(at, 6, root);
        }
        expected.push_back(m);
    }
    EXPECT_EQ(said(), expected);
    c.check(*this, silent.port());
    nextCommandsWork();
}

std::string silentUrl(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<SilentCase> silentCases() {
    return {SilentCase{"DownloadCancelled",
                       true,
                       "",
                       [](NetworkFaultsTest& f, int port) {
                           f.downloadAll({silentUrl(port, "/a.jpg"), f.url("/size/10/b.jpg")});
                       },
                       {std::string("Error : ") + kCut},
                       [](NetworkFaultsTest& f, int) {
                           // Cancel ends the run: the next address is not fetched.
                           EXPECT_EQ(f.listed(), Paths{});
                           EXPECT_FALSE(storage::anythingAt(f.down("a.jpg")));
                           EXPECT_FALSE(std::filesystem::exists(f.down("b.jpg")));
                       }},
            SilentCase{"DownloadStopped",
                       false,
                       "",
                       [](NetworkFaultsTest& f, int port) {
                           f.downloadAll({silentUrl(port, "/a.jpg"), f.url("/size/10/b.jpg")});
                       },
                       {std::string("Error : ") + kCut},
                       [](NetworkFaultsTest& f, int) {
                           // "x" cuts the transfer, not the run.
                           EXPECT_EQ(f.listed(), Paths{f.down("b.jpg")});
                           EXPECT_FALSE(storage::anythingAt(f.down("a.jpg")));
                       }},
            SilentCase{"FormUploadCancelled",
                       true,
                       "",
                       [](NetworkFaultsTest& f, int port) {
                           test::writeHtmlDefinition(f.folder + "upfiles/form.txt",
                                                     silentUrl(port, "/up.php"),
                                                     "<@i@>pic</@i@>\r\n", "src=\"", "\"", "", "");
                           f.useDefinition("form");
                           f.fill({f.root + "a.jpg", f.root + "b.jpg"});
                           f.core().runCommand([&] { fxupload(f.core()); });
                       },
                       {kCut},
                       [](NetworkFaultsTest& f, int) {
                           EXPECT_EQ(f.listed(), (Paths{f.root + "a.jpg", f.root + "b.jpg"}));
                       }},
            SilentCase{
                "FormUploadStopped",
                false,
                "",
                [](NetworkFaultsTest& f, int port) {
                    test::writeHtmlDefinition(f.folder + "upfiles/form.txt",
                                              silentUrl(port, "/up.php"), "<@i@>pic</@i@>\r\n",
                                              "src=\"", "\"", "", "");
                    f.useDefinition("form");
                    f.fill({f.root + "a.jpg"});
                    f.core().runCommand([&] { fxupload(f.core()); });
                },
                {kCut},
                [](NetworkFaultsTest& f, int) { EXPECT_EQ(f.listed(), Paths{f.root + "a.jpg"}); }},
            SilentCase{
                "WebEntryOfAnUploadCancelled",
                true,
                "",
                [](NetworkFaultsTest& f, int port) {
                    std::filesystem::create_directories(NetworkFaultsTest::s_ftp->root() + "pics");
                    f.ftpDefinition("site", NetworkFaultsTest::s_ftp->port(), "pics");
                    f.useDefinition("site");
                    f.fill({silentUrl(port, "/w.jpg"), f.root + "a.jpg"});
                    f.core().runCommand([&] { fxupload(f.core()); });
                },
                {std::string("Error : ") + kCut},
                [](NetworkFaultsTest& f, int port) {
                    EXPECT_EQ(f.listed(), (Paths{silentUrl(port, "/w.jpg"), f.root + "a.jpg"}));
                    EXPECT_FALSE(
                        std::filesystem::exists(NetworkFaultsTest::s_ftp->root() + "pics/a.jpg"));
                    EXPECT_FALSE(f.exists("temp/w.jpg"));
                }},
            SilentCase{"FtpUploadStopped",
                       false,
                       "ftp",
                       [](NetworkFaultsTest& f, int port) {
                           f.ftpDefinition("site", port, "pics");
                           f.useDefinition("site");
                           f.fill({f.root + "a.jpg"});
                           f.core().runCommand([&] { fxupload(f.core()); });
                       },
                       {kCut},
                       [](NetworkFaultsTest& f, int) {
                           EXPECT_EQ(f.listed(), Paths{f.root + "a.jpg"});
                           EXPECT_FALSE(f.core().transfers().ftp().connected());
                       }},
            SilentCase{
                "FtpSizeAnsweredWithoutACodeStopped",
                false,
                "SIZE",
                [](NetworkFaultsTest& f, int) {
                    std::filesystem::create_directories(NetworkFaultsTest::s_ftp->root() + "pics");
                    f.ftpDefinition("site", NetworkFaultsTest::s_ftp->port(), "pics");
                    f.useDefinition("site");
                    f.fill({f.root + "a.jpg"});
                    NetworkFaultsTest::s_ftp->answer("SIZE", "what size?");
                    f.core().runCommand([&] { fxupload(f.core()); });
                },
                {std::string(kCut) + "\nFailed: $ROOT/a.jpg"},
                [](NetworkFaultsTest& f, int) {
                    EXPECT_EQ(f.listed(), Paths{f.root + "a.jpg"});
                    EXPECT_FALSE(
                        std::filesystem::exists(NetworkFaultsTest::s_ftp->root() + "pics/a.jpg"));
                    EXPECT_FALSE(f.core().transfers().ftp().connected());
                }},
            SilentCase{"CheckLinksStopped",
                       false,
                       "",
                       [](NetworkFaultsTest& f, int port) {
                           f.fill({silentUrl(port, "/a.jpg")});
                           f.core().runCommand([&] { fxChecklinks(f.core()); });
                       },
                       {"done"},
                       [](NetworkFaultsTest& f, int) { EXPECT_EQ(f.listed().size(), 1u); }},
            SilentCase{"RemoveOnlineStopped",
                       false,
                       "ftp",
                       [](NetworkFaultsTest& f, int port) {
                           f.ftpDefinition("site", port, "");
                           f.fill({remoteLink("a.jpg")});
                           RemoveOnline window(f.core());
                           f.ui.onProcessEvents = [&f, &window, press = f.ui.onProcessEvents] {
                               if (f.ui.isWindowVisible(Window::RemoveOnline)) {
                                   window.yes();
                               }
                               press();
                           };
                           f.core().runCommand([&] { window.fxremove(); });
                           f.ui.onProcessEvents = nullptr;
                       },
                       {kCut},
                       [](NetworkFaultsTest& f, int) {
                           EXPECT_EQ(f.listed(), Paths{remoteLink("a.jpg")});
                           EXPECT_EQ(f.shown(), Paths{remoteLink("a.jpg")});
                       }},
            SilentCase{"FormAnalysisStopped",
                       false,
                       "",
                       [](NetworkFaultsTest& f, int port) {
                           web::TransferPageFetcher pages(f.core().transfers());
                           FormDataDialog dialog(f.core(), pages, servers::FormDialogKind::Add);
                           dialog.setAnalysisAddress(silentUrl(port, "/form.html"));
                           f.core().runCommand([&] { dialog.analyze(); });
                       },
                       {kCut},
                       [](NetworkFaultsTest& f, int) { EXPECT_TRUE(f.core().linkList().empty()); }},
            SilentCase{"FormTestStopped",
                       false,
                       "",
                       [](NetworkFaultsTest& f, int port) {
                           web::TransferPageFetcher pages(f.core().transfers());
                           FormDataDialog dialog(f.core(), pages, servers::FormDialogKind::Add);
                           dialog.values().url = silentUrl(port, "/up.php");
                           f.core().runCommand([&] { dialog.test(); });
                       },
                       {kCut},
                       [](NetworkFaultsTest& f, int) {
                           EXPECT_FALSE(f.exists("temp/myambrel-form-test.jpg"));
                       }}};
}

INSTANTIATE_TEST_SUITE_P(NetworkFaults, SilentServers, ::testing::ValuesIn(silentCases()),
                         test::RowName());

}  // namespace
}  // namespace ambrel::app
