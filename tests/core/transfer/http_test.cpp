/*
 * Tests HTTP downloads, and the main client's multipart POST, against a Python server started once
 * for the whole suite, which writes each request line to a log file. The fixture empties that log
 * before each test, so requestLog shows only the current test's requests. filesHere lists the test
 * folder, temporary files included, which lets failures be checked for leaving nothing behind.
 * Hooks in ScriptedUi, mainly onProcessEvents, act during a transfer: they answer the
 * authorization window or cancel at a set time. Errors are read from the messages the ScriptedUi
 * records, all shown as Information.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/platform/scripted_ui.h"
#include "core/storage/textfile.h"
#include "core/transfer/download.h"
#include "core/transfer/textrules.h"
#include "core/transfer/transfers.h"
#include "support/servers.h"
#include "support/tempfolder.h"

namespace ambrel::transfer {
namespace {

using platform::Window;

class HttpTransfers : public test::TempFolderTest {
protected:
    // mkstemp creates a uniquely named log file, which is closed at once; only its path is kept
    // and passed to the server script.
    static void SetUpTestSuite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ambrel-http-log-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        // In a static suite setup, ASSERT only returns from this function, so a failure here
        // leaves the server unstarted.
        ASSERT_GE(fd, 0);
        ::close(fd);
        s_log = new std::string(pattern);
        s_server = new test::ServerProcess;
        s_server->start({"/usr/bin/python3", test::serversDir() + "/http_server.py", *s_log});
    }
    // Removes the server first, then the log file it writes to.
    static void TearDownTestSuite() {
        delete s_server;
        std::filesystem::remove(*s_log);
        delete s_log;
    }
    void SetUp() override {
        TempFolderTest::SetUp();
        // Emptying the log makes each test's requestLog start blank.
        std::ofstream(*s_log, std::ios::trunc).close();
    }

    static std::string url(const std::string& path) { return s_server->url() + path; }
    static std::string requestLog() { return storage::readBytes(*s_log); }
    // What the test's folder holds, temporaries included.
    std::vector<std::string> filesHere() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
            names.push_back(e.path().filename().string());
        }
        // Sorted, so the results compare with a fixed list regardless of directory order.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& m : ui.messages) {
            out.push_back(m.text);
        }
        return out;
    }

    static inline test::ServerProcess* s_server = nullptr;
    static inline std::string* s_log = nullptr;
    platform::ScriptedUi ui;
    Transfers transfers{ui};
};

// Counts each progress change that looks like the start of a transfer (the begin speed line, value
// 0, a known maximum) and expects the maximum to equal the 300000 bytes that /size/300000 serves.
TEST_F(HttpTransfers, DownloadsTheBodyAndDrivesTheProgressState) {
    int begins = 0;
    std::int64_t seenMax = 0;
    transfers.progress().onChanged = [&] {
        if (transfers.progress().speedLine == kSpeedAtBegin &&
            transfers.progress().transferValue == 0 && transfers.progress().transferMax > 0) {
            ++begins;
            seenMax = transfers.progress().transferMax;
        }
    };
    filetodownload(transfers, url("/size/300000/a.jpg"), m_dir + "a.jpg");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(GetFileSize(m_dir + "a.jpg"), 300000);
    EXPECT_GE(begins, 1);
    EXPECT_EQ(seenMax, 300000);
    EXPECT_EQ(transfers.progress().transferValue, 0);  // the end resets the bar
    EXPECT_FALSE(transfers.downloadMode);
    EXPECT_GT(ui.processEventsCalls, 0);
}

// Each failing address must return false, show exactly one Information message starting with the
// expected text, and leave the folder empty. ClosedPort supplies a port nothing listens on.
TEST_F(HttpTransfers, FailuresAreReportedAndLeaveNoFile) {
    const test::ClosedPort closed;
    const int closedPort = closed.port();
    const struct {
        std::string address;
        std::string message;
    } cases[] = {
        {url("/status/404/a.jpg"), "Error : HTTP/1.1 404 Not Found"},
        {url("/status/410/a.jpg"), "Error : HTTP/1.1 410 Gone"},
        {url("/status/500/a.jpg"), "Error : HTTP/1.1 500 Internal Server Error"},
        {url("/loop/a.jpg"), "Error : Number of redirects hit maximum amount"},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/a.jpg",
         "Error : Couldn't connect to server"},
        {url("/cut/200000/a.jpg"), "Error : Transferred a partial file"},
        {url("/reset/4000000/a.jpg"), "Error : Failure when receiving data from the peer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ui.messages.clear();
        EXPECT_FALSE(filetodownload(transfers, c.address, m_dir + "f"));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.starts_with(c.message)) << ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].icon, platform::MessageIcon::Information);
        EXPECT_EQ(filesHere(), std::vector<std::string>{});
    }
}

// A failed download, whether refused or cut off, must leave an existing file of the same name
// untouched; a complete download replaces it and leaves no temporary file.
TEST_F(HttpTransfers, AFailedDownloadLeavesAFileOfTheSameNameAsItWas) {
    std::ofstream(m_dir + "kept.jpg") << "the earlier picture";
    for (const char* path : {"/status/404/kept.jpg", "/cut/200000/kept.jpg"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(filetodownload(transfers, url(path), m_dir + "kept.jpg"));
        EXPECT_EQ(storage::readBytes(m_dir + "kept.jpg"), "the earlier picture");
    }
    // A whole one replaces it.
    EXPECT_TRUE(filetodownload(transfers, url("/size/64/kept.jpg"), m_dir + "kept.jpg"));
    EXPECT_EQ(GetFileSize(m_dir + "kept.jpg"), 64);
    EXPECT_EQ(filesHere(), std::vector<std::string>{"kept.jpg"});
}

TEST_F(HttpTransfers, RedirectsAreFollowedAndAddressesEncodedOnce) {
    filetodownload(transfers, url("/redirect/3/r.jpg"), m_dir + "r.jpg");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(GetFileSize(m_dir + "r.jpg"), 64);

    // The literal %20 is sent as %2520 and the space as %20: the address is encoded once, percent
    // sign included.
    filetodownload(transfers, url("/echo/a%20b c.jpg"), m_dir + "echo");
    const std::string echo = storage::readBytes(m_dir + "echo");
    EXPECT_TRUE(echo.starts_with("GET /echo/a%2520b%20c.jpg HTTP/1.1")) << echo;
    // A download client sends the library's own headers, not the main client's.
    EXPECT_EQ(echo.find("Mozilla/3.0"), std::string::npos);
}

TEST_F(HttpTransfers, TheMainClientSendsItsHeadersAndTheMultipartBody) {
    std::ofstream(m_dir + "p.png") << "PNGDATA";
    std::vector<FormPart> parts(2);
    parts[0].name = "a";
    parts[0].value = "1";
    parts[1].name = "pic";
    parts[1].isFile = true;
    parts[1].filePath = m_dir + "p.png";
    parts[1].fileName = "p.png";
    parts[1].contentType = "image/png";
    // The multipart POST needs the main client's own transfer mode, which is set here directly.
    transfers.downloadMode = true;  // as for every upload: the main client's own transfer
    const std::string page = transfers.mainClient().postMultipart(url("/echo/post"), parts);
    EXPECT_TRUE(page.starts_with("POST /echo/post HTTP/1.1")) << page;
    EXPECT_NE(page.find("User-Agent: Mozilla/3.0 (compatible; mozilla)"), std::string::npos);
    EXPECT_NE(page.find(std::string("Accept: ") + kAccept), std::string::npos);
    EXPECT_NE(page.find("Content-Type: multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(page.find("name=\"pic\"; filename=\"p.png\""), std::string::npos);
    EXPECT_NE(page.find("Content-Type: image/png"), std::string::npos);
    EXPECT_NE(page.find("PNGDATA"), std::string::npos);
}

// The hook plays the person filling in the authorization window: it sets the credentials and hides
// the window, after which the download is retried once.
TEST_F(HttpTransfers, AnAuthorizationAnsweredInTheWindowIsRetriedOnce) {
    int shown = 0;
    ui.onProcessEvents = [&] {
        if (ui.isWindowVisible(Window::Authorization)) {
            ++shown;
            transfers.authorization().user = "ann";
            transfers.authorization().password = "pw";
            ui.hideWindow(Window::Authorization);
        }
    };
    filetodownload(transfers, url("/auth/ann/pw/x.jpg"), m_dir + "x.jpg");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(storage::readBytes(m_dir + "x.jpg"), "granted");

    // A wrong answer: one retry, its failure reported, no second window.
    shown = 0;
    // With a wrong password the single retry gets 401; that failure is reported, no second window
    // is shown, and no file is kept.
    ui.onProcessEvents = [&] {
        if (ui.isWindowVisible(Window::Authorization)) {
            ++shown;
            transfers.authorization().password = "wrong";
            ui.hideWindow(Window::Authorization);
        }
    };
    filetodownload(transfers, url("/auth/ann/pw/y.jpg"), m_dir + "y.jpg");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"Error : HTTP/1.1 401 Unauthorized"});
    EXPECT_FALSE(storage::fileExists(m_dir + "y.jpg"));

    // Cancel in the window skips the retry silently.
    ui.messages.clear();
    // Setting answer to 'n' is the window's cancel: no retry, no message and no file, and relayb
    // then returns an empty string.
    ui.onProcessEvents = [&] {
        if (ui.isWindowVisible(Window::Authorization)) {
            transfers.authorization().answer = 'n';
            ui.hideWindow(Window::Authorization);
        }
    };
    filetodownload(transfers, url("/auth/ann/pw/z.jpg"), m_dir + "z.jpg");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(storage::fileExists(m_dir + "z.jpg"));
    EXPECT_EQ(relayb(transfers, url("/auth/ann/pw/z.jpg")), "");
}

// Credentials in the address answer the 401 with no window; they are also copied into the
// authorization state, which a later relayb reuses.
TEST_F(HttpTransfers, CredentialsInTheAddressAnswerTheServerWithoutTheWindow) {
    transfers.authorization().answer = 'n';  // an earlier cancel does not matter
    ui.onProcessEvents = [&] { EXPECT_FALSE(ui.isWindowVisible(Window::Authorization)); };
    const std::string address =
        "http://ann:pw@127.0.0.1:" + std::to_string(s_server->port()) + "/auth/ann/pw/c.jpg";
    filetodownload(transfers, address, m_dir + "c.jpg");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(storage::readBytes(m_dir + "c.jpg"), "granted");
    EXPECT_EQ(transfers.authorization().user, "ann");
    EXPECT_EQ(transfers.authorization().password, "pw");
    // The first request went without them, the retry with them.
    const std::string log = requestLog();
    // The log records only request lines, so the unauthenticated request and the retry look the
    // same.
    EXPECT_EQ(log, "GET /auth/ann/pw/c.jpg HTTP/1.1\nGET /auth/ann/pw/c.jpg HTTP/1.1\n");
    EXPECT_EQ(relayb(transfers, url("/auth/ann/pw/c.jpg")), "granted");
}

// Cancels once 400 ms have passed and expects the download to return within 300 ms, with a
// "Connection closed" error, nothing on disk, the cancel flag reset to 'n' and the progress window
// hidden.
TEST_F(HttpTransfers, CancelCutsTheTransferAtOnce) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Clock::time_point cancelledAt{};
    ui.onProcessEvents = [&] {
        // The zero time point marks "not yet cancelled", so cancel() is called only once.
        if (cancelledAt == Clock::time_point{} &&
            Clock::now() - start > std::chrono::milliseconds(400)) {
            cancelledAt = Clock::now();
            transfers.cancel();
        }
    };
    ui.showWindow(Window::Progress);
    filetodownload(transfers, url("/slow/1000000/s.jpg"), m_dir + "s.jpg");
    const auto afterCancel = Clock::now() - cancelledAt;
    EXPECT_LT(afterCancel, std::chrono::milliseconds(300));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.starts_with("Error : Connection closed"))
        << ui.messages[0].text;
    // What came before the cancel is no picture: nothing is left of it.
    EXPECT_EQ(filesHere(), std::vector<std::string>{});
    EXPECT_EQ(transfers.progress().cancelFlag, 'n');
    EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
}

// A destination in a folder that does not exist throws IoError before any request, so the request
// log stays empty.
TEST_F(HttpTransfers, ALocalFileThatCannotBeCreatedEndsTheCaller) {
    EXPECT_THROW(filetodownload(transfers, url("/size/10/a.jpg"), m_dir + "missing/a.jpg"),
                 storage::IoError);
    EXPECT_TRUE(requestLog().empty());
}

}  // namespace
}  // namespace ambrel::transfer
