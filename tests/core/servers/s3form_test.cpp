#include "core/servers/s3form.h"

#include <gtest/gtest.h>

#include <string>

namespace ambrel::servers {
namespace {

TEST(S3Form, FileIsTaggedLinesThatReadBackWhole) {
    S3Definition d;
    d.endpoint = "https://acc.r2.cloudflarestorage.com";
    d.region = "auto";
    d.bucket = "shots";
    d.prefix = "2026/";
    d.accessKey = "AKIA1";
    d.secret = "s<e>c&r/e+t";
    d.pathStyle = true;
    d.linkRoot = "https://pics.example";
    d.acl = "public-read";
    const std::string text = s3DefinitionText(d);
    EXPECT_EQ(text,
              "<url>https://pics.example</url>\r\n<s3>\r\n"
              "<endpoint>https://acc.r2.cloudflarestorage.com</endpoint>\r\n"
              "<region>auto</region>\r\n<bucket>shots</bucket>\r\n<prefix>2026/</prefix>\r\n"
              "<accesskey>AKIA1</accesskey>\r\n<secret>s&lt;e&gt;c&amp;r/e+t</secret>\r\n"
              "<pathstyle>y</pathstyle>\r\n<acl>public-read</acl>\r\n");
    EXPECT_EQ(readS3Definition(ServerDefinition{text}), d);
    EXPECT_EQ(readS3Definition(ServerDefinition{" "}), S3Definition{});
}

TEST(S3Form, AddressesKeysAndLinks) {
    struct Row {
        const char* what;
        const char* endpoint;
        bool pathStyle;
        const char* prefix;
        const char* name;
        const char* address;
        const char* link;
    };
    const Row rows[] = {
        {"path style", "http://127.0.0.1:7480", true, "", "a.jpg", "http://127.0.0.1:7480/b/a.jpg",
         "https://cdn.example/a.jpg"},
        {"virtual host, bare host means https", "s3.example.com/", false, "pics", "a.jpg",
         "https://b.s3.example.com/pics/a.jpg", "https://cdn.example/pics/a.jpg"},
        {"prefix as a folder however written", "https://h", true, "/x/y//", "a.jpg",
         "https://h/b/x/y/a.jpg", "https://cdn.example/x/y/a.jpg"},
        {"names are encoded byte by byte", "https://h", true, "", "my pic+1 \xc3\xa9.png",
         "https://h/b/my%20pic%2B1%20%C3%A9.png", "https://cdn.example/my%20pic%2B1%20%C3%A9.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        S3Definition d;
        d.endpoint = row.endpoint;
        d.pathStyle = row.pathStyle;
        d.prefix = row.prefix;
        d.bucket = "b";
        d.linkRoot = "https://cdn.example/";
        const std::string key = s3Key(d, row.name);
        EXPECT_EQ(s3ObjectAddress(d, key), row.address);
        EXPECT_EQ(s3Link(d, key), row.link);
    }
}

}  // namespace
}  // namespace ambrel::servers
