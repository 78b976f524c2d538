#include "core/servers/apiform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rowname.h"

namespace ambrel::servers {
namespace {

// What a self-hosted server publishes for its users, with keys this program does not use.
const std::string zipline = R"({
  "Version": "15.0.0",
  "Name": "Zipline at home",
  "DestinationType": "ImageUploader, FileUploader",
  "RequestMethod": "post",
  "RequestURL": "https://pics.home/api/upload",
  "Parameters": {"format": "random", "n": 3},
  "Headers": {"Authorization": "Bearer x<y>&z", "X-Embed": true},
  "Body": "multipartformdata",
  "Arguments": {"name": "{filename}"},
  "FileFormName": "file",
  "URL": "{json:files[0]}",
  "ThumbnailURL": "{json:thumb.url}",
  "DeletionURL": "https://pics.home/del/{json:id}",
  "ErrorMessage": "{json:error}",
  "ResponseType": "Text",
  "RegexList": ["a"]
})";

TEST(SxcuImport, TakesEveryKnownKeyAndNamesTheOthers) {
    const ApiImport imported = parseSxcu("\xEF\xBB\xBF" + zipline);
    const ApiDefinition& d = imported.definition;
    EXPECT_EQ(d.name, "Zipline at home");
    EXPECT_EQ(d.destinationType, "ImageUploader, FileUploader");
    EXPECT_EQ(d.requestMethod, "POST");
    EXPECT_EQ(d.requestUrl, "https://pics.home/api/upload");
    EXPECT_EQ(d.parameters, (ApiPairs{{"format", "random"}, {"n", "3"}}));
    EXPECT_EQ(d.headers, (ApiPairs{{"Authorization", "Bearer x<y>&z"}, {"X-Embed", "true"}}));
    EXPECT_EQ(d.body, ApiBody::MultipartFormData);
    EXPECT_EQ(d.arguments, (ApiPairs{{"name", "{filename}"}}));
    EXPECT_EQ(d.fileFormName, "file");
    EXPECT_EQ(d.url, "{json:files[0]}");
    EXPECT_EQ(d.thumbnailUrl, "{json:thumb.url}");
    EXPECT_EQ(d.deletionUrl, "https://pics.home/del/{json:id}");
    EXPECT_EQ(d.errorMessage, "{json:error}");
    EXPECT_EQ(imported.unknownKeys, (std::vector<std::string>{"ResponseType", "RegexList"}));
}

struct Kind {
    std::string name;
    std::string file;
    std::string method;
    ApiBody body;
    std::string data;
};

class SxcuKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(SxcuKinds, ReadsMethodAndBody) {
    const ApiDefinition d = parseSxcu(GetParam().file).definition;
    EXPECT_EQ(d.requestMethod, GetParam().method);
    EXPECT_EQ(d.body, GetParam().body);
    EXPECT_EQ(d.data, GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SxcuKinds,
    ::testing::Values(
        Kind{"OnlyTheAddress", R"({"RequestURL":"https://h/u"})", "POST",
             ApiBody::MultipartFormData, ""},
        Kind{"OlderRequestType", R"({"RequestURL":"https://h/u","RequestType":"PUT"})", "PUT",
             ApiBody::MultipartFormData, ""},
        Kind{"MethodWinsOverOlderKey",
             R"({"RequestType":"PUT","RequestMethod":"PATCH","RequestURL":"https://h/u"})", "PATCH",
             ApiBody::MultipartFormData, ""},
        Kind{"JsonBodyWithData",
             R"({"RequestURL":"https://h/u","Body":"JSON","Data":"{\"n\":\"{filename}\"}"})",
             "POST", ApiBody::Json, R"({"n":"{filename}"})"},
        Kind{"Binary", R"({"RequestURL":"https://h/u","Body":"Binary","RequestMethod":"PUT"})",
             "PUT", ApiBody::Binary, ""},
        Kind{"FormUrlEncoded", R"({"RequestURL":"https://h/u","Body":"FormURLEncoded"})", "POST",
             ApiBody::FormURLEncoded, ""},
        Kind{"NoBody", R"({"RequestURL":"https://h/u","Body":"None","RequestMethod":"GET"})", "GET",
             ApiBody::None, ""}),
    test::RowName{});

struct Broken {
    std::string name;
    std::string file;
    std::string says;
};

class SxcuRefused : public ::testing::TestWithParam<Broken> {};

TEST_P(SxcuRefused, RefusesTheWholeFile) {
    try {
        (void)parseSxcu(GetParam().file);
        ADD_FAILURE() << "taken";
    } catch (const ApiDefinitionError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SxcuRefused,
    ::testing::Values(
        Broken{"Empty", "", "no JSON object"},
        Broken{"NotJson", "[General]\nRequestURL=https://h/u", "no JSON object"},
        Broken{"Cut", R"({"RequestURL":"https://h/u")", "no JSON object"},
        Broken{"Array", R"([{"RequestURL":"https://h/u"}])", "no JSON object"},
        Broken{"Text", R"("https://h/u")", "no JSON object"},
        Broken{"NoAddress", R"({"Name":"x","URL":"{json:link}"})", "RequestURL"},
        Broken{"EmptyAddress", R"({"RequestURL":""})", "RequestURL"},
        Broken{"AddressNotText", R"({"RequestURL":["https://h/u"]})", "\"RequestURL\""},
        Broken{"TemplateNotText", R"({"RequestURL":"https://h/u","URL":7})", "\"URL\""},
        Broken{"HeadersNotObject", R"({"RequestURL":"https://h/u","Headers":["a"]})",
               "\"Headers\""},
        Broken{"HeaderValueObject", R"({"RequestURL":"https://h/u","Headers":{"A":{"b":1}}})",
               "\"A\" in \"Headers\""},
        Broken{"UnknownBody", R"({"RequestURL":"https://h/u","Body":"XML"})", "\"XML\""},
        Broken{"UnknownMethod", R"({"RequestURL":"https://h/u","RequestMethod":"SEND"})",
               "\"SEND\""}),
    test::RowName{});

ApiDefinition hostile() {
    ApiDefinition d;
    d.name = "</name><api><ftp>";
    d.destinationType = "a&lt;b";
    d.requestMethod = "DELETE";
    d.requestUrl = "https://h/u?a=1&b=<2>";
    d.parameters = {{"</parameters>", "\"]\\"}, {"x", ""}, {"x", "again"}};
    d.headers = {{"Authorization", "Bearer <x>&amp;"}, {"Cookie", "a\r\nb"}};
    d.body = ApiBody::Json;
    d.arguments = {{"&", "</arguments>"}};
    d.fileFormName = "<html>";
    d.data = "{\"a\":\"</data>\"}\r\n";
    d.url = "{json:a.b[0]}</link>";
    d.thumbnailUrl = "&gt;";
    d.deletionUrl = "&&<<>>";
    d.errorMessage = "<error>";
    d.deletionMethod = "DELETE";
    return d;
}

TEST(ApiDefinitionText, AnyTextReadsBackAsItWas) {
    for (const ApiDefinition& d : {hostile(), ApiDefinition{}}) {
        const ServerDefinition file{apiDefinitionText(d)};
        EXPECT_TRUE(file.isApi());
        EXPECT_FALSE(file.isFtp());
        EXPECT_FALSE(file.isHtml());
        EXPECT_EQ(readApiDefinition(file), d);
    }
    // An imported file keeps everything through the definition's file.
    const ApiDefinition imported = parseSxcu(zipline).definition;
    EXPECT_EQ(readApiDefinition(ServerDefinition{apiDefinitionText(imported)}), imported);
}

TEST(ApiDefinitionText, IsOneTaggedLineEach) {
    ApiDefinition d;
    d.name = "h";
    d.requestUrl = "https://h/u";
    d.headers = {{"K", "v"}};
    d.url = "{json:link}";
    EXPECT_EQ(apiDefinitionText(d),
              "<name>h</name>\r\n<url>https://h/u</url>\r\n<api>\r\n<method>POST</method>\r\n"
              "<destination></destination>\r\n<parameters>[]</parameters>\r\n"
              "<headers>[[\"K\",\"v\"]]</headers>\r\n<body>MultipartFormData</body>\r\n"
              "<arguments>[]</arguments>\r\n<filefield></filefield>\r\n<data></data>\r\n"
              "<link>{json:link}</link>\r\n<thumb></thumb>\r\n<deletion></deletion>\r\n"
              "<error></error>\r\n<deletemethod>GET</deletemethod>\r\n");
}

TEST(ApiDefinitionText, DamagedFileSaysWhichValue) {
    EXPECT_EQ(readApiDefinition(ServerDefinition{" "}), ApiDefinition{});
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"<api>\r\n<headers>{\"a\":1}</headers>", "headers"},
        {"<api>\r\n<arguments>[[\"a\"]]</arguments>", "arguments"},
        {"<api>\r\n<parameters>[[1,2]]</parameters>", "parameters"},
        {"<api>\r\n<headers>[</headers>", "headers"},
        {"<api>\r\n<body>Form</body>", "Form"},
        {"<api>\r\n<method>FETCH</method>", "FETCH"},
        {"<api>\r\n<deletemethod>ERASE</deletemethod>", "ERASE"},
    };
    for (const auto& [text, says] : damaged) {
        try {
            (void)readApiDefinition(ServerDefinition{text});
            ADD_FAILURE() << text;
        } catch (const ApiDefinitionError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }
}

TEST(ApiDefinitionRefusal, NamesTheFirstFieldThatCannotBeUsed) {
    struct Case {
        const char* address;
        const char* method;
        const char* deletionMethod;
        const char* says;  // "" when the definition is usable
    };
    const Case cases[] = {
        {"", "POST", "GET", "Enter the address"},
        {"ftp://h/u", "POST", "GET", "http:// or https://"},
        {"http:/h", "POST", "GET", "http:// or https://"},
        {"{input}/upload", "POST", "GET", "http:// or https://"},
        {"https://h/u", "FETCH", "GET", "\"FETCH\""},
        {"https://h/u", "post", "GET", "\"post\""},
        {"https://h/u", "PUT", "WIPE", "\"WIPE\""},
        {"HTTPS://h/u", "PUT", "DELETE", ""},
        {"http://127.0.0.1:8080/up?k=1", "POST", "GET", ""},
    };
    for (const Case& c : cases) {
        ApiDefinition d;
        d.requestUrl = c.address;
        d.requestMethod = c.method;
        d.deletionMethod = c.deletionMethod;
        const std::string refusal = apiDefinitionRefusal(d);
        if (std::string_view(c.says).empty()) {
            EXPECT_EQ(refusal, "") << c.address;
        } else {
            EXPECT_NE(refusal.find(c.says), std::string::npos) << c.address << ": " << refusal;
        }
    }
}

}  // namespace
}  // namespace ambrel::servers
