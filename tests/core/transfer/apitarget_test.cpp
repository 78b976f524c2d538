#include "core/transfer/apitarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/platform/scripted_ui.h"
#include "core/servers/apiform.h"
#include "core/servers/definition.h"
#include "core/storage/names.h"
#include "core/storage/textfile.h"
#include "core/transfer/transfers.h"
#include "support/apiserver.h"
#include "support/rowname.h"
#include "support/servers.h"
#include "support/tempfolder.h"

namespace ambrel::transfer {
namespace {

using servers::ApiBody;
using servers::ApiDefinition;

// Bytes a careless body would mangle: NUL, line ends, a boundary look-alike, high bytes.
using std::string_literals::operator""s;
const std::string kPicture = "\xFF\xD8\xFF\xE0 pic\0ture\r\n--boundary\r\n\x80\xFE end"s;

class ApiUpload : public test::TempFolderTest {
protected:
    static void SetUpTestSuite() {
        s_log = std::filesystem::temp_directory_path().string() + "/ambrel-api-log-" +
                std::to_string(::getpid());
        s_server = new test::ApiServer(s_log);
    }
    static void TearDownTestSuite() {
        delete s_server;
        std::filesystem::remove(s_log);
    }

    void SetUp() override {
        test::TempFolderTest::SetUp();
        std::ofstream(m_dir + "holiday.jpg", std::ios::binary) << kPicture;
    }

    static std::string url(const std::string& path) { return s_server->url(path); }

    // A definition that uploads to the test host with its key.
    static ApiDefinition keyed() {
        ApiDefinition d;
        d.requestUrl = url("/upload");
        d.headers = {{"Authorization", "Client-ID " + test::ApiServer::key()}};
        d.fileFormName = "file";
        d.url = "{json:data.link}";
        return d;
    }

    std::unique_ptr<UploadTarget> target(const ApiDefinition& d) {
        storage::writeFileAtomically(m_dir + "api.txt", servers::apiDefinitionText(d));
        return makeApiTarget(transfers, "host", m_dir + "api.txt");
    }

    UploadedFile upload(const ApiDefinition& d, const std::string& source = "/pics/holiday.jpg") {
        auto t = target(d);
        TargetRun run(*t);
        t->prepare();
        return t->upload(m_dir + "holiday.jpg", source);
    }

    // What the host saw of the upload whose link this is.
    nlohmann::json seen(const std::string& link) {
        const std::string id = storage::exturlname(link);
        return nlohmann::json::parse(transfers.freshClient({}, false)->getText(url("/info/" + id)));
    }

    // The body at the address, or the status line of the refusal.
    std::string fetched(const std::string& address) {
        try {
            return transfers.freshClient({}, false)->getText(address);
        } catch (const HttpError& e) {
            return e.what();
        }
    }

    static std::string log() { return storage::readBytes(s_log); }

