#include "core/transfer/s3target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/platform/scripted_ui.h"
#include "core/servers/s3form.h"
#include "core/storage/textfile.h"
#include "core/transfer/transfers.h"
#include "support/rgwserver.h"
#include "support/tempfolder.h"

namespace ambrel::transfer {
namespace {

constexpr const char* kRoot = "https://cdn.example/";

// Uploads to a bucket of its own on the gateway the test program shares.
class S3Uploads : public test::TempFolderTest {
protected:
    static test::RgwServer& server() { return test::RgwServer::shared(); }

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::isalnum(c) ? std::tolower(c) : '-'; });
        bucket = name.substr(0, 50);
        server().makeBucket(bucket);
        values.endpoint = server().endpoint();
        values.bucket = bucket;
        values.prefix = "pics";
        values.accessKey = server().key();
        values.secret = server().secret();
        values.pathStyle = true;
        values.linkRoot = kRoot;
        define();
    }

    void define() {
        storage::writeFileAtomically(m_dir + "s3.txt", servers::s3DefinitionText(values));
    }
    std::unique_ptr<UploadTarget> target() {
        return makeS3Target(transfers, "bucket", m_dir + "s3.txt");
    }
    std::string picture(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_dir + name, std::ios::binary) << bytes;
        return m_dir + name;
    }
    test::RgwServer::Answer object(const std::string& key) const {
        return server().request("GET", "/" + bucket + "/" + servers::s3EncodedKey(key));
    }
    static std::string noise(std::size_t size) {
        std::string bytes(size, '\0');
        std::mt19937 random(7);
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        return bytes;
    }

    platform::ScriptedUi ui;
    Transfers transfers{ui};
    std::string bucket;
    servers::S3Definition values;
};

TEST_F(S3Uploads, StoresUnderFreeNamesWithTypeAndLinkAndRemoves) {
    const std::string jpeg = picture("a.jpg", "JPEGDATA");
    const std::string png = picture("b.png", "PNGDATA");
    auto s3 = target();
    const TargetRun run(*s3);
    s3->prepare();

    const UploadedFile first = s3->upload(jpeg, "http://elsewhere/x/a.jpg");
    EXPECT_EQ(first.link, std::string(kRoot) + "pics/a.jpg");
    EXPECT_EQ(first.deletion, "pics/a.jpg");
    EXPECT_EQ(s3->freeName("/home/u/a.jpg"), "a_1.jpg");
    EXPECT_EQ(s3->upload(jpeg, "/home/u/a.jpg").link, std::string(kRoot) + "pics/a_1.jpg");
    EXPECT_EQ(s3->upload(jpeg, "/home/u/a.jpg").link, std::string(kRoot) + "pics/a_2.jpg");

    // A name that must be encoded both in the signed request and in the link.
    const UploadedFile odd = s3->upload(png, "/home/u/my shot+1.png");
    EXPECT_EQ(odd.link, std::string(kRoot) + "pics/my%20shot%2B1.png");

    for (const auto& [key, bytes, type] :
         {std::tuple{"pics/a.jpg", "JPEGDATA", "image/jpeg"},
          std::tuple{"pics/a_2.jpg", "JPEGDATA", "image/jpeg"},
          std::tuple{"pics/my shot+1.png", "PNGDATA", "image/png"}}) {
        SCOPED_TRACE(key);
        const auto stored = object(key);
        EXPECT_EQ(stored.status, 200);
        EXPECT_EQ(stored.body, bytes);
        EXPECT_EQ(stored.headers.at("content-type"), type);
    }

    s3->remove(odd.deletion);
    EXPECT_EQ(object("pics/my shot+1.png").status, 404);
    EXPECT_EQ(s3->freeName("/home/u/my shot+1.png"), "my shot+1.png");
    EXPECT_THROW(s3->remove(""), TargetError);
}

