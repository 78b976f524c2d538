/*
 * Tests analysing an HTML page's forms into an upload definition, and the dialog that edits such
 * definitions and saves them as upfiles/<name>.txt. MemoryPages stands in for the web, serving
 * pages from a map and failing every other address with a 404 FetchError. GetpostinfoInHTMLDoc
 * shows each form, asks "Use this form ?" through queued yes/no answers and puts the resolved
 * target followed by name=value lines into the core's link list. The dialog's analyze fills its
 * rows from the same analysis, and the window opens it for add, edit and clipboard-driven
 * creation.
 */
#include "core/app/formdatadialog.h"

#include <gtest/gtest.h>

#include <map>

#include "core/app/formanalysis.h"
#include "core/app/uploadsettingswindow.h"
#include "support/appfixture.h"

namespace ambrel::test {
namespace {

using platform::Window;
using Lines = std::vector<std::string>;
using Rows = std::vector<servers::FormRow>;

// Pages served from memory; an address not listed is a 404.
class MemoryPages final : public web::PageFetcher {
public:
    struct Page {
        std::string text;
        // When finalAddress is set, get reports it in place of the requested address, which acts
        // as a redirect.
        std::string finalAddress;  // empty: the address asked for
    };
    std::map<std::string, Page> pages;
    // Counts every call to get, including the calls that throw.
    int gets = 0;

