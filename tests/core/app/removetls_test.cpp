#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app/remove.h"
#include "core/storage/textfile.h"
#include "support/appfixture.h"
#include "support/ftpsserver.h"

namespace ambrel::app {
namespace {

using platform::Window;
constexpr const char* kRoot = "http://pics.example/u";

// "Remove online" logs in as the uploads do: a certificate nothing vouches for is asked about
// once, and its pin, kept beside the per-user store, serves the next removal.
class RemoveOverTlsTest : public test::AppFixture {
protected:
    void removeOnline(const std::string& name) {
        std::ofstream(server.upload() + name) << "x";
        core().pictures().assign({{"n", std::string(kRoot) + "/" + name}});
        core().pictures().setSelection({0});
        RemoveOnline window(core());
        ui.onProcessEvents = [this, &window] {
            if (ui.isWindowVisible(Window::RemoveOnline)) {
                window.yes();
            }
        };
        window.fxremove();
        ui.onProcessEvents = nullptr;
    }

    static test::TestCertificates& withFirst(test::TestCertificates& certificates) {
        certificates.make("first");
        return certificates;
    }

    test::TestCertificates certs;
    test::VsftpdTlsServer server{withFirst(certs), "first"};
};

TEST_F(RemoveOverTlsTest, AsksOnceThenUsesThePin) {
    std::ostringstream definition;
    definition << "<url>" << kRoot << "</url>\r\n<ftp>\r\n<passive>y</passive>\r\n<port>"
               << server.port() << "</port>\r\n<host>127.0.0.1</host>\r\n<login>"
               << test::VsftpdTlsServer::kUser << "</login>\r\n<pass>"
               << test::VsftpdTlsServer::kPassword
               << "</pass>\r\n<dir></dir>\r\n<notfound>404</notfound>\r\n"
               << "<startdirr>/up</startdirr>\r\n<tls>require</tls>\r\n";
    write("upfiles/site.txt", definition.str());

    ui.yesNoAnswers = {true};
    removeOnline("a.jpg");
    EXPECT_FALSE(std::filesystem::exists(server.upload() + "a.jpg"));
    ASSERT_EQ(ui.questions.size(), 1U);
    EXPECT_NE(ui.questions[0].find(certs.fingerprint("first")), std::string::npos);
    EXPECT_TRUE(storage::fileExists(root + "ftp-trust"));

    ui.questions.clear();
    removeOnline("b.jpg");  // no answer scripted: a second question would fail
    EXPECT_FALSE(std::filesystem::exists(server.upload() + "b.jpg"));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(ui.messages.back().text, "Done !");
}

}  // namespace
}  // namespace ambrel::app
