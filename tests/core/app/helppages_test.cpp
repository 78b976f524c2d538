#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "core/app/avitogif.h"
#include "core/app/browsercommands.h"
#include "core/app/generalsettings.h"
#include "core/app/grab.h"
#include "core/app/historywindow.h"
#include "core/app/pictures.h"
#include "core/app/pictureselector.h"
#include "core/app/uploadsettingswindow.h"
#include "core/platform/helppages.h"
#include "core/platform/pictureclipboard.h"
#include "core/storage/text.h"
#include "core/storage/textfile.h"
#include "support/appfixture.h"

namespace ambrel::test {
namespace {

// No page is fetched by a help button.
class NoPages final : public web::PageFetcher {
public:
    web::FetchedPage get(const std::string& address) override { throw web::FetchError(address, 0); }
    void setCredentials(const std::string&, const std::string&) override {}
    web::FetchedPage relayb(const std::string& address) override {
        throw web::FetchError(address, 0);
    }
};

// The local path a "file://" address names, its "%XX" decoded; "" for any other address.
std::string pathOf(const std::string& address) {
    if (!address.starts_with("file:///")) {
        return {};
    }
    std::string path;
    for (std::size_t i = 7; i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size()) {
            path += static_cast<char>(storage::hexDigitValue(address[i + 1]) * 16 +
                                      storage::hexDigitValue(address[i + 2]));
            i += 2;
        } else {
            path += address[i];
        }
    }
    return path;
}

std::string titleOf(const std::string& page) {
    std::smatch m;
    return std::regex_search(page, m, std::regex("<title>([^<]*)</title>")) ? m[1].str()
                                                                            : std::string();
}

class HelpPagesTest : public AppFixture {};

// Each help button opens, in the desktop's web browser, a page installed with the program
// (found beside the running program, as in the build) that is about its own window.
TEST_F(HelpPagesTest, EachHelpButtonOpensTheShippedPageAboutItsWindow) {
    NoPages pages;
    platform::MemoryPictureClipboard pictureClipboard;
    app::PictureTools tools;
    struct Case {
        const char* button;
        std::function<void()> click;
        const char* title;
    } cases[] = {
        {"main window ?", [&] { app::BrowserCommands(core()).help(); }, "The main window"},
        {"main window website", [&] { app::BrowserCommands(core()).openMakersSite(); }, "Contents"},
        {"Add links from an address", [&] { app::Grab(core(), pages).help(); },
         "Add links from an address"},
        {"Picture selector", [&] { app::PictureSelector(core(), tools, pictureClipboard).help(); },
         "Picture selector"},
        {"Avi to gif", [&] { app::AviToGif(core()).help(); }, "Avi to gif"},
        {"Resize to jpg", [&] { app::resizeToJpgHelp(core()); }, "Resize to jpg"},
        {"General settings", [&] { app::showHelp(core()); }, "General settings"},
        {"History", [&] { app::HistoryWindow(core()).help(); }, "Upload history"},
        {"Add SFTP server", [&] { app::UploadSettingsWindow(core(), pages).sftp().help(); },
         "Add SFTP server"},
        {"Add S3 bucket", [&] { app::UploadSettingsWindow(core(), pages).s3().help(); },
         "Add S3 bucket"},
    };
    const std::string help = platform::helpFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        shell.started.clear();
        c.click();
        ASSERT_EQ(shell.startedArguments().size(), 1U);
        const std::string path = pathOf(shell.startedArguments().front());
        ASSERT_FALSE(path.empty()) << shell.startedArguments().front();
        EXPECT_TRUE(path.starts_with(help)) << path;
        ASSERT_TRUE(storage::fileExists(path)) << path;
        EXPECT_EQ(titleOf(storage::readBytes(path)), std::string("My Ambrel help: ") + c.title);
    }
}

// The pages link to each other by relative names; each link lands on a page that is there.
TEST_F(HelpPagesTest, EveryLinkBetweenTheHelpPagesLandsOnAShippedPage) {
    const std::string help = platform::helpFolder();
    std::set<std::string> linked;
    for (const auto& entry : std::filesystem::directory_iterator(help)) {
        const std::string page = storage::readBytes(entry.path().string());
        const std::regex href("href=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), href);
             it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1].str();
            SCOPED_TRACE(entry.path().filename().string() + " -> " + target);
            EXPECT_EQ(target.find(':'), std::string::npos);
            EXPECT_TRUE(storage::fileExists(help + target));
            if (target.ends_with(".html")) {
                linked.insert(target);
            }
        }
    }
    EXPECT_EQ(linked.size(), 10U);
}

// Installed programs live in <prefix>/bin and their pages in <prefix>/share.
TEST(HelpFolderTest, IsTheSharedFolderBesideTheProgramsFolder) {
    EXPECT_EQ(platform::helpFolderBeside("/usr/bin"), "/usr/share/myambrel/help/");
    EXPECT_EQ(platform::helpFolderBeside("/home/u/.local/bin"),
              "/home/u/.local/share/myambrel/help/");
}

}  // namespace
}  // namespace ambrel::test
