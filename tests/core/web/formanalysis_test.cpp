#include "core/web/formanalysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/reference_form.h"

namespace ambrel::web {
namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> formsOf(std::string_view scan) {
    std::vector<std::string> forms;
    for (auto f = nextForm(scan, 0); f; f = nextForm(scan, f->end)) {
        forms.emplace_back(scan.substr(f->begin, f->end - f->begin));
    }
    return forms;
}

TEST(FormChoice, FormsAreOfferedInPageOrderUpToTheirFirstExactClosingTag) {
    struct Case {
        const char* name;
        std::string scan;
        Lines forms;
    };
    const Case cases[] = {
        {"two forms",
         "<p><form a>x</form><br><form b>y</form></p>",
         {"<form a>x</form>", "<form b>y</form>"}},
        {"blanks after the < of the closing tag count",
         "<form>a< \r\n/form>b",
         {"<form>a< \r\n/form>"}},
        {"a blank before the > does not close",
         "<form>a</form ><b></form>",
         {"<form>a</form ><b></form>"}},
        {"inner opening tags are not counted",
         "<form 1><form 2></form></form>",
         {"<form 1><form 2></form>"}},
        {"a tag that merely begins with form counts", "<formula x></form>", {"<formula x></form>"}},
        {"a blank between < and form does not open", "< form>a</form>", {}},
        {"a form never closed is no form", "<form>a</form", {}},
        {"a form never closed hides none after it", "<form>a<form>b", {}},
        {"cut right after the <", "text <", {}},
        {"cut inside the opening", "<for", {}},
        {"cut inside the closing", "<form></for", {}},
        {"no tag", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formsOf(c.scan), c.forms);
    }
}

TEST(FormChoice, TheSearchGoesOnAfterTheRefusedFormsClosingTag) {
    const std::string scan = "<form 1><form 2></form><form 3></form>";
    const auto first = nextForm(scan, 0);
    ASSERT_TRUE(first);
    const auto second = nextForm(scan, first->end);
    ASSERT_TRUE(second);
    EXPECT_EQ(scan.substr(second->begin, second->end - second->begin), "<form 3></form>");
    EXPECT_FALSE(nextForm(scan, scan.size() + 5));
}

TEST(FormTarget, OnlyADoubleQuotedActionCounts) {
    struct Case {
        const char* name;
        std::string form;
        std::optional<std::string> action;
    };
    const Case cases[] = {
        {"plain", "<form action=\"up.php\">", "up.php"},
        {"blanks around =", "<form action \r\n= \"up.php\">", "up.php"},
        {"empty", "<form action=\"\">", ""},
        {"single quotes", "<form action='up.php'>", std::nullopt},
        {"unquoted", "<form action=up.php>", std::nullopt},
        {"a later action is taken when the first fails", "<form data-action='x' action=\"up.php\">",
         "up.php"},
        {"a quote that never closes", "<form action=\"up.php>", std::nullopt},
        {"cut after =", "<form action=", std::nullopt},
        {"cut after the keyword", "action", std::nullopt},
        {"none", "<form method=\"post\">", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formAction(c.form), c.action);
        EXPECT_EQ(test::ReferenceForm(c.form).action(), c.action);
    }
}

TEST(FormTarget, TheTargetIsCompletedAgainstThePageAddress) {
    struct Case {
        const char* name;
        const char* target;
        const char* page;
        const char* address;
    };
    const Case cases[] = {
        {"absolute", "http://other/up.php", "http://h/dir/page.html", "http://other/up.php"},
        {"relative to the directory", "upload.php", "http://h/dir/page.html",
         "http://h/dir/upload.php"},
        {"host-relative", "/up.php", "http://h/dir/page.html", "http://h/up.php"},
        {"host-relative keeps https and the port", "/up.php", "https://h:8443/dir/p.html",
         "https://h:8443/up.php"},
        {"relative on https", "up.php", "https://h/dir/p.html", "https://h/dir/up.php"},
        {"an https target is absolute", "https://other/up.php", "http://h/dir/p.html",
         "https://other/up.php"},
        {"another scheme of four letters is absolute", "file:/x", "http://h/p", "file:/x"},
        {"another scheme counts as relative", "ftp://x/up", "http://h/dir/p.html",
         "http://h/dir/ftp://x/up"},
        {"scheme-relative takes the page's scheme", "//cdn.h/up.php", "https://h/dir/p.html",
         "https://cdn.h/up.php"},
        {"a bare host is its own root", "up.php", "http://h", "http://h/up.php"},
        {"empty posts to the page", "", "http://h/dir/p.html#top", "http://h/dir/p.html"},
        {"a page without scheme", "up.php", "h/dir/p.html", "http://h/dir/up.php"},
        {"credentials are not copied to the host", "/up.php", "http://u:p@h/d/p.html",
         "http://h/up.php"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(completeFormAddress(c.target, c.page), c.address);
    }
    EXPECT_EQ(guessedFormAddress("http://h/p.html"), "http://h/p.html");
    EXPECT_EQ(guessedFormAddress("HTTPS://h/p.html"), "HTTPS://h/p.html");
    EXPECT_EQ(guessedFormAddress("h/p.html"), "http://h/p.html");
}

TEST(FormFields, EachTagGivesAtMostOneLineFromItsQuotedNameAndValue) {
    struct Case {
        const char* name;
        std::string form;
        Lines lines;
    };
    const Case cases[] = {
        {"fields in order",
         "<form><input name=\"a\" value=\"1\"><input type=\"file\" name=\"file\">"
         "<input name=\"b\" value=\"2\"></form>",
         {"a=1", "file=", "b=2"}},
        {"the form's own name comes first",
         "<form name=\"up\" action=\"x\"><input name=\"a\"></form>",
         {"up=", "a="}},
        {"a first name inside another attribute gives nothing",
         "<form><input class=\"filename\" name=\"f\"><input name=\"g\"></form>",
         {"g="}},
        {"a submit button",
         "<form><input type=\"submit\" name=\"go\" value=\"upload\"></form>",
         {"go=upload"}},
        {"a value written before the name", "<form><input value=\"v\" name=\"n\"></form>", {"n=v"}},
        {"a select's option values lie beyond its tag",
         "<form><select name=\"s\"><option value=\"1\">one</option></select></form>",
         {"s="}},
        {"a single-quoted value gives nothing",
         "<form><input name=\"a\" value='1'><input name=\"b\"></form>",
         {"b="}},
        {"a single-quoted name gives nothing", "<form><input name='a' value=\"1\"></form>", {}},
        {"blanks around =", "<form><input name \n= \"a\" value\r= \"1\"></form>", {"a=1"}},
        {"empty name and value", "<form><input name=\"\" value=\"\"></form>", {"="}},
        // "name" in the text before a tag belongs to no tag; the field keeps its value.
        {"name in the text between tags",
         "<form><label>your name</label><input name=\"user\" value=\"x\"></form>",
         {"user=x"}},
        {"name in the text before a tag without fields",
         "<form>name<br><input name=\"a\" value=\"1\"></form>",
         {"a=1"}},
        {"a name whose quote never closes", "<form><input name=\"a></form>", {}},
        {"a value whose quote never closes", "<form><input name=\"a\" value=\"1></form>", {}},
        {"no tag around", "name=\"a\"", {}},
        {"cut inside a tag", "<input name=\"a\"", {}},
        {"cut after the keyword", "<x>name", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formFieldLines(c.form), c.lines);
        EXPECT_EQ(test::ReferenceForm(c.form).fields(), c.lines);
    }
}

// Field names are case-sensitive for the site that reads the post: the keywords are found in
// any case, while what comes back is the page's own text.
TEST(FormCase, KeywordsMatchInAnyCaseAndWhatIsHandedBackKeepsThePagesCase) {
    struct Case {
        const char* name;
        std::string form;
        std::optional<std::string> action;
        Lines lines;
    };
    const Case cases[] = {
        {"an upload form as sites write it",
         "<FORM ACTION=\"Upload.PHP\" METHOD=\"post\">"
         "<INPUT TYPE=\"hidden\" NAME=\"MAX_FILE_SIZE\" VALUE=\"2097152\">"
         "<input type=\"file\" name=\"fileToUpload\">"
         "<input type=\"submit\" name=\"Go\" value=\"Upload Now\"></FORM>",
         "Upload.PHP",
         {"MAX_FILE_SIZE=2097152", "fileToUpload=", "Go=Upload Now"}},
        {"keywords in mixed case",
         "<form aCtIoN=\"/Cgi/Up\"><input NaMe=\"A\" vAlUe=\"B\"></form>",
         "/Cgi/Up",
         {"A=B"}},
        {"a later ACTION is taken when the first fails",
         "<form DATA-ACTION='x' Action=\"Send.Php\"></form>",
         "Send.Php",
         {}},
        // The first "name" of the tag is still the one inside "FileName", whatever its case.
        {"a first NAME inside another attribute gives nothing",
         "<form><input CLASS=\"FileName\" Name=\"F\"><input NAME=\"G\"></form>",
         std::nullopt,
         {"G="}},
        {"a VALUE beyond the tag is not the field's",
         "<form><select NAME=\"Size\"><option VALUE=\"Big\">x</option></select></form>",
         std::nullopt,
         {"Size="}},
        {"bytes beyond ASCII are neither letters nor changed",
         "<form action=\"/\xC3\x89t\xC3\xA9\"><input name=\"\xC3\x89\" value=\"\xC9\"></form>",
         "/\xC3\x89t\xC3\xA9",
         {"\xC3\x89=\xC9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formAction(c.form), c.action);
        EXPECT_EQ(formFieldLines(c.form), c.lines);
        const test::ReferenceForm reference(c.form);
        EXPECT_EQ(reference.action(), c.action);
        EXPECT_EQ(reference.fields(), c.lines);
    }
}

}  // namespace
}  // namespace ambrel::web
