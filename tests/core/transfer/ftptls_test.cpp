/*
 * Tests how FTP uploads negotiate explicit TLS and pin the server's certificate, run against two
 * TLS servers behind the TlsTarget interface. FtpTls is parameterised by Kind: SetUp builds the
 * matching target serving the "first" certificate and writes a definition with tls set to "try",
 * while the suite makes both certificates once and shares them. Each UploadRun owns its own
 * Transfers and ScriptedUi and points them at the fixture's trust file, so the trust file is the
 * only state that carries from one run to the next. FtpTlsData reuses the fixture only for vsftpd,
 * the target whose data connections are tested. FtpTlsModes checks each tls setting against a
 * plain server and against one that offers TLS.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/platform/scripted_ui.h"
#include "core/storage/textfile.h"
#include "core/transfer/ftptrust.h"
#include "core/transfer/transfers.h"
#include "core/transfer/upload.h"
#include "support/ftpserver.h"
#include "support/ftpsserver.h"
#include "support/tempfolder.h"

namespace ambrel::transfer {
namespace {

// Only written into each definition's url element; no test here compares the returned links
// against it.
constexpr const char* kRoot = "http://pics.example/u";

// The two FTP servers with explicit TLS the uploads are tried against, behind one face.
class TlsTarget {
public:
    virtual ~TlsTarget() = default;
    virtual int port() const = 0;
    virtual std::string user() const = 0;
    virtual std::string password() const = 0;
    virtual std::string uploadFolder() const = 0;  // the definition's "dir"
    // Returns the bytes of an uploaded file as stored on the server; the changed-certificate test
    // relies on this throwing when the file was never stored.
    virtual std::string landed(const std::string& name) const = 0;
    // Makes the running server present the named certificate, which is how a certificate change
    // between runs is staged.
    virtual void serve(const std::string& certificate) = 0;
    // pyftpdlib 1.5.7 resets every TLS data connection libcurl 7.88 opens (the curl tool
    // alike): against it only the logins are tried.
    virtual bool carriesData() const { return true; }
};

// Uploads land under pics in the server's root; carriesData is false, so tests against this target
// send no files and check only the TLS login.
class PyTarget final : public TlsTarget {
public:
    // m_certs is a reference, so the certificates must outlive the target; the fixture's TearDown
    // releases the target before the suite deletes them.
    PyTarget(const test::TestCertificates& certs, const std::string& name)
        : m_certs(certs), m_server(certs, name) {}
    int port() const override { return m_server.port(); }
    std::string user() const override { return test::PyFtpsServer::kUser; }
    std::string password() const override { return test::PyFtpsServer::kPassword; }
    std::string uploadFolder() const override { return "pics"; }
    std::string landed(const std::string& name) const override {
        return storage::readBytes(m_server.root() + "pics/" + name);
    }
    void serve(const std::string& certificate) override { m_server.serve(m_certs, certificate); }
    bool carriesData() const override { return false; }

private:
    const test::TestCertificates& m_certs;
    test::PyFtpsServer m_server;
};

// Carries data, so the file-landing checks and the FtpTlsData tests run only against this target;
// files are read from the server's upload folder.
class VsftpdTarget final : public TlsTarget {
public:
    VsftpdTarget(const test::TestCertificates& certs, const std::string& name)
        : m_certs(certs), m_server(certs, name) {}
    int port() const override { return m_server.port(); }
    std::string user() const override { return test::VsftpdTlsServer::kUser; }
    std::string password() const override { return test::VsftpdTlsServer::kPassword; }
    std::string uploadFolder() const override { return "up"; }
    std::string landed(const std::string& name) const override {
        return storage::readBytes(m_server.upload() + name);
    }
    void serve(const std::string& certificate) override { m_server.serve(m_certs, certificate); }

private:
    const test::TestCertificates& m_certs;
    test::VsftpdTlsServer m_server;
};

// Picks which TlsTarget the fixture builds, and names the instantiated tests.
enum class Kind { Pyftpdlib, Vsftpd };

void writeDefinition(const std::string& file, int port, const std::string& user,
                     const std::string& pass, const std::string& dir, const std::string& tls,
                     bool passive = true) {
    std::ostringstream s;
    s << "<url>" << kRoot << "</url>\r\n<ftp>\r\n<passive>" << (passive ? "y" : "n")
      << "</passive>\r\n<port>" << port << "</port>\r\n<host>127.0.0.1</host>\r\n<login>" << user
      << "</login>\r\n<pass>" << pass << "</pass>\r\n<dir>" << dir
      << "</dir>\r\n<notfound>404</notfound>\r\n<startdirr></startdirr>\r\n";
    if (!tls.empty()) {
        s << "<tls>" << tls << "</tls>\r\n";
    }
    // Overwrites any earlier definition at the same path, as define() does when a test changes the
    // setting.
    storage::writeFileAtomically(file, s.str());
}

// One run of uploads as the Upload command makes it: a login, the files, a disconnect.
struct UploadRun {
    // The trust file is set before any connection, so a pin is both looked up and stored there.
    explicit UploadRun(const std::string& trustFile) { transfers.trustFile = trustFile; }
    // Ending the scope disconnects, as the Upload command does after its files. Copying is deleted
    // so that each Transfers gets exactly one disconnect.
    ~UploadRun() { ftpdisconnect(transfers); }
    UploadRun(const UploadRun&) = delete;
    UploadRun& operator=(const UploadRun&) = delete;

    // Prepares once to get the remote folder, then uploads each file under its own local path and
    // returns the links in the same order. With no files, only the prepare step runs, which is how
    // data-less targets are tried.
    std::vector<std::string> upload(const std::string& definition,
                                    const std::vector<std::string>& files) {
        const std::string dir = ftpprepare(transfers, definition);
        std::vector<std::string> links;
        for (const std::string& file : files) {
            links.push_back(ftpuploadfile(transfers, definition, file, file, dir));
        }
        return links;
    }
    // Returns the FtpError's text, or "(no failure)" when the upload succeeds; any other exception
    // passes through to the test.
    std::string failure(const std::string& definition, const std::vector<std::string>& files) {
        try {
            upload(definition, files);
        } catch (const FtpError& e) {
            return e.what();
        }
        return "(no failure)";
    }

    platform::ScriptedUi ui;
    Transfers transfers{ui};
};

class FtpTls : public test::TempFolderTest, public ::testing::WithParamInterface<Kind> {
protected:
    // Both certificates are made once for the whole suite; "second" is only served in the
    // changed-certificate test.
    static void SetUpTestSuite() {
        s_certs = new test::TestCertificates;
        s_certs->make("first");
        s_certs->make("second");
    }
    // Runs after every test's TearDown, so no target still holds a reference to the certificates.
    static void TearDownTestSuite() { delete s_certs; }

    void SetUp() override {
        TempFolderTest::SetUp();
        if (GetParam() == Kind::Pyftpdlib) {
            server = std::make_unique<PyTarget>(*s_certs, "first");
        } else {
            server = std::make_unique<VsftpdTarget>(*s_certs, "first");
        }
        // The definition sits in an upfiles folder and the trust file under config/myambrel inside
        // the test's temporary folder, so pins never outlive a test.
        definition = m_dir + "upfiles/tls.txt";
        std::filesystem::create_directories(m_dir + "upfiles");
        trustFile = m_dir + "config/myambrel/ftp-trust";
        define("try");
        std::ofstream(m_dir + "a.jpg") << "FIRSTFILE";
        std::ofstream(m_dir + "b.jpg") << "SECONDFILE";
    }
    // The server is stopped before the base class tears down the temporary folder.
    void TearDown() override {
        server.reset();
        TempFolderTest::TearDown();
    }
    // Rewrites the definition for the current target, using its port, login and upload folder.
    void define(const std::string& tls, bool passive = true) {
        writeDefinition(definition, server->port(), server->user(), server->password(),
                        server->uploadFolder(), tls, passive);
    }
    // The file to send, where the server can take files over TLS.
    std::vector<std::string> files(const std::string& name) const {
        // Sizes are compared as given, so an empty list makes a run expect zero links against a
        // target that carries no data.
        return server->carriesData() ? std::vector<std::string>{m_dir + name}
                                     : std::vector<std::string>{};
    }
    static bool holds(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    static inline test::TestCertificates* s_certs = nullptr;
    std::unique_ptr<TlsTarget> server;
    std::string definition;
    std::string trustFile;
};

TEST_P(FtpTls, FirstUseAsksAndPinsAndTheNextRunUsesThePinWithoutAsking) {
    const std::string fingerprint = s_certs->fingerprint("first");
    {
        UploadRun first(trustFile);
        first.ui.yesNoAnswers = {true};
        // Comparing against files("a.jpg").size() expects one link on vsftpd and none on
        // pyftpdlib.
        EXPECT_EQ(first.upload(definition, files("a.jpg")).size(), files("a.jpg").size());
        // Exactly one question: the single scripted yes answers it, and any second question would
        // find no answer.
        ASSERT_EQ(first.ui.questions.size(), 1U);
        const std::string& question = first.ui.questions[0];
        SCOPED_TRACE(question);
        EXPECT_TRUE(question.ends_with("Trust this certificate for 127.0.0.1?"));
        EXPECT_TRUE(holds(question, "(SSL certificate problem: self-signed certificate)"));
        EXPECT_TRUE(holds(question, "Subject: CN=localhost"));
        EXPECT_TRUE(holds(question, "Issuer: CN=localhost"));
        EXPECT_TRUE(holds(question, "Valid from: "));
        EXPECT_TRUE(holds(question, "Valid until: "));
        EXPECT_TRUE(holds(question, "SHA-256 fingerprint: " + fingerprint));
        EXPECT_TRUE(first.transfers.ftp().secured());
    }
    if (server->carriesData()) {
        EXPECT_EQ(server->landed("a.jpg"), "FIRSTFILE");
    }
    // After the run ends, the trust file must exist and be readable and writable by its owner only
    // (mode 0600).
    struct stat st {};
    ASSERT_EQ(::stat(trustFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);

    UploadRun second(trustFile);  // no answer scripted: a question would fail the run
    second.upload(definition, files("b.jpg"));
    EXPECT_TRUE(second.ui.questions.empty());
    EXPECT_TRUE(second.transfers.ftp().secured());
    if (server->carriesData()) {
        EXPECT_EQ(server->landed("b.jpg"), "SECONDFILE");
    }
}

// Pins "first" in one run, then has the server present "second": the next run must fail without
// asking, name both fingerprints, drop the connection and store nothing.
TEST_P(FtpTls, AChangedCertificateIsRefusedNamingBothFingerprints) {
    {
        UploadRun first(trustFile);
        first.ui.yesNoAnswers = {true};
        first.upload(definition, files("a.jpg"));
    }
    server->serve("second");
    UploadRun second(trustFile);
    const std::string failure = second.failure(definition, files("b.jpg"));
    EXPECT_TRUE(holds(failure, s_certs->fingerprint("first"))) << failure;
    EXPECT_TRUE(holds(failure, s_certs->fingerprint("second"))) << failure;
    EXPECT_TRUE(second.ui.questions.empty());
    EXPECT_FALSE(second.transfers.ftp().connected());
    // The landed check throws here because b.jpg was never stored.
    EXPECT_THROW((void)server->landed("b.jpg"), std::exception);
}

// Answering no fails the run with the offered fingerprint in the message, leaves no connection and
// writes no trust file.
TEST_P(FtpTls, NoEndsTheRunAndKeepsNothing) {
    UploadRun run(trustFile);
    run.ui.yesNoAnswers = {false};
    const std::string failure = run.failure(definition, files("a.jpg"));
    EXPECT_TRUE(holds(failure, s_certs->fingerprint("first"))) << failure;
    EXPECT_EQ(run.ui.questions.size(), 1U);
    EXPECT_FALSE(run.transfers.ftp().connected());
    EXPECT_FALSE(std::filesystem::exists(trustFile));
    // Nothing but the handshake reached the server: neither the question's check nor the
    // refused login sent the password.
    const std::vector<std::string>& sent = run.transfers.ftp().sentCommands();
    // sentCommands masks the password, so any PASS that went out would appear as "PASS ****".
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "PASS ****"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpTls, ::testing::Values(Kind::Pyftpdlib, Kind::Vsftpd),
                         [](const ::testing::TestParamInfo<Kind>& row) {
                             return row.param == Kind::Pyftpdlib ? "Pyftpdlib" : "Vsftpd";
                         });

// Files over TLS, against vsftpd as Debian sets it up: TLS 1.3 offered and the data
// connections' TLS sessions required to reuse the control connection's.
using FtpTlsData = FtpTls;

TEST_P(FtpTlsData, TwoFilesOfOneRunBothLandOverTls) {
    // Each setting gets a fresh UploadRun with its own scripted yes.
    for (const std::string tls : {"try", "require"}) {
        SCOPED_TRACE(tls);
        define(tls);
        UploadRun run(trustFile);
        run.ui.yesNoAnswers = {true};
        const std::vector<std::string> links =
            run.upload(definition, {m_dir + "a.jpg", m_dir + "b.jpg"});
        EXPECT_EQ(links.size(), 2U);
        EXPECT_TRUE(run.transfers.ftp().secured());
        EXPECT_EQ(server->landed("a.jpg"), "FIRSTFILE");
        EXPECT_EQ(server->landed("b.jpg"), "SECONDFILE");
        // Removing the pin makes the next setting ask again, which uses up that run's single yes
        // answer.
        std::filesystem::remove(trustFile);
    }
}

// The definition asks for active mode; over TLS the run switches to passive, shows exactly one
// message that mentions passive mode, and never sends PORT.
TEST_P(FtpTlsData, ActiveModeOverTlsGoesPassiveAndSaysSo) {
    define("try", false);
    UploadRun run(trustFile);
    run.ui.yesNoAnswers = {true};
    EXPECT_EQ(run.upload(definition, {m_dir + "a.jpg", m_dir + "b.jpg"}).size(), 2U);
    EXPECT_EQ(server->landed("b.jpg"), "SECONDFILE");
    ASSERT_EQ(run.ui.messages.size(), 1U);
    EXPECT_TRUE(holds(run.ui.messages[0].text, "passive mode")) << run.ui.messages[0].text;
    const std::vector<std::string>& sent = run.transfers.ftp().sentCommands();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& c) { return c.starts_with("PORT"); }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpTlsData, ::testing::Values(Kind::Vsftpd),
                         [](const ::testing::TestParamInfo<Kind>&) { return "Vsftpd"; });

// What each TLS setting does against a server without TLS and one that offers it.
TEST(FtpTlsModes, RequireNeverLogsInPlainAndOffNeverAsksForTls) {
    // Only the "first" certificate is needed here, since no test case checks the certificate.
    test::TestCertificates certs;
    certs.make("first");
    test::FtpServer plain;
    test::VsftpdTlsServer offering(certs, "first", false);
    // Holds the definition and the trust file for every case.
    const test::TlsServerFolder folder;  // for the definitions
    struct Case {
        const char* name;
        const char* tls;
        bool toPlain;  // against the plain server, else the one offering TLS
        bool loggedIn;
        bool authSent;
    };
    // The case with no tls element expects the same as "try": AUTH is sent and the plain login
    // still goes ahead.
    const Case cases[] = {
        {"off to a plain server", "off", true, true, false},
        {"try to a plain server", "try", true, true, true},
        {"a file without the setting", "", true, true, true},
        {"require to a plain server", "require", true, false, true},
        {"off to a TLS server", "off", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string definition = folder.base() + "d.txt";
        if (c.toPlain) {
            writeDefinition(definition, plain.port(), test::FtpServer::kUser,
                            test::FtpServer::kPassword, "", c.tls);
        } else {
            writeDefinition(definition, offering.port(), test::VsftpdTlsServer::kUser,
                            test::VsftpdTlsServer::kPassword, "", c.tls);
        }
        // Clears the plain server's counts so that LOGIN is counted per case.
        plain.reset();
        UploadRun run(folder.base() + "ftp-trust");
        // ftpconnect is called on its own here, so the password is put on transfers beforehand.
        run.transfers.ftpPassword =
            c.toPlain ? test::FtpServer::kPassword : test::VsftpdTlsServer::kPassword;
        // loggedIn turns false only on FtpError; any other exception fails the test.
        bool loggedIn = true;
        try {
            ftpconnect(run.transfers, definition);
        } catch (const FtpError&) {
            loggedIn = false;
        }
        EXPECT_EQ(loggedIn, c.loggedIn);
        const std::vector<std::string>& sent = run.transfers.ftp().sentCommands();
        const auto sentAny = [&sent](const std::string& prefix) {
            return std::any_of(sent.begin(), sent.end(),
                               [&prefix](const std::string& s) { return s.starts_with(prefix); });
        };
        EXPECT_EQ(sentAny("AUTH "), c.authSent);
        // The user name goes out only once the session is what the setting asks for.
        EXPECT_EQ(sentAny("USER "), c.loggedIn);
        // No case ends in a TLS session: "off" never asks for TLS, and the plain server cannot
        // provide it.
        EXPECT_FALSE(run.transfers.ftp().secured());
        if (c.toPlain) {
            EXPECT_EQ(plain.count("LOGIN"), c.loggedIn ? 1 : 0);
        }
    }
}

}  // namespace
}  // namespace ambrel::transfer
