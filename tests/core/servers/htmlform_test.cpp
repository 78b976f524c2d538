#include "core/servers/htmlform.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/storage/tagfile.h"
#include "core/storage/textfile.h"
#include "support/tempfolder.h"

namespace ambrel::servers {
namespace {

using Rows = std::vector<FormRow>;

TEST(HtmlForm, FieldListIsReadFromTheStoredElements) {
    struct Case {
        const char* name;
        std::string topost;
        Rows rows;
    };
    const Case cases[] = {
        {"picture line between two others",
         "\r\n<a>1</a>\r\n<@i@>file</@i@>\r\n<b>2</b>\r\n",
         {{"a", "1"}, {"file", ""}, {"b", "2"}}},
        {"empty name and value", "\r\n<></>\r\n<c></c>\r\n", {{"", ""}, {"c", ""}}},
        {"a value holding < is cut before it", "<a>x<y</a><b>2</b>", {{"a", "x"}, {"b", "2"}}},
        {"no closing tag ends after the row", "<a>1<b>2", {{"a", "1"}}},
        {"a value running to the end", "<a>1", {{"a", "1"}}},
        {"a name never closed", "<a", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(topostRows(c.topost), c.rows);
    }
}

TEST(HtmlForm, TheFileHoldsOneLinePerRowAndThePictureLineInPlace) {
    HtmlDefinition d{"http://h/page.html",
                     "http://h/up.php",
                     "http://h/",
                     ".th",
                     "file",
                     {{"a", "1"}, {"file", ""}, {"", ""}, {"b", "2"}},
                     "src=\"",
                     "\""};
    const std::string text = htmlDefinitionText(d);
    EXPECT_EQ(text,
              "<analyzeurl>http://h/page.html</analyzeurl>\r\n<url>http://h/up.php</url>\r\n"
              "<burl>http://h/</burl>\r\n<cuturl>.th</cuturl>\r\n<html>\r\n<topost>\r\n"
              "<a>1</a>\r\n<@i@>file</@i@>\r\n<></>\r\n<b>2</b>\r\n</topost>\r\n<parse>\r\n"
              "<beginpost>src=\"</beginpost>\r\n<endpost>\"</endpost>\r\n</parse>\r\n");
    // What the dialogs read back is what they wrote, and writing it again gives the same file.
    const HtmlDefinition back = readHtmlDefinition(ServerDefinition{text});
    EXPECT_EQ(back, d);
    EXPECT_EQ(htmlDefinitionText(back), text);
    EXPECT_TRUE((ServerDefinition{text}.isHtml()));
}

TEST(HtmlForm, AnEmptyPictureFieldNamesNoRow) {
    HtmlDefinition d;
    d.rows = {{"", ""}, {"a", ""}};
    const std::string topost = storage::getfromstrxml(htmlDefinitionText(d), "topost");
    EXPECT_EQ(topost, "\r\n<></>\r\n<a></a>\r\n");
}

class HtmlFormSaveTest : public test::TempFolderTest {};

TEST_F(HtmlFormSaveTest, SavingChecksInOrder) {
    const std::string folder = m_dir;
    std::filesystem::create_directory(folder + "upfiles");
    storage::writeFileAtomically(folder + "upfiles/taken.txt", " ");
    HtmlDefinition full;
    full.url = "http://h/up.php";
    full.rows = {{"a", "1"}};
    HtmlDefinition noUrl = full;
    noUrl.url.clear();
    HtmlDefinition noRows = full;
    noRows.rows.clear();
    struct Case {
        const char* name;
        FormDialogKind kind;
        std::string defName;
        HtmlDefinition values;
        const char* message;
    };
    const Case cases[] = {
        {"a dot before anything", FormDialogKind::Add, "a.b", HtmlDefinition{}, "No dots please"},
        {"a name in use", FormDialogKind::Add, "taken", noUrl, "This name is already in use"},
        {"editing may replace", FormDialogKind::Edit, "taken", full, ""},
        {"POST address", FormDialogKind::Edit, "", noUrl, "Enter a POST url"},
        {"no rows", FormDialogKind::Add, "new", noRows, "You need to enter post datas"},
        {"name last", FormDialogKind::Add, "", full, "Enter a name for the output"},
        {"complete", FormDialogKind::Add, "new", full, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(htmlSaveRefusal(folder, c.defName, c.values, c.kind), c.message);
    }
}

}  // namespace
}  // namespace ambrel::servers