    static inline test::ApiServer* s_server = nullptr;
    static inline std::string s_log;
    platform::ScriptedUi ui;
    Transfers transfers{ui};
};

struct BodyRow {
    std::string name;
    void (*shape)(ApiDefinition&, const std::string& host);
    std::string source;  // the picture's path or address
    std::string sentName;
    std::string sentType;
    nlohmann::json fields;  // the fields beside the file, as the host read them
    nlohmann::json query;   // the address's query, as the host read it
};

class ApiBodies : public ApiUpload, public ::testing::WithParamInterface<BodyRow> {};

TEST_P(ApiBodies, TheHostGetsTheBytesTheFieldsAndTheKey) {
    const BodyRow& row = GetParam();
    ApiDefinition d = keyed();
    row.shape(d, url(""));
    const UploadedFile got = upload(d, row.source);
    // Every link the host gives serves the very bytes sent.
    ASSERT_TRUE(got.link.starts_with(url("/i/"))) << got.link;
    EXPECT_EQ(fetched(got.link), kPicture);
    const nlohmann::json host = seen(got.link);
    EXPECT_EQ(host["name"], row.sentName);
    EXPECT_EQ(host["type"], row.sentType);
    EXPECT_EQ(host["fields"], row.fields);
    EXPECT_EQ(host["query"], row.query);
    EXPECT_EQ(host["method"], d.requestMethod);
    EXPECT_EQ(host["agent"], "My Ambrel");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ApiBodies,
    ::testing::Values(
        BodyRow{"MultipartWithArgumentsAndQuery",
                [](ApiDefinition& d, const std::string&) {
                    d.parameters = {{"field", "image"}, {"note", "a b&c=d/{filename}"}};
                    d.fileFormName = "image";
                    d.arguments = {{"title", "{filename} at sea"}, {"empty", ""}};
                },
                "/pics/holiday.jpg",
                "holiday.jpg",
                "image/jpeg",
                {{"title", "holiday.jpg at sea"}, {"empty", ""}},
                {{"field", "image"}, {"note", "a b&c=d/holiday.jpg"}}},
        BodyRow{"FormWithBase64AndAnXmlAnswer",
                [](ApiDefinition& d, const std::string&) {
                    d.parameters = {{"format", "xml"}};
                    d.headers = {{"X-Api-Key", test::ApiServer::key()}};
                    d.body = ApiBody::FormURLEncoded;
                    d.arguments = {{"file", "{base64}"}, {"name", "{filename}"}, {"n&b", "1 2+3"}};
                    d.url = "{xml:/upload/link}";
                },
                "http://elsewhere/a/shot.png?x=1",
                "shot.png?x=1",
                "application/octet-stream",
                {{"name", "shot.png?x=1"}, {"n&b", "1 2+3"}},
                {{"format", "xml"}}},
        BodyRow{"JsonDataWithAQuoteInTheName",
                [](ApiDefinition& d, const std::string&) {
                    d.headers = {{"Authorization", "Bearer " + test::ApiServer::key()}};
                    d.body = ApiBody::Json;
                    d.data = R"({"file":"{base64}","name":"{filename}","n":2})";
                },
                R"(/pics/say "hi" \ now.gif)",
                R"(say "hi" \ now.gif)",
                "application/octet-stream",
                {{"name", R"(say "hi" \ now.gif)"}, {"n", "2"}},
                nlohmann::json::object()},
        BodyRow{"JsonFromArgumentsPatched",
                [](ApiDefinition& d, const std::string&) {
                    d.requestMethod = "PATCH";
                    d.body = ApiBody::Json;
                    d.arguments = {{"file", "{base64}"}, {"name", "{filename}"}};
                },
                "/pics/holiday.jpg",
                "holiday.jpg",
                "application/octet-stream",
                {{"name", "holiday.jpg"}},
                nlohmann::json::object()},
        BodyRow{"BinaryPutWithTheWholeAnswerAsLink",
                [](ApiDefinition& d, const std::string& host) {
                    d.requestMethod = "PUT";
                    d.requestUrl = host + "/upload?format=text";
                    d.parameters = {{"name", "{filename}"}};
                    d.body = ApiBody::Binary;
                    d.url = "";
                },
                "/pics/b b.bmp",
                "b b.bmp",
                "image/bmp",
                nlohmann::json::object(),
                {{"format", "text"}, {"name", "b b.bmp"}}},
        BodyRow{"RedirectedWithTheBodyAndOnlyTheLastAnswerRead",
                [](ApiDefinition& d, const std::string& host) {
                    d.requestUrl = host + "/moved?field=pic";
                    d.fileFormName = "pic";
                    d.url = host + "/i/{header:x-upload-id}.jpg";
                },
                "/pics/holiday.jpg",
                "holiday.jpg",
                "image/jpeg",
                nlohmann::json::object(),
                {{"field", "pic"}}},
        BodyRow{"LinkBuiltFromAnAnswerHeader",
                [](ApiDefinition& d, const std::string& host) {
                    d.url = host + "/i/{header:x-upload-id}.jpg";
                },
                "/pics/holiday.jpg", "holiday.jpg", "image/jpeg", nlohmann::json::object(),
                nlohmann::json::object()}),
    test::RowName{});

TEST_F(ApiUpload, ThumbnailAndDeletionComeFromTheAnswerAndTheDeletionWorks) {
    ApiDefinition d = keyed();
    d.thumbnailUrl = "{json:data.thumb.url}";
    d.deletionUrl = "{json:data.delete}";
    d.errorMessage = "{json:error.message}";
    const UploadedFile got = upload(d);
    // The answer writes every "/" as "\/"; the links come out plain.
    EXPECT_TRUE(got.thumbnail.starts_with(url("/t/"))) << got.thumbnail;
    EXPECT_TRUE(got.deletion.starts_with(url("/delete/"))) << got.deletion;
    EXPECT_EQ(fetched(got.thumbnail), kPicture);

    auto t = target(d);
    TargetRun run(*t);
    t->remove(got.deletion);
    EXPECT_NE(log().find("GET /delete/"), std::string::npos);
    EXPECT_EQ(fetched(got.link), "HTTP/1.1 404 Not Found");
    try {
        t->remove(got.deletion);
        ADD_FAILURE() << "a second deletion was taken";
    } catch (const TargetError& e) {
        EXPECT_STREQ(e.what(), "No such upload");
    }
    try {
        t->remove("");
        ADD_FAILURE() << "nothing to delete was taken";
    } catch (const TargetError& e) {
        EXPECT_STREQ(e.what(), "\"host\" gave no deletion address for this picture.");
    }
}

TEST_F(ApiUpload, TheDeletionMethodIsTheDefinitionsAndTheKeyStaysWithItsHost) {
    ApiDefinition d = keyed();
    d.deletionUrl = "{json:data.delete}";
    d.deletionMethod = "DELETE";
    d.errorMessage = "{json:error.message}";
    const UploadedFile first = upload(d);
    const UploadedFile second = upload(d);

    auto t = target(d);
    TargetRun run(*t);
    // The host takes a DELETE only with the key.
    t->remove(first.deletion);
    EXPECT_NE(log().find("DELETE " + first.deletion.substr(url("").size())), std::string::npos);
    EXPECT_EQ(fetched(first.link), "HTTP/1.1 404 Not Found");
    // The same host under another name is another host: the key is not sent there.
    std::string elsewhere = second.deletion;
    elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
    try {
        t->remove(elsewhere);
        ADD_FAILURE() << "deleted without the key";
    } catch (const TargetError& e) {
        EXPECT_STREQ(e.what(), "Invalid API key");
    }
    EXPECT_EQ(fetched(second.link), kPicture);
}

struct RefusalRow {
    std::string name;
    void (*shape)(ApiDefinition&);
    std::string says;  // the error's text, or its start when it ends in "..."
};

class ApiRefusals : public ApiUpload, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(ApiRefusals, SayWhatTheHostSaid) {
    const RefusalRow& row = GetParam();
    ApiDefinition d = keyed();
    row.shape(d);
    try {
        upload(d);
        ADD_FAILURE() << "the upload was taken";
    } catch (const TargetError& e) {
        const std::string text = e.what();
        if (row.says.ends_with("...")) {
            EXPECT_TRUE(text.starts_with(row.says.substr(0, row.says.size() - 3))) << text;
        } else {
            EXPECT_EQ(text, row.says);
        }
    }
}

const std::string kWrongKeyAnswer =
    R"({"success": false, "error": {"message": "Invalid API key", "code": 401}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, ApiRefusals,
    ::testing::Values(
        RefusalRow{"WrongKeyInTheHostsWords",
                   [](ApiDefinition& d) {
                       d.headers = {{"Authorization", "Client-ID nope"}};
                       d.errorMessage = "{json:error.message}";
                   },
                   "Invalid API key"},
        RefusalRow{"WrongKeyWithoutErrorTemplate", [](ApiDefinition& d) { d.headers.clear(); },
                   "HTTP/1.1 401 Unauthorized: " + kWrongKeyAnswer},
        RefusalRow{"TemplateThatFindsNothingFallsBackToTheStatusLine",
                   [](ApiDefinition& d) {
                       d.headers.clear();
                       d.errorMessage = "{json:error.reason}";
                   },
                   "HTTP/1.1 401 Unauthorized: " + kWrongKeyAnswer},
        RefusalRow{"TooLargeGivesAnHtmlPageCutAt200Bytes",
                   [](ApiDefinition& d) {
                       d.parameters = {{"max", "10"}};
                       d.errorMessage = "{json:error.message}";
                   },
                   "HTTP/1.1 413 Request Entity Too Large: <html><head><title>413 Request "
                   "Entity Too Large</title></head><body><center><h1>413 Request Entity Too "
                   "Large</h1></center><hr><center>nginx</center><!-- padding --><!-- padding "
                   "--><!-- padding --><!--"},
        RefusalRow{"MissingFileField",
                   [](ApiDefinition& d) {
                       d.parameters = {{"field", "image"}};
                   },
                   "HTTP/1.1 400 Bad Request: ..."},
        RefusalRow{"NoLinkInTheAnswer", [](ApiDefinition& d) { d.url = "{json:data.nothing}"; },
                   "The host's answer gives no link ({json:data.nothing}: ..."},
        RefusalRow{"NoLinkButTheHostsWords",
                   [](ApiDefinition& d) {
                       d.url = "{json:data.nothing}";
                       d.errorMessage = "{json:success}";
                   },
                   "true"},
        RefusalRow{"LinkThatIsNoWebAddress",
                   [](ApiDefinition& d) { d.url = "javascript:{json:data.link}"; },
                   "The host's answer gives a link that is not a web address: "
                   "\"javascript:http://..."},
        RefusalRow{"LinkOverTwoLines",
                   [](ApiDefinition& d) { d.url = "{json:data.link}\nhttp://else/x"; },
                   "The host's answer gives a link that is not a web address: ..."},
        RefusalRow{"ThumbnailThatIsNoWebAddress",
                   [](ApiDefinition& d) { d.thumbnailUrl = "file:///{json:data.id}"; },
                   "The host's answer gives a thumbnail that is not a web address: ..."},
        RefusalRow{"HeaderThatWouldSplitTheRequest",
                   [](ApiDefinition& d) { d.headers.emplace_back("X-Note", "a\r\nX-Evil: 1"); },
                   "The header \"X-Note\" of the definition cannot be sent: ..."},
        RefusalRow{"MultipartWithoutFileField", [](ApiDefinition& d) { d.fileFormName.clear(); },
                   "The definition \"host\" names no field for the file (FileFormName)."}),
    test::RowName{});

TEST_F(ApiUpload, AnythingButAnApiDefinitionEndsTheRunBeforeItsFirstFile) {
    storage::writeFileAtomically(m_dir + "ftp.txt", servers::ftpDefinitionText({}));
    for (const char* file : {"ftp.txt", "missing.txt"}) {
        SCOPED_TRACE(file);
        auto t = makeApiTarget(transfers, "other", m_dir + file);
        EXPECT_EQ(t->kind(), TargetKind::Api);
        EXPECT_EQ(t->freeName("/pics/holiday.jpg"), "holiday.jpg");
        try {
            t->prepare();
            ADD_FAILURE() << "the run began";
        } catch (const TargetError& e) {
            EXPECT_STREQ(e.what(), "\"other\" is not an API upload definition.");
        }
    }
}

TEST_F(ApiUpload, CancelAndStopCutAHostThatNeverAnswers) {
    using Clock = std::chrono::steady_clock;
    const test::SilentServer silent;
    ApiDefinition d = keyed();
    d.requestUrl = silent.url("/upload");
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "cancel" : "stop");
        const auto start = Clock::now();
        ui.onProcessEvents = [&] {
            if (Clock::now() - start > std::chrono::milliseconds(300)) {
                byCancel ? transfers.cancel() : transfers.stop();
            }
        };
        EXPECT_THROW(upload(d), HttpError);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
        transfers.progress().cancelFlag = 'y';
    }
}

TEST_F(ApiUpload, CustomUploaderFilesUploadAsWritten) {
    for (const char* file : {"multipart.sxcu", "binary.sxcu", "form.sxcu"}) {
        SCOPED_TRACE(file);
        std::string text = storage::readBytes(test::serversDir() + "/uploaders/" + file);
        text.replace(text.find("PORT"), 4, std::to_string(s_server->port()));
        text.replace(text.find("KEY"), 3, test::ApiServer::key());
        const servers::ApiImport imported = servers::parseSxcu(text);
        EXPECT_TRUE(imported.unknownKeys.empty());
        const UploadedFile got = upload(imported.definition);
        EXPECT_EQ(fetched(got.link), kPicture);
        EXPECT_EQ(seen(got.link)["name"], "holiday.jpg");
        if (!imported.definition.thumbnailUrl.empty()) {
            EXPECT_EQ(fetched(got.thumbnail), kPicture);
        }
        if (!imported.definition.deletionUrl.empty()) {
            auto t = target(imported.definition);
            TargetRun run(*t);
            t->remove(got.deletion);
            EXPECT_EQ(fetched(got.link), "HTTP/1.1 404 Not Found");
        }
    }
}

}  // namespace
}  // namespace ambrel::transfer
