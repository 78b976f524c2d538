// Upload runs against Debian's vsftpd: a failed store leaves nothing on the server and says
// what was not sent, and runs of one data folder to one target started at once take turns.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/app/upload.h"
#include "core/storage/textfile.h"
#include "support/appfixture.h"
#include "support/processes.h"
#include "support/vsftpdserver.h"

namespace ambrel::app {
namespace {

constexpr const char* kRoot = "http://pics.example/u";

class FtpTargetTest : public test::AppFixture {
protected:
    void SetUp() override {
        if (!test::VsftpdServer::installed()) {
            GTEST_SKIP() << "vsftpd is not installed (Debian package vsftpd)";
        }
        AppFixture::SetUp();
    }
    // Makes the definition current and puts the files in the list, all selected.
    void prepare(const std::vector<std::string>& paths) {
        core().uploadSettings().fill(folder);
        core().uploadSettings().select(0);
        listSelected(paths);
    }
    std::vector<std::string> remoteFiles(const std::string& served) const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(served)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A full disk on the server: the store fails after the file was made.
TEST_F(FtpTargetTest, AFailedStoreLeavesNoFileAndNamesWhatWasNotSent) {
    for (const long limit : {0L, 3L}) {
        SCOPED_TRACE("stores cut at " + std::to_string(limit) + " bytes");
        test::VsftpdServer server({}, limit);
        server.makeFolder("pics");
        test::writeVsftpdDefinition(folder + "upfiles/site.txt", kRoot, server.port(), "pics");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            std::ofstream(root + name) << "PICTURE";
        }
        prepare({root + "a.jpg", root + "b.jpg", root + "c.jpg"});
        ui.messages.clear();
        EXPECT_FALSE(core().runCommand([&] { fxupload(core()); }));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "451 Failure writing to local file.\nFailed: " + root +
                                           "a.jpg\nNot sent:\n" + root + "b.jpg\n" + root +
                                           "c.jpg");
        EXPECT_EQ(remoteFiles(server.folder() + "pics"), std::vector<std::string>{});
        core().transfers().ftp().disconnect();
    }
}

// Five runs of one data folder upload five different a.jpg to one folder at once. Each run
// waits between its commands, so without turns every run would find a.jpg free before any
// stored it.
TEST_F(FtpTargetTest, RunsToOneTargetStartedAtOnceTakeTurns) {
    test::VsftpdServer server;
    server.makeFolder("pics");
    test::writeVsftpdDefinition(folder + "upfiles/site.txt", kRoot, server.port(), "pics");
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i) {
        std::filesystem::create_directory(root + std::to_string(i));
        std::ofstream(root + std::to_string(i) + "/a.jpg") << "PICTURE " << i;
    }
    test::runTogether(kRuns, [&](int i) {
        const std::string picture = root + std::to_string(i) + "/a.jpg";
        ui.onProcessEvents = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
        try {
            prepare({picture});
            fxupload(core());
        } catch (const std::exception& e) {
            std::ofstream(root + "error" + std::to_string(i)) << e.what();
            throw;
        }
        const std::string link = core().pictures().entries().back().path;
        std::ofstream(root + "link" + std::to_string(i)) << link;
    });
    std::set<std::string> links;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        if (storage::fileExists(root + "error" + std::to_string(i))) {
            ADD_FAILURE() << storage::readBytes(root + "error" + std::to_string(i));
            continue;
        }
        const std::string link = storage::readBytes(root + "link" + std::to_string(i));
        ASSERT_TRUE(link.starts_with(std::string(kRoot) + "/pics/")) << link;
        links.insert(link);
        const std::string served =
            server.folder() + "pics/" + link.substr(std::string(kRoot).size() + 6);
        EXPECT_EQ(storage::readBytes(served), "PICTURE " + std::to_string(i));
    }
    EXPECT_EQ(links.size(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(remoteFiles(server.folder() + "pics").size(), static_cast<std::size_t>(kRuns));
}

}  // namespace
}  // namespace ambrel::app
