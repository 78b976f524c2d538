/*
 * Checks the FTP edit dialog of the upload settings window against a definition file. The TLS
 * setting read from the file is what the dialog shows, and saving writes a tls line only for
 * require and off, dropping it for try. Each case rewrites the file, reloads it into the editor
 * with edit() and saves it with ok(). A final step checks that cancel restores try in both the
 * edit and the add dialog.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/app/uploadsettingswindow.h"
#include "core/servers/definition.h"
#include "support/appfixture.h"

namespace ambrel::test {
namespace {

// Every fetch throws a FetchError with status 0, so the window gets a fetcher that can serve no
// page.
class NoPages final : public web::PageFetcher {
public:
    web::FetchedPage get(const std::string&) override { throw web::FetchError("no pages", 0); }
    void setCredentials(const std::string&, const std::string&) override {}
    web::FetchedPage relayb(const std::string&) override { throw web::FetchError("no pages", 0); }
};

// A definition with no tls line; each case appends its own line, or none, to it.
const std::string kFtpText =
    "<url>http://pics.example</url>\r\n<ftp>\r\n<passive>y</passive>\r\n<port>21</port>\r\n"
    "<host>ftp.example</host>\r\n<login>me</login>\r\n<pass></pass>\r\n<dir>up</dir>\r\n"
    "<notfound>410</notfound>\r\n<startdirr>www</startdirr>\r\n";

class FtpTlsDialogTest : public AppFixture {
protected:
    app::UploadSettingsWindow& started() {
        core().startup({});
        core().createWindows();
        window = std::make_unique<app::UploadSettingsWindow>(core(), pages);
        return *window;
    }
    NoPages pages;
    std::unique_ptr<app::UploadSettingsWindow> window;
};

// The edit dialog shows the file's TLS setting, and a save keeps it or the one chosen.
TEST_F(FtpTlsDialogTest, TheTlsSettingIsShownAndSaved) {
    struct Case {
        const char* name;
        std::string stored;  // the "tls" line of the file, if any
        std::string shown;
        std::string chosen;  // what the person picks before saving
        std::string saved;   // the "tls" line of the saved file
    };
    // Try is the default: a missing or unknown value shows as try, and try is saved as no line at
    // all, while require and off are written back.
    const Case cases[] = {
        {"a file from before the setting", "", "try", "try", ""},
        {"required", "<tls>require</tls>\r\n", "require", "require", "<tls>require</tls>\r\n"},
        {"off", "<tls>off</tls>\r\n", "off", "off", "<tls>off</tls>\r\n"},
        {"a value no version writes", "<tls>maybe</tls>\r\n", "try", "try", ""},
        {"required, then tried", "<tls>require</tls>\r\n", "require", "try", ""},
        {"tried, then off", "", "try", "off", "<tls>off</tls>\r\n"},
    };
    write("upfiles/home.txt", kFtpText);
    app::UploadSettingsWindow& w = started();
    app::FtpServerDialog& edit = w.ftpEdit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("upfiles/home.txt", kFtpText + c.stored);
        // Reloads the file just written into the edit dialog.
        w.edit();
        EXPECT_EQ(edit.values().tls, c.shown);
        edit.values().tls = c.chosen;
        ASSERT_TRUE(edit.ok());
        EXPECT_EQ(read("upfiles/home.txt"), kFtpText + c.saved);
    }
    // "Cancel" puts the default back.
    write("upfiles/home.txt", kFtpText + "<tls>off</tls>\r\n");
    w.edit();
    edit.cancel();
    EXPECT_EQ(edit.values().tls, "try");
    EXPECT_EQ(w.ftpAdd().values().tls, "try");
}

}  // namespace
}  // namespace ambrel::test
