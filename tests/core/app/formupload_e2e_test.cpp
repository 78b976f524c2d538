// The form dialogs against PHP's built-in server running the real upload handler: the page's
// form analysed, the definition saved, a picture uploaded through it and the "Test" button.
#include <gtest/gtest.h>

#include <fstream>

#include "core/app/formdatadialog.h"
#include "core/app/upload.h"
#include "core/app/uploadsettingswindow.h"
#include "core/storage/listfile.h"
#include "core/storage/names.h"
#include "core/web/transferpagefetcher.h"
#include "support/appfixture.h"
#include "support/formserver.h"

namespace ambrel::test {
namespace {

using Rows = std::vector<servers::FormRow>;

// One FormServer serves the whole suite: it is made before the first test and deleted after the
// last, and s_form hands it to every test through the fixture.
class FormUploadTest : public AppFixture {
protected:
    static void SetUpTestSuite() { s_form = new FormServer; }
    static void TearDownTestSuite() { delete s_form; }

    // Startup and window creation come first. The fetcher is then built on the core's transfers
    // and handed by reference to the settings window, which is why it is kept in a member.
    app::UploadSettingsWindow& started() {
        core().startup({});
        core().createWindows();
        pages = std::make_unique<web::TransferPageFetcher>(core().transfers());
        window = std::make_unique<app::UploadSettingsWindow>(core(), *pages);
        return *window;
    }
    // The add dialog filled by analysing the handler's page, its second form chosen.
    app::FormDataDialog& analysed() {
        app::FormDataDialog& d = started().formAdd();
        d.values().analyzeurl = s_form->url("/form.html");
        // Answers queued for the yes/no questions that analyze asks, taken in order; with no and
        // then yes, the second form is the one taken, as the comment above says.
        ui.yesNoAnswers = {false, true};
        d.analyze();
        return d;
    }
    // An absent list file reads as empty text, so a before-and-after comparison works even when
    // nothing was ever listed.
    std::string listFile() const {
        return exists("listing/default.fifi") ? read("listing/default.fifi") : "";
    }

    // Declared before window, so it is destroyed after the window that refers to it.
    std::unique_ptr<web::TransferPageFetcher> pages;
    std::unique_ptr<app::UploadSettingsWindow> window;
    static inline FormServer* s_form = nullptr;
};

TEST_F(FormUploadTest, AnAnalysedFormUploadsAPictureAndItsCutLinkIsListed) {
    app::FormDataDialog& d = analysed();
    EXPECT_EQ(d.values().url, s_form->url("/upload.php"));
    EXPECT_EQ(d.rows(), (Rows{{"mode", "Web"}, {"pic", ""}, {"size", ""}, {"go", "Upload"}}));
    // Row 1 is the "pic" field from the rows checked just above.
    d.clickRow(1);
    d.values().beginpost = "src=\"";
    d.values().endpost = "\"";
    // The answer holds src=".../stored/shot.jpg.th". The text between beginpost and endpost is
    // that address, and cutting ".th" leaves ".../stored/shot.jpg", which is what the list entry
    // is expected to hold.
    d.values().cuturl = ".th";
    d.setName("loopback");
    ASSERT_TRUE(d.ok());

    const auto& names = window->list().names();
    const auto it = std::find(names.begin(), names.end(), "loopback");
    ASSERT_NE(it, names.end());
    // The saved definition is found by name and its index selected, so the upload goes through it.
    window->select(static_cast<int>(it - names.begin()));
    std::ofstream(root + "shot.jpg") << "PICTURE";
    core().pictures().append({"shot", root + "shot.jpg"});
    // One listed picture, selected at index 0, is what fxupload sends.
    core().pictures().setSelection({0});
    app::fxupload(core());

    const auto entries = storage::readListFile(folder + "listing/default.fifi");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, s_form->url("/stored/shot.jpg"));
    EXPECT_EQ(storage::readBytes(s_form->stored("shot.jpg")), "PICTURE");
    // last.txt lists the fields the handler received. The other form fields must arrive with their
    // analysed values, the empty size included.
    const std::string note = storage::readBytes(s_form->stored("last.txt"));
    for (const char* field : {"field mode=Web\n", "field size=\n", "field go=Upload\n"}) {
        EXPECT_NE(note.find(field), std::string::npos) << field;
    }
}

TEST_F(FormUploadTest, TestShowsTheLinkOrTheStartOfTheAnswerAndAddsNothing) {
    app::FormDataDialog& d = analysed();
    d.clickRow(1);
    d.values().cuturl = ".th";
    struct Case {
        const char* name;
        std::string begin;
        std::string end;
        std::string told;
    };
    const Case cases[] = {
        {"good strings", "src=\"", "\"",
         std::string(app::FormDataDialog::kTestLink) + "\n\n" +
             s_form->url("/stored/myambrel-form-test.jpg")},
        {"a begin string not in the answer", "href=\"", "\"",
         std::string(app::FormDataDialog::kBeginNotFound) +
             "\n\n<html><body><p>Your picture:</p>\n<img src=\"" +
             s_form->url("/stored/myambrel-form-test.jpg.th") + "\">\n</body></html>\n"},
    };
    // Snapshot of the list file; Test must leave it as it was in every case.
    const std::string before = listFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        d.values().beginpost = c.begin;
        d.values().endpost = c.end;
        d.test();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.told);
        EXPECT_EQ(core().pictures().size(), 0);
        EXPECT_EQ(listFile(), before);
        EXPECT_FALSE(exists("temp/myambrel-form-test.jpg"));
    }
    // What was sent is a real picture.
    const std::string sent = storage::readBytes(s_form->stored("myambrel-form-test.jpg"));
    ASSERT_GT(sent.size(), 3u);
    // These three bytes open every JPEG file, so what the Test button sent is a picture file.
    EXPECT_EQ(sent.substr(0, 3), "\xFF\xD8\xFF");
}

}  // namespace
}  // namespace ambrel::test
