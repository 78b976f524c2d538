#include "core/transfer/responsetemplate.h"

#include <gtest/gtest.h>

#include <string>

#include "support/rowname.h"

namespace ambrel::transfer {
namespace {

// An answer of an image host, as JSON with escaped slashes, and the same facts as XML.
const std::string jsonBody =
    R"({"success":true,"status":200,"data":{"id":"abc","link":"https:\/\/i.host\/abc.png",)"
    R"("files":[{"url":"https:\/\/i.host\/a.png","thumb":{"url":"https:\/\/i.host\/t\/a.png"}},)"
    R"({"url":"https:\/\/i.host\/b.png"}],"size":1234,"deletehash":"k\u00e9y","none":null,)"
    R"("empty":"","a.b":{"c]":"dotted"},"tags":["x","y"]}})";
const std::string xmlBody =
    "<?xml version=\"1.0\"?><upload><files><file id=\"1\"><url>https://x.host/1.png</url>"
    "</file><file id=\"2\"><url>https://x.host/2.png</url></file></files>"
    "<links delete=\"https://x.host/del?k=9&amp;a=1\"/></upload>";

ApiAnswer answer(const std::string& body) {
    return ApiAnswer{body,
                     {{"Content-Type", "application/json"},
                      {"Location", "https://h/loc"},
                      {"location", "https://h/second"}},
                     "shot 1.png",
                     "https://api.host/upload"};
}

struct Row {
    std::string name;
    std::string body;
    std::string text;
    std::string expected;
};

class TemplateValue : public ::testing::TestWithParam<Row> {};

TEST_P(TemplateValue, FillsTheTemplate) {
    const Row& row = GetParam();
    EXPECT_EQ(evaluateTemplate(row.text, answer(row.body)), row.expected) << row.text;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TemplateValue,
    ::testing::Values(
        Row{"LiteralOnly", jsonBody, "https://fixed/x.png", "https://fixed/x.png"},
        Row{"Empty", jsonBody, "", ""},
        Row{"NestedNameWithEscapedSlashes", jsonBody, "{json:data.link}", "https://i.host/abc.png"},
        Row{"DollarPrefix", jsonBody, "{json:$.data.link}", "https://i.host/abc.png"},
        Row{"DollarBracketPrefix", jsonBody, "{json:$['data'].id}", "abc"},
        Row{"ArrayIndexThenNames", jsonBody, "{json:data.files[0].thumb.url}",
            "https://i.host/t/a.png"},
        Row{"SecondArrayItem", jsonBody, "{json:data.files[1].url}", "https://i.host/b.png"},
        Row{"ArrayOfTexts", jsonBody, "{json:data.tags[1]}", "y"},
        Row{"UnicodeEscape", jsonBody, "{json:data.deletehash}", "k\xC3\xA9y"},
        Row{"NumberAsJson", jsonBody, "{json:status}", "200"},
        Row{"BooleanAsJson", jsonBody, "{json:success}", "true"},
        Row{"ArrayAsCompactJson", jsonBody, "{json:data.tags}", R"(["x","y"])"},
        Row{"QuotedNameWithDotAndBracket", jsonBody, R"({json:data['a.b']["c]"]})", "dotted"},
        Row{"EmptyTextIsAValue", jsonBody, "[{json:data.empty}]", "[]"},
        Row{"SeveralPlaceholdersAndLiterals", jsonBody,
            "{json:data.link}?id={json:data.id}&n={filename}#{json:data.files[1].url}",
            "https://i.host/abc.png?id=abc&n=shot 1.png#https://i.host/b.png"},
        Row{"WholeBody", "plain link https://p/1", "{response}", "plain link https://p/1"},
        Row{"ResponseUrl", "", "{responseurl}", "https://api.host/upload"},
        Row{"NameCaseIgnored", "x", "{Response}", "x"},
        Row{"HeaderAnyCaseFirstWins", "", "{header:LOCATION}", "https://h/loc"},
        Row{"HeaderInText", "", "<{header:content-type}>", "<application/json>"},
        Row{"XmlElementText", xmlBody, "{xml:/upload/files/file[2]/url}", "https://x.host/2.png"},
        Row{"XmlFirstInDocumentOrder", xmlBody, "{xml://url}", "https://x.host/1.png"},
        Row{"XmlAttributeEntitiesUndone", xmlBody, "{xml:/upload/links/@delete}",
            "https://x.host/del?k=9&a=1"},
        Row{"XmlPredicateOnAttribute", xmlBody, "{xml://file[@id='2']/url}",
            "https://x.host/2.png"},
        Row{"XmlNumberResult", xmlBody, "{xml:count(//file)}", "2"},
        Row{"RegexWholeMatchByDefault", "see https://r.host/x9.png now", "{regex:https://\\S+}",
            "https://r.host/x9.png"},
        Row{"RegexNumberedGroup", "id=42;key=k1", "{regex:key=(\\w+)|1}", "k1"},
        Row{"RegexSecondGroup", "id=42;key=k1", "{regex:id=(\\d+);key=(\\w+)|2}", "k1"},
        Row{"RegexNamedGroup", "id=42;key=k1", "{regex:id=(?<id>\\d+);key=(?<key>\\w+)|key}", "k1"},
        Row{"RegexNamedAfterNonCapturing", "ab-cd", "{regex:(?:a)(b)-(?<x>c)d|x}", "c"},
        Row{"RegexNamedBackReference", "xx-yy-yy", "{regex:(?<w>\\w\\w)-\\k<w>|w}", "yy"},
        Row{"RegexBracesPairUp", "code 12345 end", "{regex:\\d{3}|0}", "123"},
        Row{"RegexLazyRepetition", "<a><b>", "{regex:<(.+?)>|1}", "a"},
        Row{"RegexLazyCount", "aaaa", "{regex:a{2,}?}", "aa"},
        Row{"RegexCharactersInClassRepeatFreely", "+*?", "{regex:[+*?]+}", "+*?"},
        Row{"RegexCountsWithinBounds", "ab-12345678", "{regex:(\\w{1,2}-)(\\d{2,}){1}|2}",
            "12345678"},
        Row{"RegexEscapedBarIsAlternation", "is dog", "{regex:(cat\\|dog)|1}", "dog"},
        Row{"RegexEscapedBarInClassIsLiteral", "a|b", "{regex:a[\\|](b)|1}", "b"},
        Row{"RegexParenInClassIsNoGroup", "a(b", "{regex:[(](?<n>b)|n}", "b"},
        Row{"EscapedBraces", jsonBody, "\\{json:data.id\\} = {json:data.id}",
            "{json:data.id} = abc"},
        Row{"EscapedBackslash", "", "a\\\\b", "a\\b"},
        Row{"OtherBackslashKept", "", "C:\\pics\\n", "C:\\pics\\n"},
        Row{"EscapeInsideJsonPath", R"({"a|b":"bar"})", "{json:['a\\|b']}", "bar"},
        Row{"JsonTextIsLiteral", "", R"({"a": 1} { x })", R"({"a": 1} { x })"},
        Row{"StrayClosingBrace", "", "a}b", "a}b"}),
    test::RowName{});

