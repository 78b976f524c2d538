// Which remote names an FTP upload takes as free, against the servers people run: a name is
// free only when the server says it has no such file (or only an empty one); a refused SIZE
// sends the run to the folder's listing, read once per run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/scripted_ui.h"
#include "core/storage/textfile.h"
#include "core/transfer/transfers.h"
#include "core/transfer/upload.h"
#include "support/ftpserver.h"
#include "support/tempfolder.h"
#include "support/vsftpdserver.h"

namespace ambrel::transfer {
namespace {

constexpr const char* kRoot = "http://pics.example/u";

class FreeNames : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        definition = m_dir + "ftp.txt";
        std::ofstream(m_dir + "a.jpg") << "JPEGDATA";
    }
    void TearDown() override {
        ftpdisconnect(transfers);
        TempFolderTest::TearDown();
    }

    // Two runs against a folder that holds "old" under a.jpg: each upload of a.jpg takes the
    // next numbered name, the old picture stays, and each run lists the folder listings
    // times (counted by nameLists).
    void uploadTwoRuns(const std::string& served, int listings,
                       const std::function<int()>& nameLists) {
        std::ofstream(served + "a.jpg") << "old";
        int name = 0;
        for (int runs = 1; runs <= 2; ++runs) {
            SCOPED_TRACE("run " + std::to_string(runs));
            const FtpRun run(transfers);
            const std::string dir = ftpprepare(transfers, definition);
            for (int i = 0; i < 2; ++i) {
                const std::string next = "a_" + std::to_string(++name) + ".jpg";
                EXPECT_EQ(ftpuploadfile(transfers, definition, m_dir + "a.jpg", "/x/a.jpg", dir),
                          std::string(kRoot) + "/pics/" + next);
                EXPECT_EQ(storage::readBytes(served + next), "JPEGDATA");
            }
            EXPECT_EQ(nameLists(), listings * runs);
            ftpdisconnect(transfers);
        }
        EXPECT_EQ(storage::readBytes(served + "a.jpg"), "old");
    }

    platform::ScriptedUi ui;
    Transfers transfers{ui};
    std::string definition;
};

TEST_F(FreeNames, OnVsftpd) {
    if (!test::VsftpdServer::installed()) {
        GTEST_SKIP() << "vsftpd is not installed (Debian package vsftpd)";
    }
    const struct {
        const char* name;
        std::vector<std::string> config;
        int listings;  // per run
    } cases[] = {
        // "550 Could not get file size." for a name not there: free, no listing needed.
        {"SIZE answered", {}, 0},
        // "550 Permission denied." for every name.
        {"SIZE denied", {"cmds_denied=SIZE"}, 1},
        // An allow-list without SIZE gives the same refusal.
        {"SIZE not allowed",
         {"cmds_allowed=USER,PASS,SYST,FEAT,PWD,CWD,TYPE,PASV,EPSV,PORT,EPRT,NLST,LIST,STOR,"
          "MKD,DELE,QUIT"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::VsftpdServer server(c.config);
        server.makeFolder("pics");
        test::writeVsftpdDefinition(definition, kRoot, server.port(), "pics");
        uploadTwoRuns(server.folder() + "pics/", c.listings,
                      [&server] { return server.count("NLST"); });
    }
}

TEST_F(FreeNames, OnPyftpdlib) {
    const struct {
        const char* name;
        const char* sizeReply;  // nullptr: the server's own
        int listings;           // per run
    } cases[] = {
        {"SIZE answered", nullptr, 0},
        {"SIZE denied", "550 Permission denied.", 1},
        {"SIZE unknown", "500 Unknown command.", 1},
        {"SIZE not implemented", "502 Command not implemented.", 1},
        {"a size in words", "213 unknown", 1},
    };
    test::FtpServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        if (c.sizeReply != nullptr) {
            server.answer("SIZE", c.sizeReply);
        }
        std::filesystem::create_directory(server.root() + "pics");
        test::writeFtpDefinition(definition, kRoot, server.port(), test::FtpServer::kPassword,
                                 "pics", "");
        uploadTwoRuns(server.root() + "pics/", c.listings,
                      [&server] { return server.count("NLST"); });
    }
}

// A refused SIZE and a refused listing leave the name undecided: nothing is stored.
TEST_F(FreeNames, NothingIsStoredWhenNeitherSizeNorTheListingTells) {
    test::FtpServer server;
    std::filesystem::create_directory(server.root() + "pics");
    test::writeFtpDefinition(definition, kRoot, server.port(), test::FtpServer::kPassword, "pics",
                             "");
    server.answer("SIZE", "550 Permission denied.");
    server.answer("NLST", "550 Permission denied.");
    const FtpRun run(transfers);
    const std::string dir = ftpprepare(transfers, definition);
    try {
        ftpuploadfile(transfers, definition, m_dir + "a.jpg", "/x/a.jpg", dir);
        ADD_FAILURE() << "stored";
    } catch (const FtpError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot tell whether a name is free on the server: SIZE was answered \"550 "
                  "Permission denied.\" and the listing failed: 550 Permission denied.");
    }
    EXPECT_EQ(server.count("STOR"), 0);
}

// A store whose connection breaks leaves an empty file: the run logs in again to delete it,
// unless the person ended the session.
TEST_F(FreeNames, AStoreCutOffLeavesNoEmptyFile) {
    test::FtpServer server;
    std::filesystem::create_directory(server.root() + "pics");
    test::writeFtpDefinition(definition, kRoot, server.port(), test::FtpServer::kPassword, "pics",
                             "");
    server.answer("STOR a.jpg", "!drop");
    const FtpRun run(transfers);
    const std::string dir = ftpprepare(transfers, definition);
    EXPECT_THROW(ftpuploadfile(transfers, definition, m_dir + "a.jpg", "/x/a.jpg", dir), FtpError);
    EXPECT_FALSE(std::filesystem::exists(server.root() + "pics/a.jpg"));
    EXPECT_EQ(server.count("LOGIN"), 2);
    EXPECT_EQ(server.count("DELE a.jpg"), 1);
}

}  // namespace
}  // namespace ambrel::transfer
