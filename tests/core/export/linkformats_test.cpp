#include "core/export/linkformats.h"
#include "core/app/linkcopy.h"

#include <gtest/gtest.h>

#include "core/app/linkbuilder.h"
#include "core/export/linkbuilder.h"
#include "support/appfixture.h"

namespace ambrel::test {
namespace {

using app::LinkBuilder;
using platform::Window;

class LinkFormatsTest : public AppFixture {
protected:
    void show(std::vector<list::Entry> entries, const std::vector<int>& selected) {
        core().pictures().assign(std::move(entries));
        core().pictures().setSelection(selected);
    }
    const std::vector<list::Entry> three = {
        {"one", "http://h/1.jpg"}, {"two", "/p/say \"cheese\" & 2.jpg"}, {"three", "c:\\p\\3.jpg"}};
};

TEST_F(LinkFormatsTest, FormsListTheSelectionLastFirst) {
    LinkBuilder builder(core());
    struct Case {
        const char* name;
        void (*run)(app::Tmyambrel&, LinkBuilder&);
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"url", [](app::Tmyambrel& a, LinkBuilder&) { app::copyurllinks(a); },
         "c:\\p\\3.jpg\n/p/say \"cheese\" & 2.jpg\nhttp://h/1.jpg"},
        {"html", [](app::Tmyambrel& a, LinkBuilder&) { app::copyhtmllinks(a); },
         "<img src=\"c:\\p\\3.jpg\"><br>\n<img src=\"/p/say \"cheese\" & 2.jpg\"><br>\n"
         "<img src=\"http://h/1.jpg\">"},
        {"bbcode", [](app::Tmyambrel& a, LinkBuilder& b) { app::bbcdecop(a, b); },
         "[img]c:\\p\\3.jpg[/img]\n[img]/p/say \"cheese\" & 2.jpg[/img]\n"
         "[img]http://h/1.jpg[/img]"},
    };
    show(three, {0, 1, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.setText("before");
        c.run(core(), builder);
        EXPECT_EQ(clipboard.text(), c.expected);
    }
    EXPECT_FALSE(ui.isWindowVisible(Window::LinkBuilder));
}

TEST_F(LinkFormatsTest, EmptySelectionEmptiesTheClipboardExceptForBBCode) {
    LinkBuilder builder(core());
    show(three, {});
    clipboard.setText("before");
    app::bbcdecop(core(), builder);
    EXPECT_EQ(clipboard.text(), "before");
    EXPECT_FALSE(ui.isWindowVisible(Window::LinkBuilder));
    app::copyhtmllinks(core());
    EXPECT_EQ(clipboard.text(), "");
}

TEST_F(LinkFormatsTest, OneSelectedEntryOpensTheLinkBuilderForBBCode) {
    LinkBuilder builder(core());
    show(three, {1});
    clipboard.setText("before");
    app::bbcdecop(core(), builder);
    EXPECT_EQ(clipboard.text(), "before");
    EXPECT_TRUE(ui.isWindowVisible(Window::LinkBuilder));
    EXPECT_EQ(builder.thumbnail(), three[1].path);
    app::copyurllinks(core());
    EXPECT_EQ(clipboard.text(), three[1].path);
}

TEST_F(LinkFormatsTest, AnEmptyFirstPathStartsNoSeparator) {
    show({{"one", "http://h/1.jpg"}, {"two", "http://h/2.jpg"}, {"empty", ""}}, {0, 1, 2});
    app::copyurllinks(core());
    EXPECT_EQ(clipboard.text(), "http://h/2.jpg\nhttp://h/1.jpg");
}

TEST(LinkPieces, HostileNamesAndPathsStayInsideTheirForm) {
    using linkexport::LinkForm;
    struct Case {
        const char* what;
        LinkForm form;
        list::Entry entry;
        std::string expected;
    };
    const std::string tmpl = "<a href=\"{url}\">{name}</a> {filename} {thumb} {other} {url";
    const std::vector<Case> cases = {
        {"url keeps the path", LinkForm::Url, {"n", "/p/a b\"(1).jpg"}, "/p/a b\"(1).jpg"},
        {"html keeps quotes", LinkForm::Html, {"n", "/p/\"q\".jpg"}, "<img src=\"/p/\"q\".jpg\">"},
        {"bbcode", LinkForm::BBCode, {"n", "http://h/[x].jpg"}, "[img]http://h/[x].jpg[/img]"},
        {"markdown plain",
         LinkForm::Markdown,
         {"cat", "http://h/cat.jpg"},
         "![cat](http://h/cat.jpg)"},
        {"markdown brackets in name",
         LinkForm::Markdown,
         {"a]b[c", "http://h/1.jpg"},
         "![a\\]b\\[c](http://h/1.jpg)"},
        {"markdown markup in name",
         LinkForm::Markdown,
         {"*x*_y_`z`<b>&amp;\\", "http://h/1.jpg"},
         "![\\*x\\*\\_y\\_\\`z\\`\\<b\\>\\&amp;\\\\](http://h/1.jpg)"},
        {"markdown line break in name",
         LinkForm::Markdown,
         {"a\nb", "http://h/1.jpg"},
         "![a b](http://h/1.jpg)"},
        {"markdown parens in url",
         LinkForm::Markdown,
         {"p", "http://h/a_(1).jpg"},
         "![p](http://h/a_\\(1\\).jpg)"},
        {"markdown space and tab in url",
         LinkForm::Markdown,
         {"p", "/home/u/my pic\t.jpg"},
         "![p](/home/u/my%20pic%09.jpg)"},
        {"markdown angle brackets and backslash",
         LinkForm::Markdown,
         {"p", "c:\\p\\<x>.jpg"},
         "![p](c:\\\\p\\\\\\<x\\>.jpg)"},
        {"markdown url with a closing title",
         LinkForm::Markdown,
         {"p", "http://h/x.jpg \"t\")"},
         "![p](http://h/x.jpg%20\"t\"\\))"},
        {"template",
         LinkForm::Template,
         {"N", "http://h/d/pic.png?s=1"},
         "<a href=\"http://h/d/pic.png?s=1\">N</a> pic.png?s=1 http://h/d/pic.png?s=1 {other} "
         "{url"},
        {"template values are not expanded again",
         LinkForm::Template,
         {"{url}", "/p/{name}.jpg"},
         "<a href=\"/p/{name}.jpg\">{url}</a> {name}.jpg /p/{name}.jpg {other} {url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linkexport::linkPiece(c.form, c.entry, tmpl), c.expected);
    }
}

TEST(LinkPieces, ThumbnailLinkInMarkdown) {
    struct Case {
        const char* what;
        std::string link;
        std::string thumbnail;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"both", "http://h/big/cat.jpg", "http://h/small/cat.th.jpg",
         "[![cat](http://h/small/cat.th.jpg)](http://h/big/cat.jpg)"},
        {"thumbnail only", "", "http://h/a (1).png", "![a (1)](http://h/a%20\\(1\\).png)"},
        {"hostile link", "http://h/x)](javascript:1", "http://h/t.jpg",
         "[![1](http://h/t.jpg)](http://h/x\\)]\\(javascript:1)"},
        {"brackets in the file name", "http://h/a]b[.jpg", "http://h/t.jpg",
         "[![a\\]b\\[](http://h/t.jpg)](http://h/a]b[.jpg)"},
        {"both empty", "", "", "[![]()]()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linkexport::markdownThumbnailLink(c.link, c.thumbnail), c.expected);
    }
}

TEST_F(LinkFormatsTest, CopiesOfferTheHtmlOfTheSelectionBesideTheText) {
    LinkBuilder builder(core());
    show(three, {0, 1, 2});
    const std::string html =
        "<img src=\"c:\\p\\3.jpg\"><br><img src=\"/p/say &quot;cheese&quot; &amp; 2.jpg\"><br>"
        "<img src=\"http://h/1.jpg\">";
    struct Case {
        const char* name;
        void (*run)(app::Tmyambrel&, LinkBuilder&);
        std::string text;
    };
    core().generalSettings().linktemplate = "{name}={url}";
    const std::vector<Case> cases = {
        {"url", [](app::Tmyambrel& a, LinkBuilder&) { app::copyurllinks(a); },
         "c:\\p\\3.jpg\n/p/say \"cheese\" & 2.jpg\nhttp://h/1.jpg"},
        {"bbcode", [](app::Tmyambrel& a, LinkBuilder& b) { app::bbcdecop(a, b); },
         "[img]c:\\p\\3.jpg[/img]\n[img]/p/say \"cheese\" & 2.jpg[/img]\n"
         "[img]http://h/1.jpg[/img]"},
        {"markdown", [](app::Tmyambrel& a, LinkBuilder&) { app::copymarkdownlinks(a); },
         "![three](c:\\\\p\\\\3.jpg)\n![two](/p/say%20\"cheese\"%20&%202.jpg)\n"
         "![one](http://h/1.jpg)"},
        {"template", [](app::Tmyambrel& a, LinkBuilder&) { app::copytemplatelinks(a); },
         "three=c:\\p\\3.jpg\ntwo=/p/say \"cheese\" & 2.jpg\none=http://h/1.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.setText("before");
        c.run(core(), builder);
        EXPECT_EQ(clipboard.text(), c.text);
        EXPECT_EQ(clipboard.html(), html);
    }
    // Nothing selected: no rich flavour is left over from the copy before.
    show(three, {});
    app::copymarkdownlinks(core());
    EXPECT_EQ(clipboard.text(), "");
    EXPECT_EQ(clipboard.html(), "");
}

TEST_F(LinkFormatsTest, AnEmptyTemplateCopiesNothing) {
    show(three, {0});
    clipboard.setText("before");
    app::copytemplatelinks(core());
    EXPECT_EQ(clipboard.text(), "before");
}

TEST_F(LinkFormatsTest, LinkBuilderCopiesMarkdownAndRichHtml) {
    LinkBuilder builder(core());
    builder.setThumbnail("http://h/t.jpg?a=1&b=\"2\"");
    builder.setLink("http://h/full.jpg");
    builder.copyMarkdown();
    EXPECT_EQ(clipboard.text(), "[![full](http://h/t.jpg?a=1&b=\"2\")](http://h/full.jpg)");
    builder.copyForHtml();
    EXPECT_EQ(clipboard.text(),
              "<a href=\"http://h/full.jpg\"><img src=\"http://h/t.jpg?a=1&b=\"2\"\"></img></a>");
    EXPECT_EQ(clipboard.html(),
              "<a href=\"http://h/full.jpg\"><img "
              "src=\"http://h/t.jpg?a=1&amp;b=&quot;2&quot;\"></img></a>");
}

}  // namespace
}  // namespace ambrel::test