struct Failure {
    std::string name;
    std::string body;
    std::string text;
    std::string says;  // a part of the message
};

class TemplateFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(TemplateFailure, SaysWhichPlaceholderFailed) {
    const Failure& row = GetParam();
    try {
        const std::string value = evaluateTemplate(row.text, answer(row.body));
        ADD_FAILURE() << row.text << " gave \"" << value << "\"";
    } catch (const TemplateError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(row.says), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TemplateFailure,
    ::testing::Values(
        Failure{"MissingName", jsonBody, "x {json:data.nolink} y", "{json:data.nolink}: "},
        Failure{"IndexPastEnd", jsonBody, "{json:data.files[2].url}", "{json:data.files[2].url}"},
        Failure{"IndexOnObject", jsonBody, "{json:data[0]}", "nothing at this path"},
        Failure{"NameOnArray", jsonBody, "{json:data.files.url}", "nothing at this path"},
        Failure{"NameOnText", jsonBody, "{json:data.link.x}", "nothing at this path"},
        Failure{"NullValue", jsonBody, "{json:data.none}", "null"},
        Failure{"EmptyStep", jsonBody, "{json:data..link}", "malformed"},
        Failure{"BadIndex", jsonBody, "{json:data.files[x]}", "malformed"},
        Failure{"UnclosedIndex", jsonBody, "{json:data.files[0}", "malformed"},
        Failure{"BrokenJson", R"({"data":{"link":"x")", "{json:data.link}", "not JSON"},
        Failure{"HtmlInsteadOfJson", "<html>502</html>", "{json:data.link}", "not JSON"},
        Failure{"SecondPlaceholderFails", jsonBody, "{json:data.link}{json:data.gone}",
                "{json:data.gone}"},
        Failure{"MissingHeader", "", "{header:X-Delete}", "X-Delete"},
        Failure{"BrokenXml", "<a><b></a>", "{xml:/a/b}", "not XML"},
        Failure{"TextInsteadOfXml", "just text", "{xml:/a}", "not XML"},
        Failure{"EmptyNodeSet", xmlBody, "{xml:/upload/nothing}", "nothing at this path"},
        Failure{"BrokenXPath", xmlBody, "{xml:/upload/[}", "XPath is broken"},
        Failure{"NoMatch", "abc", "{regex:\\d+}", "finds nothing"},
        Failure{"BrokenPattern", "abc", "{regex:(a}", "pattern is broken"},
        Failure{"GroupPastCount", "abc", "{regex:(a)|2}", "no group 2"},
        Failure{"UnknownGroupName", "abc", "{regex:(?<x>a)|y}", "no group \"y\""},
        Failure{"UnmatchedOptionalGroup", "ac", "{regex:a(b)?c|1}", "took no part"},
        Failure{"UnknownBackReference", "aa", "{regex:(?<x>a)\\k<y>}", "does not define"},
        Failure{"CountBeyondLong", "1", "{regex:1{4444444444444444444,}}", "too large"},
        Failure{"CountsMultiplyOut", "1", "{regex:((1{1000}){1000})}", "too large"},
        Failure{"LongBackReference", "1", "{regex:(1)\\4444444444444444444}", "does not have"},
        Failure{"RepeatedStar", "ab", "{regex:a*+b}", "repeated"},
        Failure{"RepeatedCount", "ab", "{regex:a{2}*}", "repeated"},
        Failure{"RepeatedLazy", "ab", "{regex:a+??}", "repeated"},
        // Nested repetitions backtrack exponentially over the run of x that the "y" does not
        // follow; the search gives up instead of holding the window for ever.
        Failure{"EndlessBacktracking", std::string(64, 'x') + "!y", "{regex:(x+x+)+y}", "too long"},
        Failure{"UnknownPlaceholder", "", "{link}", "{link}: unknown placeholder"},
        Failure{"ArgumentWhereNoneIsTaken", "", "{filename:x}", "wrong number"},
        Failure{"TwoArgumentsToJson", jsonBody, "{json:a|b}", "wrong number"},
        Failure{"Unclosed", jsonBody, "https://x/{json:data.id", "not closed"},
        Failure{"UnclosedNestedBrace", "1234", "{regex:\\d{3|0}", "not closed"}),
    test::RowName{});

// An answer as long as the search takes is searched whole, one repetition per character.
TEST(TemplateLongAnswer, SearchesALongBodyWithoutCrashing) {
    const std::string body = std::string((256u << 10) - 4, 'a') + "|end";
    EXPECT_EQ(evaluateTemplate("{regex:(a\\|b)*[\\|](e)nd|2}", answer(body)), "e");
    EXPECT_THROW(evaluateTemplate("{regex:a}", answer(body + "a")), TemplateError);
}

}  // namespace
}  // namespace ambrel::transfer
