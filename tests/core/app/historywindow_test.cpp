// The "History" window's state: what it shows for a search and a target, the link forms it
// copies, opening a link and forgetting uploads.
#include "core/app/historywindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/appfixture.h"

namespace ambrel::test {
namespace {

using history::History;
using history::Record;
using linkexport::LinkForm;

Record upload(const std::string& source, const std::string& target, const std::string& time) {
    const std::string name = storage::filenamepart(source);
    Record r;
    r.source = source;
    r.sha256 = history::sha256Hex(source);
    r.size = source.size();
    r.target = target;
    r.kind = "api";
    r.remoteName = "r-" + name;
    r.link = "https://" + target + ".example.net/" + name;
    r.thumbnail = "https://" + target + ".example.net/t/" + name;
    r.time = time;
    return r;
}

std::vector<std::string> links(const std::vector<Record>& rows) {
    std::vector<std::string> found;
    for (const Record& r : rows) {
        found.push_back(r.link);
    }
    return found;
}

class HistoryWindowTest : public AppFixture {
protected:
    // Three uploads to two targets, oldest first.
    void recordThree() {
        History h(folder);
        h.record(upload("/home/me/Beach Day.jpg", "imgs", "2026-12-01T10:00:00Z"));
        h.record(upload("/home/me/cat.png", "ftp-home", "2026-12-02T10:00:00Z"));
        h.record(upload("/home/me/Dog.gif", "imgs", "2026-12-03T10:00:00Z"));
    }
};

TEST_F(HistoryWindowTest, ADataFolderThatNeverUploadedShowsNothingAndKeepsNoHistoryFile) {
    app::HistoryWindow window(core());
    window.refresh();
    window.setQuery("cat");
    EXPECT_TRUE(window.rows().empty());
    EXPECT_TRUE(window.targets().empty());
    EXPECT_FALSE(exists(History::kFileName));

    // The first upload after the window was opened shows at the next refresh.
    History(folder).record(upload("/home/me/cat.png", "imgs", ""));
    window.refresh();
    EXPECT_EQ(window.rows().size(), 1U);
}

TEST_F(HistoryWindowTest, TheSearchAndTheTargetNarrowTheRowsNewestFirst) {
    recordThree();
    app::HistoryWindow window(core());
    window.refresh();
    EXPECT_EQ(window.targets(), (std::vector<std::string>{"ftp-home", "imgs"}));
    struct Case {
        const char* name;
        const char* query;
        const char* target;
        std::vector<std::string> links;
    } const cases[] = {
        {"everything",
         "",
         "",
         {"https://imgs.example.net/Dog.gif", "https://ftp-home.example.net/cat.png",
          "https://imgs.example.net/Beach Day.jpg"}},
        {"one target",
         "",
         "imgs",
         {"https://imgs.example.net/Dog.gif", "https://imgs.example.net/Beach Day.jpg"}},
        {"a piece of the source in another case",
         "beach",
         "",
         {"https://imgs.example.net/Beach Day.jpg"}},
        {"a piece of the remote name", "r-cat", "", {"https://ftp-home.example.net/cat.png"}},
        {"search within the target",
         "example",
         "ftp-home",
         {"https://ftp-home.example.net/cat.png"}},
        {"nothing matches", "zebra", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.setSelection({0});
        window.setTarget(c.target);
        window.setQuery(c.query);
        EXPECT_EQ(links(window.rows()), c.links);
        EXPECT_TRUE(window.selection().empty());  // a row number of other rows means nothing
    }
}

TEST_F(HistoryWindowTest, CopyPutsTheSelectedLinksInTheChosenFormInTheOrderShown) {
    recordThree();
    core().generalSettings().linktemplate = "{name}: {url} ({thumb})";
    app::HistoryWindow window(core());
    window.refresh();
    window.setSelection({2, 0, 7});  // rows out of the list are left out

    struct Case {
        const char* caption;
        LinkForm form;
        std::string text;
    } const cases[] = {
        {"URL", LinkForm::Url,
         "https://imgs.example.net/Dog.gif\nhttps://imgs.example.net/Beach Day.jpg"},
        {"HTML", LinkForm::Html,
         "<img src=\"https://imgs.example.net/Dog.gif\"><br>\n"
         "<img src=\"https://imgs.example.net/Beach Day.jpg\">"},
        {"BBCode", LinkForm::BBCode,
         "[img]https://imgs.example.net/Dog.gif[/img]\n"
         "[img]https://imgs.example.net/Beach Day.jpg[/img]"},
        {"Markdown", LinkForm::Markdown,
         "![Dog](https://imgs.example.net/Dog.gif)\n"
         "![Beach Day](https://imgs.example.net/Beach%20Day.jpg)"},
        // The template's thumbnail is the one the host gave, not the link again.
        {"Template", LinkForm::Template,
         "Dog: https://imgs.example.net/Dog.gif (https://imgs.example.net/t/Dog.gif)\n"
         "Beach Day: https://imgs.example.net/Beach Day.jpg "
         "(https://imgs.example.net/t/Beach Day.jpg)"},
    };
    const auto forms = window.copyForms();
    ASSERT_EQ(forms.size(), std::size(cases));
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(forms[i].first, c.caption);
        EXPECT_EQ(forms[i].second, c.form);
        clipboard.setText("before");
        window.copy(c.form);
        EXPECT_EQ(clipboard.text(), c.text);
        EXPECT_EQ(clipboard.html(),
                  "<img src=\"https://imgs.example.net/Dog.gif\"><br>"
                  "<img src=\"https://imgs.example.net/Beach Day.jpg\">");
    }

    // Without a template set, none is offered; with nothing selected, nothing is copied.
    core().generalSettings().linktemplate.clear();
    EXPECT_EQ(window.copyForms().size(), 4U);
    window.setSelection({});
    clipboard.setText("kept");
    window.copy(LinkForm::Url);
    EXPECT_EQ(clipboard.text(), "kept");
}

TEST_F(HistoryWindowTest, OpenShowsTheFirstSelectedLinkInTheDesktopsBrowser) {
    recordThree();
    app::HistoryWindow window(core());
    window.refresh();
    window.open();
    EXPECT_TRUE(shell.started.empty());
    window.setSelection({1, 2});
    window.open();
    EXPECT_EQ(shell.startedArguments(),
              std::vector<std::string>{"https://ftp-home.example.net/cat.png"});
}

TEST_F(HistoryWindowTest, ForgetRemovesTheSelectedRecordsOnlyWhenThePersonSaysYes) {
    recordThree();
    app::HistoryWindow window(core());
    window.refresh();
    window.setSelection({0, 2});

    ui.yesNoAnswers = {false};
    EXPECT_EQ(window.forget(), 0);
    EXPECT_EQ(History(folder).list().size(), 3U);
    ASSERT_EQ(ui.questions.size(), 1U);
    EXPECT_TRUE(ui.questions[0].starts_with("Forget these 2 uploads?")) << ui.questions[0];

    ui.yesNoAnswers = {true};
    EXPECT_EQ(window.forget(), 2);
    EXPECT_EQ(links(History(folder).list()),
              std::vector<std::string>{"https://ftp-home.example.net/cat.png"});
    EXPECT_EQ(links(window.rows()), links(History(folder).list()));
    EXPECT_TRUE(window.selection().empty());
    // The target whose every upload went is no longer offered.
    EXPECT_EQ(window.targets(), std::vector<std::string>{"ftp-home"});

    // Nothing selected: nothing asked.
    EXPECT_EQ(window.forget(), 0);
    EXPECT_EQ(ui.questions.size(), 2U);
}

}  // namespace
}  // namespace ambrel::test
