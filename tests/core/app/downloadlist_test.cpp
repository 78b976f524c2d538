/*
 * Tests DownloadList: taking addresses from the clipboard, downloading each line into a scratch
 * downloads folder, choosing names that clash with no file, adding whole downloads to the list
 * file, and cleaning up after errors, a cancel, a refused authorization and a folder that cannot
 * take files. SetUp makes a fresh downloads folder and points downdir at it. The HTTP server is
 * shared by the suite. Tests act in the middle of a transfer through ui.onProcessEvents, which can
 * cancel it or answer the authorization window.
 */
#include "core/app/downloadlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/storage/listfile.h"
#include "core/storage/textfile.h"
#include "core/transfer/textrules.h"
#include "support/appfixture.h"
#include "support/httpserver.h"

namespace ambrel::app {
namespace {

using platform::Window;

class DownloadListTest : public test::AppFixture {
protected:
    static void SetUpTestSuite() { s_server = new test::HttpServer; }
    static void TearDownTestSuite() { delete s_server; }
    // The base SetUp runs first so that core() exists before downdir is set.
    void SetUp() override {
        AppFixture::SetUp();
        downloads = root + "down";
        std::filesystem::create_directory(downloads);
        core().fileSettings().downdir = downloads;
    }
    static std::string url(const std::string& path) { return s_server->url(path); }
    // Paths as saved in the list file, not as shown on screen.
    std::vector<std::string> listed() {
        std::vector<std::string> paths;
        for (const auto& e : storage::readListFile(folder + "listing/default.fifi")) {
            paths.push_back(e.path);
        }
        return paths;
    }

    // Sorted so the comparisons do not depend on the order of the directory listing.
    std::vector<std::string> filesInDownloads() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(downloads)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static inline test::HttpServer* s_server = nullptr;
    std::string downloads;
};

TEST_F(DownloadListTest, OnlyWebAddressLinesOfTheClipboardAreOffered) {
    DownloadList list(core());
    clipboard.setText(
        "http://a/1.jpg\r\nftp://b/2.jpg\r\n http://c/3.jpg\nHTTP://e/5.jpg\rhttps://d/4.jpg");
    list.fxdownload();
    EXPECT_EQ(list.text(), "http://a/1.jpg\nhttps://d/4.jpg\n");
    EXPECT_TRUE(ui.isWindowVisible(Window::DownloadList));
    EXPECT_TRUE(list.addToList());
    list.cancel();
    EXPECT_FALSE(ui.isWindowVisible(Window::DownloadList));
}

TEST_F(DownloadListTest, FilesGetFreeNamesAndOnlyNonEmptyOnesAreAdded) {
    // With x.jpg and x_1.jpg taken, the next free name is x_2.jpg. The file "photo" has no
    // extension, so its free name becomes "photo_1." with a trailing dot.
    for (const char* name : {"x.jpg", "x_1.jpg", "photo"}) {
        std::ofstream(downloads + "/" + name) << "old";
    }
    DownloadList list(core());
    // Six lines: two good files, a 404, an address with no file name, a line that is no address,
    // and the 404 again.
    list.setText(url("/size/10/x.jpg") + "\n" + url("/size/5/photo") + "\n" +
                 url("/status/404/gone.jpg") + "\n" + url("/") + "\nnot an address\n" +
                 url("/status/404/gone.jpg") + "\n");
    ui.showWindow(Window::DownloadList);
    list.download();
    EXPECT_EQ(transfer::GetFileSize(downloads + "/x_2.jpg"), 10);
    EXPECT_EQ(transfer::GetFileSize(downloads + "/photo_1."), 5);
    // A failed download leaves nothing, so its name stays free.
    EXPECT_EQ(filesInDownloads(),
              (std::vector<std::string>{"photo", "photo_1.", "x.jpg", "x_1.jpg", "x_2.jpg"}));
    EXPECT_EQ(listed(),
              (std::vector<std::string>{downloads + "/x_2.jpg", downloads + "/photo_1."}));
    // Three messages; only the first two are checked by text.
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].text, "Error : HTTP/1.1 404 Not Found");
    EXPECT_EQ(ui.messages[1].text, "Error : The address names no file: " + url("/"));
    EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
    EXPECT_FALSE(ui.isWindowVisible(Window::DownloadList));
    // 5*100/6 = 83.3, truncated to 83.
    EXPECT_EQ(core().transfers().progress().overall, 83);  // entry 5 of 6 started last
}