    web::FetchedPage get(const std::string& address) override {
        ++gets;
        const auto it = pages.find(address);
        if (it == pages.end()) {
            // The analysis lets this exception pass through to its caller, as the failed-fetch
            // test expects.
            throw web::FetchError("HTTP/1.1 404 Not Found", 404);
        }
        return {it->second.text,
                it->second.finalAddress.empty() ? address : it->second.finalAddress};
    }
    void setCredentials(const std::string&, const std::string&) override {}
    // Returns an empty page so that the call still completes after the failure is recorded.
    web::FetchedPage relayb(const std::string&) override {
        ADD_FAILURE() << "the analysis makes no authorization retry";
        return {};
    }
};

// The mixed case in host and directory shows that the resolved target keeps its case.
const std::string kPage = "http://Host/Dir/Page.html";
// The name "a" appears twice in this form. The link list keeps both ("a=1", "a=3"), while the
// dialog's rows keep only the first.
const std::string kForm =
    "<FORM Action=\"Up.php\" method=\"post\"><input name=\"a\" value=\"1\">"
    "<input type=\"file\" name=\"file\"><input name=\"b\" value=\"2\">"
    "<input name=\"a\" value=\"3\"></FORM>";

class FormDataTest : public AppFixture {
protected:
    app::UploadSettingsWindow& started() {
        core().startup({});
        core().createWindows();
        // The window gets the memory fetcher, so the dialog's analyze never reaches the network.
        window = std::make_unique<app::UploadSettingsWindow>(core(), pages);
        return *window;
    }
    Lines messageTexts() const {
        Lines texts;
        for (const auto& m : ui.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }

    MemoryPages pages;
    std::unique_ptr<app::UploadSettingsWindow> window;
};

TEST_F(FormDataTest, EveryFormIsShownAndOfferedInTurnUntilOneIsTaken) {
    // The search form comes first, so the upload form is offered only after a "no".
    pages.pages[kPage] = {"<p>Search</p><form action=\"/s\"><input name=\"q\"></form>" + kForm, ""};
    struct Case {
        const char* name;
        std::deque<bool> answers;
        Lines shown;
        Lines linkList;
    };
    // The text shown for a form is the form lowercased throughout, although the target in the link
    // list keeps "Up.php".
    const std::string lowered =
        "<form action=\"up.php\" method=\"post\"><input name=\"a\" value=\"1\">"
        "<input type=\"file\" name=\"file\"><input name=\"b\" value=\"2\">"
        "<input name=\"a\" value=\"3\"></form>";
    // Each "no" moves on to the next form and a "yes" stops there. "/s" resolves against the host
    // root and "Up.php" against the page's directory, and an input with no value gives "q=".
    // Declining every form shows "no form" and leaves the link list empty.
    const Case cases[] = {
        {"the first",
         {true},
         {"<form action=\"/s\"><input name=\"q\"></form>"},
         {"http://Host/s", "q="}},
        {"the second",
         {false, true},
         {"<form action=\"/s\"><input name=\"q\"></form>", lowered},
         {"http://Host/Dir/Up.php", "a=1", "file=", "b=2", "a=3"}},
        {"none",
         {false, false},
         {"<form action=\"/s\"><input name=\"q\"></form>", lowered, "no form"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        ui.questions.clear();
        ui.yesNoAnswers = c.answers;
        // Filling the list beforehand shows that the analysis replaces it and does not append to
        // it.
        core().linkList() = {"left from before"};
        app::GetpostinfoInHTMLDoc(core(), pages, kPage);
        EXPECT_EQ(messageTexts(), c.shown);
        EXPECT_EQ(ui.questions, Lines(c.answers.size(), "Use this form ?"));
        EXPECT_EQ(core().linkList(), c.linkList);
        for (const auto& m : ui.messages) {
            EXPECT_EQ(m.icon, platform::MessageIcon::None);
        }
    }
}

TEST_F(FormDataTest, TheTargetFollowsRedirectsAndIsGuessedWhenTheFormNamesNone) {
    pages.pages["http://h/old.html"] = {"<form action=\"up.php\"></form>",
                                        "https://h2/new/page.html"};
    // The single-quoted action is not read, so the page's own address becomes the target and a
    // guessing warning is shown.
    pages.pages["http://h/q.html"] = {"<form action='up.php'><input name=\"x\"></form>", ""};
    struct Case {
        const char* address;
        Lines linkList;
        Lines messages;
    };
    const Case cases[] = {
        {"http://h/old.html", {"https://h2/new/up.php"}, {}},
        {"http://h/q.html", {"http://h/q.html", "x="}, {"Warning: guessing url !"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ui.messages.clear();
        ui.yesNoAnswers = {true};
        app::GetpostinfoInHTMLDoc(core(), pages, c.address);
        EXPECT_EQ(core().linkList(), c.linkList);
        Lines told = messageTexts();
        // Dropping the first message leaves only the warnings after it to compare.
        told.erase(told.begin());  // the form's text
        EXPECT_EQ(told, c.messages);
    }
}

TEST_F(FormDataTest, AnalyzeFillsTheRowsOnceAndTheClickedEmptyRowIsThePicture) {
    pages.pages[kPage] = {kForm, ""};
    app::UploadSettingsWindow& w = started();
    app::FormDataDialog& d = w.formAdd();
    d.values().analyzeurl = kPage;
    // The url changes only when an analysis succeeds.
    d.values().url = "kept until an analysis succeeds";
    const Rows expected{{"a", "1"}, {"file", ""}, {"b", "2"}};
    // Two rounds check that a second analysis replaces the rows instead of adding to them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ui.yesNoAnswers = {true};
        d.analyze();
        EXPECT_EQ(d.rows(), expected);
        EXPECT_EQ(d.values().url, "http://Host/Dir/Up.php");
    }
    // Only a row with an empty value can become the picture field.
    d.clickRow(0);  // a row with a value is no picture
    EXPECT_EQ(d.values().pictureField, "");
    d.clickRow(1);
    EXPECT_EQ(d.values().pictureField, "file");
    EXPECT_TRUE(d.isPictureRow(1));
    d.setName("host");
    d.values().beginpost = "src=\"";
    d.values().endpost = "\"";
    // ok saves to upfiles/<name>.txt and hides the dialog. The picture row is written as
    // <@i@>name</@i@>, and rows keep their order inside <topost>.
    ASSERT_TRUE(d.ok());
    EXPECT_FALSE(ui.isWindowVisible(Window::GetFormData));
    EXPECT_EQ(read("upfiles/host.txt"),
              "<analyzeurl>" + kPage +
                  "</analyzeurl>\r\n<url>http://Host/Dir/Up.php</url>\r\n"
                  "<burl></burl>\r\n<cuturl></cuturl>\r\n<html>\r\n<topost>\r\n<a>1</a>\r\n"
                  "<@i@>file</@i@>\r\n<b>2</b>\r\n</topost>\r\n<parse>\r\n"
                  "<beginpost>src=\"</beginpost>\r\n<endpost>\"</endpost>\r\n</parse>\r\n");
    EXPECT_TRUE(w.list().contains("host"));
    // The analysis does not touch the picture field, and no form leaves the list empty.
    ui.yesNoAnswers = {false};
    d.analyze();
    EXPECT_TRUE(d.rows().empty());
    EXPECT_EQ(d.values().url, "http://Host/Dir/Up.php");
    EXPECT_EQ(d.values().pictureField, "file");
}

// A site compares field names case by case: a field handed back as "max_file_size" is
// ignored and one as "filetoupload" holds no picture.
TEST_F(FormDataTest, AnalyzeKeepsTheCaseOfTheTargetNamesAndValues) {
    pages.pages[kPage] = {
        "<html><BODY><Form Action=\"/Cgi-Bin/Upload.PHP?Mode=Web\" Method=\"POST\">"
        "<Input Type=\"hidden\" Name=\"MAX_FILE_SIZE\" Value=\"2097152\">"
        "<input type=\"file\" name=\"fileToUpload\">"
        "<INPUT TYPE=\"SUBMIT\" NAME=\"Go\" VALUE=\"Send It\"></Form></BODY></html>",
        ""};
    app::UploadSettingsWindow& w = started();
    app::FormDataDialog& d = w.formAdd();
    d.values().analyzeurl = kPage;
    ui.yesNoAnswers = {true};
    d.analyze();
    // The query string and the original case of path and host are kept in the resolved target.
    EXPECT_EQ(d.values().url, "http://Host/Cgi-Bin/Upload.PHP?Mode=Web");
    // Hidden and submit inputs become rows too, with their Value attribute kept as it stands.
    EXPECT_EQ(d.rows(),
              (Rows{{"MAX_FILE_SIZE", "2097152"}, {"fileToUpload", ""}, {"Go", "Send It"}}));
    d.clickRow(1);
    EXPECT_EQ(d.values().pictureField, "fileToUpload");
}

TEST_F(FormDataTest, AFailedFetchEndsTheAnalysisWithTheListEmptied) {
    app::UploadSettingsWindow& w = started();
    app::FormDataDialog& d = w.formAdd();
    // The row added here shows that a failed analysis clears rows added by hand as well.
    d.addRow();
    d.values().analyzeurl = "http://h/missing.html";
    d.values().url = "http://h/up.php";
    core().linkList() = {"x", "y"};
    // The rows and the link list are emptied even though the fetch throws, while the url keeps its
    // earlier value.
    EXPECT_THROW(d.analyze(), web::FetchError);
    EXPECT_TRUE(d.rows().empty());
    EXPECT_TRUE(core().linkList().empty());
    EXPECT_EQ(d.values().url, "http://h/up.php");
}

TEST_F(FormDataTest, RowCommands) {
    app::UploadSettingsWindow& w = started();
    app::FormDataDialog& d = w.formAdd();
    int changes = 0;
    // The listener counts changes, and the test checks only that at least one fired.
    d.setChangeListener([&changes] { ++changes; });
    d.addRow();
    d.addRow();
    EXPECT_EQ(d.rows(), (Rows{{"", ""}, {"", ""}}));
    EXPECT_TRUE(d.setRowName(0, "file"));
    EXPECT_TRUE(d.setRowName(1, "a"));
    d.setRowValue(1, "1");
    // Names stay unique; the empty name of rows not named yet is no name.
    EXPECT_FALSE(d.setRowName(1, "file"));
    EXPECT_EQ(messageTexts(), Lines{app::FormDataDialog::kNameTaken});
    d.addRow();
    d.addRow();
    EXPECT_TRUE(d.setRowName(1, "a"));
    EXPECT_EQ(d.rows(), (Rows{{"file", ""}, {"a", "1"}, {"", ""}, {"", ""}}));

    // A row without a name is removed even while no picture field is chosen.
    d.removeRow(3);
    EXPECT_EQ(d.rows().size(), 3u);
    d.clickRow(0);
    EXPECT_EQ(d.values().pictureField, "file");
    // Removing the picture row first only clears the picture field, and a second removal deletes
    // the row.
    d.removeRow(0);  // only stops being the picture
    EXPECT_EQ(d.values().pictureField, "");
    EXPECT_EQ(d.rows().size(), 3u);
    d.removeRow(0);
    EXPECT_EQ(d.rows(), (Rows{{"a", "1"}, {"", ""}}));
    // Indexes out of range on either side are ignored.
    d.removeRow(7);
    d.removeRow(-1);
    EXPECT_EQ(d.rows().size(), 2u);
    EXPECT_GT(changes, 0);
}

TEST_F(FormDataTest, EditShowsTheStoredDefinitionAndSavingItUnchangedWritesTheSameFile) {
    // The empty "<></>" entry reads back as an empty row, and saving it unchanged has to write it
    // again.
    const std::string stored =
        "<analyzeurl>http://h/p.html</analyzeurl>\r\n<url>http://h/up.php</url>\r\n"
        "<burl>http://h/i/</burl>\r\n<cuturl>.th</cuturl>\r\n<html>\r\n<topost>\r\n"
        "<mode>web</mode>\r\n<@i@>pic</@i@>\r\n<go>upload</go>\r\n<></>\r\n</topost>\r\n"
        "<parse>\r\n<beginpost>src=\"</beginpost>\r\n<endpost>\"</endpost>\r\n</parse>\r\n";
    write("upfiles/site.txt", stored);
    write("upfiles/zother.txt", stored);
    app::UploadSettingsWindow& w = started();
    // Index 0 is "site", the first name in the sorted list.
    w.select(0);
    w.edit();
    app::FormDataDialog& d = w.formEdit();
    EXPECT_TRUE(ui.isWindowVisible(Window::EditFormData));
    EXPECT_EQ(d.caption(), app::FormDataDialog::kEditCaption);
    EXPECT_EQ(d.name(), "site");
    EXPECT_EQ(d.rows(), (Rows{{"mode", "web"}, {"pic", ""}, {"go", "upload"}, {"", ""}}));
    EXPECT_EQ(d.values().pictureField, "pic");
    EXPECT_EQ(d.values().analyzeurl, "http://h/p.html");
    EXPECT_EQ(d.values().burl, "http://h/i/");
    EXPECT_EQ(d.values().cuturl, ".th");
    EXPECT_EQ(d.values().beginpost, "src=\"");
    EXPECT_EQ(d.values().endpost, "\"");
    // Overwriting the file on disk shows that ok writes from the dialog's fields rather than
    // copying the file.
    write("upfiles/site.txt", "changed");
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(read("upfiles/site.txt"), stored);
    EXPECT_EQ(w.list().names(), (Lines{"site", "zother"}));

    // The caption follows the name; saving under a new name leaves the old file.
    d.setName("copy");
    // Any name other than the one being edited switches the caption to edit-as-new.
    EXPECT_EQ(d.caption(), app::FormDataDialog::kEditAsNewCaption);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(read("upfiles/copy.txt"), stored);
    EXPECT_EQ(w.list().names(), (Lines{"copy", "site", "zother"}));
    d.setName("site");
    EXPECT_EQ(d.caption(), app::FormDataDialog::kEditCaption);

    // The edit dialog may replace another definition; the add dialog may not.
    d.setName("zother");
    d.values().endpost = "<";
    ASSERT_TRUE(d.ok());
    EXPECT_NE(read("upfiles/zother.txt"), stored);
    app::FormDataDialog& add = w.formAdd();
    add.values() = d.values();
    add.setName("site");
    // Showing the window first makes the visibility check after the refused ok meaningful.
    ui.showWindow(Window::GetFormData);
    EXPECT_FALSE(add.ok());
    EXPECT_EQ(messageTexts(), Lines{"This name is already in use"});
    EXPECT_TRUE(ui.isWindowVisible(Window::GetFormData));
    EXPECT_EQ(read("upfiles/site.txt"), stored);
    // cancel hides the dialog but keeps its fields.
    add.cancel();
    EXPECT_FALSE(ui.isWindowVisible(Window::GetFormData));
    EXPECT_EQ(add.name(), "site");  // fields are kept
}

TEST_F(FormDataTest, AddHtmlUploadTakesAWebAddressFromTheClipboard) {
    app::UploadSettingsWindow& w = started();
    struct Case {
        const char* clipboard;
        const char* field;
    };
    const Case cases[] = {
        {"http://h/upload.html", "http://h/upload.html"},
        {"https://h/a.html\r\nhttp://h/b.html", "https://h/a.html"},
        {"ftp://h/x", "https://h/a.html"},
        {"HTTP://h/x", "https://h/a.html"},
        {"", "https://h/a.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        clipboard.setText(c.clipboard);
        // Hiding the dialog first proves that addHtmlUpload is what shows it.
        ui.hideWindow(Window::GetFormData);
        w.addHtmlUpload();
        EXPECT_TRUE(ui.isWindowVisible(Window::GetFormData));
        EXPECT_EQ(w.formAdd().values().analyzeurl, c.field);
    }
}

}  // namespace
}  // namespace ambrel::test