TEST_F(S3Uploads, SecretAskedOnceARunAndAclSent) {
    values.secret = "";
    values.acl = "public-read";
    define();
    ui.promptAnswers = {server().secret()};
    const std::string jpeg = picture("a.jpg", "JPEGDATA");
    auto s3 = target();
    {
        const TargetRun run(*s3);
        s3->upload(jpeg, "a.jpg");
        s3->upload(jpeg, "a.jpg");
    }
    EXPECT_EQ(ui.questions,
              (std::vector<std::string>{"Secret key of the access key " + server().key()}));
    // public-read: anyone may fetch it, no signature needed.
    const auto anonymous =
        test::RgwServer::anonymousGet(server().endpoint() + "/" + bucket + "/pics/a_1.jpg");
    EXPECT_EQ(anonymous, 200);
}

TEST_F(S3Uploads, RefusalsSayWhy) {
    struct Row {
        const char* what;
        std::string servers::S3Definition::*field;
        std::string value;
        std::vector<std::string> said;
    };
    const Row rows[] = {
        {"wrong secret",
         &servers::S3Definition::secret,
         "wrong0000000000000000000000000000000000",
         {"SignatureDoesNotMatch", "secret key"}},
        {"unknown access key",
         &servers::S3Definition::accessKey,
         "NOSUCHKEY00000000000",
         {"InvalidAccessKeyId", "NOSUCHKEY00000000000"}},
        {"no such bucket",
         &servers::S3Definition::bucket,
         "not-there",
         {"NoSuchBucket", "\"not-there\""}},
        {"nothing listens",
         &servers::S3Definition::endpoint,
         "http://127.0.0.1:1",
         {"Cannot reach the S3 server of \"bucket\""}},
    };
    const std::string jpeg = picture("a.jpg", "JPEGDATA");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const servers::S3Definition good = values;
        values.*row.field = row.value;
        define();
        auto s3 = target();
        const TargetRun run(*s3);
        try {
            s3->upload(jpeg, "a.jpg");
            ADD_FAILURE() << "uploaded";
        } catch (const TargetError& e) {
            for (const std::string& words : row.said) {
                EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
            }
        }
        values = good;
    }
    EXPECT_EQ(server().request("GET", "/" + bucket).body.find("<Key>"), std::string::npos);
}

TEST_F(S3Uploads, LargeFileGoesUpInPartsWithProgressOverTheWholeFile) {
    const std::string bytes = noise(static_cast<std::size_t>(S3Target::kMultipartFrom) + (4 << 20));
    const std::string big = picture("big.gif", bytes);
    std::int64_t last = 0;
    bool backwards = false;
    transfers.progress().onChanged = [&] {
        const std::int64_t now = transfers.progress().transferValue;
        if (now != 0) {
            backwards = backwards || now < last;
            last = now;
        }
    };
    auto s3 = target();
    const TargetRun run(*s3);
    const UploadedFile sent = s3->upload(big, "big.gif");
    EXPECT_EQ(transfers.progress().transferMax, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(last, static_cast<std::int64_t>(bytes.size()));
    EXPECT_FALSE(backwards);
    const auto stored = object(sent.deletion);
    EXPECT_TRUE(stored.body == bytes);
    EXPECT_EQ(stored.headers.at("content-type"), "image/gif");
    // A multipart object's ETag names its part count: 20 MiB in parts of 8 MiB.
    EXPECT_TRUE(stored.headers.at("etag").ends_with("-3\"")) << stored.headers.at("etag");
}

TEST_F(S3Uploads, CancelledLargeUploadLeavesNoPartsBehind) {
    const std::string big =
        picture("big.jpg", noise(static_cast<std::size_t>(3 * S3Target::kPartSize)));
    transfers.progress().onChanged = [&] {
        if (transfers.progress().transferValue > S3Target::kPartSize) {
            transfers.progress().cancelFlag = 'n';
        }
    };
    auto s3 = target();
    {
        const TargetRun run(*s3);
        EXPECT_THROW(s3->upload(big, "big.jpg"), TargetError);
    }
    transfers.progress().cancelFlag = 'y';
    const auto uploads = server().request("GET", "/" + bucket + "?uploads=");
    EXPECT_EQ(uploads.status, 200);
    EXPECT_EQ(uploads.body.find("<Upload>"), std::string::npos) << uploads.body;
    EXPECT_EQ(object("pics/big.jpg").status, 404);
}

}  // namespace
}  // namespace ambrel::transfer