TEST_F(DownloadListTest, CancelDuringTheSecondOfThreeStopsTheRun) {
    DownloadList list(core());
    list.setText(url("/size/100/a.jpg") + "\n" + url("/slow/1000000/b.jpg") + "\n" +
                 url("/size/100/c.jpg") + "\n");
    // The 100-byte files never pass 2000 bytes, so only the slow second file is cancelled.
    ui.onProcessEvents = [&] {
        if (ui.isWindowVisible(Window::Progress) &&
            core().transfers().progress().transferValue > 2000) {
            core().transfers().cancel();  // "C"
        }
    };
    list.download();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.starts_with("Error : Connection closed"));
    // The part of the second file that came is no picture: neither kept nor added.
    EXPECT_EQ(filesInDownloads(), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(listed(), std::vector<std::string>{downloads + "/a.jpg"});
    // The cancel ended this run and stands no longer, for later transfers.
    EXPECT_EQ(core().transfers().progress().cancelFlag, 'y');
}

TEST_F(DownloadListTest, ADownloadThatDidNotCompleteLeavesNothingAndItsNameFree) {
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"not found", "/status/404/p.jpg", "Error : HTTP/1.1 404 Not Found"},
        {"authorization not given", "/auth/ann/pw/p.jpg", ""},
        {"body cut short", "/cut/200000/p.jpg", "Error : Transferred a partial file"},
        {"cancelled", "/slow/1000000/p.jpg", "Error : Connection closed"},
    };
    // One hook serves all cases. The authorization window is answered with 'n' and hidden, and any
    // transfer past 2000 bytes is cancelled.
    ui.onProcessEvents = [&] {
        if (ui.isWindowVisible(Window::Authorization)) {
            core().transfers().authorization().answer = 'n';  // "Cancel"
            ui.hideWindow(Window::Authorization);
        }
        if (core().transfers().progress().transferValue > 2000) {
            core().transfers().cancel();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(downloads);
        std::filesystem::create_directory(downloads);
        // The list is reset to empty so listed() shows only what this case added.
        storage::writeFileAtomically(folder + "listing/default.fifi", "");
        ui.messages.clear();
        DownloadList list(core());
        list.setText(url(c.path) + "\n");
        list.download();
        // An empty expected message means the refused authorization shows nothing.
        if (c.message.empty()) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_TRUE(ui.messages[0].text.starts_with(c.message)) << ui.messages[0].text;
        }
        EXPECT_EQ(filesInDownloads(), std::vector<std::string>{});
        EXPECT_EQ(listed(), std::vector<std::string>{});
        // The next download of the address gets the address's own name.
        list.setText(url("/size/10/p.jpg") + "\n");
        list.download();
        EXPECT_EQ(filesInDownloads(), std::vector<std::string>{"p.jpg"});
        EXPECT_EQ(listed(), std::vector<std::string>{downloads + "/p.jpg"});
    }
}

TEST_F(DownloadListTest, AFileThatCannotBeCreatedEndsTheRunAndClosesTheProgressWindow) {
    // This folder is never created, so the first file cannot be made.
    core().fileSettings().downdir = root + "missing";
    DownloadList list(core());
    list.setText(url("/size/10/a.jpg") + "\n" + url("/size/10/b.jpg") + "\n");
    // runCommand returns false when the command ended in this error.
    EXPECT_TRUE(core().runCommand([&] { list.download(); }) == false);
    // One message only: the run ended at a.jpg and never reached b.jpg.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.starts_with("Cannot create file \"" + root + "missing/a.jpg"))
        << ui.messages[0].text;
    EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
}

}  // namespace
}  // namespace ambrel::app
