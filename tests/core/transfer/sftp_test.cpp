// Uploads to an SFTP target against Debian's OpenSSH server on 127.0.0.1: names, links and
// deletion, the host key trusted on first use and refused when it changes, and the logins
// the server refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/scripted_ui.h"
#include "core/servers/sftpform.h"
#include "core/storage/textfile.h"
#include "core/transfer/ftptrust.h"
#include "core/transfer/sftptarget.h"
#include "core/transfer/transfers.h"
#include "support/sshserver.h"
#include "support/tempfolder.h"

namespace ambrel::transfer {
namespace {

constexpr const char* kRoot = "http://pics.example/u";

class Sftp : public test::TempFolderTest {
protected:
    static void SetUpTestSuite() {
        if (test::SshServer::installed()) {
            s_server = std::make_unique<test::SshServer>();
            s_noLogin = s_server->whyNoLogin();
        }
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        if (!s_server) {
            GTEST_SKIP() << "OpenSSH's server is not installed (Debian package openssh-server)";
        }
        if (!s_noLogin.empty()) {
            GTEST_SKIP() << "sshd does not log this user in: " << s_noLogin;
        }
        TempFolderTest::SetUp();
        std::filesystem::create_directory(m_dir + "upfiles");
        transfers.trustFile = m_dir + "ftp-trust";
        std::ofstream(m_dir + "p.jpg") << "JPEGDATA";
        for (const auto& item : std::filesystem::directory_iterator(server().root())) {
            std::filesystem::remove_all(item.path());
        }
    }

    static test::SshServer& server() { return *s_server; }

    servers::SftpDefinition values(const test::SshServer& on) const {
        servers::SftpDefinition d;
        d.url = kRoot;
        d.host = "127.0.0.1";
        d.port = std::to_string(on.port());
        d.login = test::SshServer::user();
        d.keyFile = on.plainKey();
        d.dir = "pics";
        return d;
    }

    std::unique_ptr<UploadTarget> target(const servers::SftpDefinition& d,
                                         const std::string& name = "box") {
        const std::string file = m_dir + "upfiles/" + name + ".txt";
        storage::writeFileAtomically(file, servers::sftpDefinitionText(d));
        return makeSftpTarget(transfers, name, file);
    }
    // The key of the server trusted for the definition, as a run that said yes keeps it.
    void trust(const std::string& name = "box") {
        FtpTrustStore(sftpTrustFile(transfers.trustFile))
            .keep(m_dir + "upfiles/" + name + ".txt", "127.0.0.1", server().port(),
                  {server().hostFingerprint(), server().hostFingerprint()});
    }

    static std::string failure(const std::function<void()>& body) {
        try {
            body();
        } catch (const TargetError& e) {
            return e.what();
        }
        return "(no failure)";
    }

    static inline std::unique_ptr<test::SshServer> s_server;
    static inline std::string s_noLogin;
    platform::ScriptedUi ui;
    Transfers transfers{ui};
};

TEST_F(Sftp, UploadsUnderFreeNamesOverOneConnection) {
    trust();
    std::filesystem::create_directory(server().root() + "pics");
    std::ofstream(server().root() + "pics/p.jpg") << "old";
    std::ofstream(server().root() + "pics/p_2.jpg").close();  // empty: left by a cut upload
    const auto box = target(values(server()));
    const TargetRun run(*box);
    box->prepare();
    const std::vector<std::string> expected = {"p_1.jpg", "p_2.jpg", "p_3.jpg"};
    for (const std::string& name : expected) {
        const UploadedFile up = box->upload(m_dir + "p.jpg", "/home/me/p.jpg");
        EXPECT_EQ(up.link, std::string(kRoot) + "/" + name);
        EXPECT_EQ(up.deletion, "pics/" + name);
        EXPECT_EQ(up.remoteName, name);
        EXPECT_EQ(storage::readBytes(server().root() + "pics/" + name), "JPEGDATA");
    }
    EXPECT_EQ(storage::readBytes(server().root() + "pics/p.jpg"), "old");
    EXPECT_EQ(box->freeName("http://elsewhere.example/a/p.jpg"), "p_4.jpg");
    EXPECT_EQ(dynamic_cast<SftpTarget&>(*box).connections(), 1);
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(Sftp, MakesTheFolderOneLevelDeepOnly) {
    trust();
    const struct {
        const char* dir;
        const char* error;  // "" when the upload lands
        const char* landed;
    } cases[] = {
        {"new", "", "new/p.jpg"},
        {"new/", "", "new/p.jpg"},
        {"", "", "p.jpg"},
        {"my \"pics\"", "", "my \"pics\"/p.jpg"},
        {"absent/new", "No such file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        for (const auto& item : std::filesystem::directory_iterator(server().root())) {
            std::filesystem::remove_all(item.path());
        }
        servers::SftpDefinition d = values(server());
        d.dir = c.dir;
        const auto box = target(d);
        const TargetRun run(*box);
        const std::string error = failure([&] { box->upload(m_dir + "p.jpg", "p.jpg"); });
        if (*c.error == '\0') {
            EXPECT_EQ(error, "(no failure)");
            EXPECT_EQ(storage::readBytes(server().root() + c.landed), "JPEGDATA");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST_F(Sftp, AnAbsoluteFolderIsFromTheRoot) {
    trust();
    servers::SftpDefinition d = values(server());
    d.dir = server().root() + "abs";
    const auto box = target(d);
    const TargetRun run(*box);
    const UploadedFile up = box->upload(m_dir + "p.jpg", "p.jpg");
    EXPECT_EQ(up.deletion, server().root() + "abs/p.jpg");
    EXPECT_EQ(storage::readBytes(server().root() + "abs/p.jpg"), "JPEGDATA");
}

TEST_F(Sftp, RemovesWhatItUploaded) {
    trust();
    const auto box = target(values(server()));
    const TargetRun run(*box);
    const UploadedFile up = box->upload(m_dir + "p.jpg", "p.jpg");
    box->remove(up.deletion);
    EXPECT_FALSE(std::filesystem::exists(server().root() + "pics/p.jpg"));
    EXPECT_NE(failure([&] { box->remove(up.deletion); }).find("No such file"), std::string::npos);
    EXPECT_NE(failure([&] { box->remove(""); }).find("no way to delete"), std::string::npos);
}

TEST_F(Sftp, AsksOnceBeforeTrustingAHostKey) {
    const std::string fingerprint = server().hostFingerprint();
    // No: nothing is kept, nothing sent, and the next run asks again.
    ui.yesNoAnswers = {false};
    {
        const auto box = target(values(server()));
        const TargetRun run(*box);
        const std::string error = failure([&] { box->upload(m_dir + "p.jpg", "p.jpg"); });
        EXPECT_NE(error.find("was not trusted"), std::string::npos) << error;
        EXPECT_NE(error.find(fingerprint), std::string::npos) << error;
    }
    ASSERT_EQ(ui.questions.size(), 1U);
    EXPECT_NE(ui.questions[0].find("SHA-256 fingerprint: " + fingerprint), std::string::npos);
    EXPECT_NE(ui.questions[0].find("Trust this host key for 127.0.0.1?"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(server().root() + "pics"));

    // Yes: the upload goes on in the same run, and later runs do not ask.
    ui.yesNoAnswers = {true};
    for (int runs = 0; runs < 2; ++runs) {
        const auto box = target(values(server()));
        const TargetRun run(*box);
        box->upload(m_dir + "p.jpg", "p.jpg");
    }
    EXPECT_EQ(ui.questions.size(), 2U);
    EXPECT_EQ(storage::readBytes(server().root() + "pics/p_1.jpg"), "JPEGDATA");

    // The decision is the definition's: another one on the same server asks for itself.
    ui.yesNoAnswers = {false};
    const auto other = target(values(server()), "other");
    const TargetRun run(*other);
    EXPECT_NE(failure([&] { other->prepare(); }), "(no failure)");
    EXPECT_EQ(ui.questions.size(), 3U);
}

TEST_F(Sftp, RefusesAChangedHostKeyNamingBoth) {
    test::SshServer moved;
    servers::SftpDefinition d = values(moved);
    ui.yesNoAnswers = {true};
    {
        const auto box = target(d);
        const TargetRun run(*box);
        box->prepare();
    }
    const std::string before = moved.hostFingerprint();
    moved.changeHostKey();
    const std::string after = moved.hostFingerprint();
    ASSERT_NE(before, after);
    const auto box = target(d);
    const TargetRun run(*box);
    const std::string error = failure([&] { box->upload(m_dir + "p.jpg", "p.jpg"); });
    EXPECT_NE(error.find("has changed"), std::string::npos) << error;
    EXPECT_NE(error.find(before), std::string::npos) << error;
    EXPECT_NE(error.find(after), std::string::npos) << error;
    EXPECT_EQ(ui.questions.size(), 1U);  // no second question
    EXPECT_FALSE(std::filesystem::exists(moved.root() + "pics/p.jpg"));
}

TEST_F(Sftp, LogsInWithAKeyLockedByAPassphrase) {
    trust();
    servers::SftpDefinition d = values(server());
    d.keyFile = server().lockedKey();
    // Kept in the definition: nothing is asked.
    d.secret = test::SshServer::kPassphrase;
    {
        const auto box = target(d);
        const TargetRun run(*box);
        box->upload(m_dir + "p.jpg", "p.jpg");
    }
    EXPECT_TRUE(ui.questions.empty());
    // Left out of it: asked once for the whole run.
    d.secret.clear();
    ui.promptAnswers = {std::string(test::SshServer::kPassphrase)};
    const auto box = target(d);
    const TargetRun run(*box);
    box->upload(m_dir + "p.jpg", "p.jpg");
    box->upload(m_dir + "p.jpg", "p.jpg");
    ASSERT_EQ(ui.questions.size(), 1U);
    EXPECT_NE(ui.questions[0].find(server().lockedKey()), std::string::npos);
    EXPECT_EQ(storage::readBytes(server().root() + "pics/p_2.jpg"), "JPEGDATA");
}

TEST_F(Sftp, SaysWhyALoginIsRefused) {
    trust();
    const struct {
        const char* name;
        std::string key;
        std::string secret;
        std::string user;
        std::string error;
    } cases[] = {
        {"key the server does not know", server().strangerKey(), "", test::SshServer::user(),
         "refused the login"},
        {"wrong passphrase", server().lockedKey(), "wrong", test::SshServer::user(),
         "refused the login"},
        {"another user", server().plainKey(), "", "nobody-here", "refused the login"},
        {"missing key file", m_dir + "none", "", test::SshServer::user(), "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers::SftpDefinition d = values(server());
        d.keyFile = c.key;
        d.secret = c.secret;
        d.login = c.user;
        const auto box = target(d);
        const TargetRun run(*box);
        const std::string error = failure([&] { box->upload(m_dir + "p.jpg", "p.jpg"); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(server().root() + "pics"));
}

TEST_F(Sftp, CancelCutsTheUploadUnderWay) {
    trust();
    const std::string big = m_dir + "big.bin";
    std::ofstream(big) << std::string(64 << 20, 'x');
    ui.onProcessEvents = [this] {
        if (transfers.progress().transferValue > 0) {
            transfers.progress().cancelFlag = 'n';
        }
    };
    const auto box = target(values(server()));
    const TargetRun run(*box);
    const std::string error = failure([&] { box->upload(big, "big.bin"); });
    EXPECT_NE(error.find("Cancelled"), std::string::npos) << error;
    EXPECT_LT(std::filesystem::file_size(server().root() + "pics/big.bin"), 64U << 20);
}

TEST_F(Sftp, AFailedUploadLeavesNothing) {
    test::SshServer full(4096);
    std::ofstream(m_dir + "big.jpg") << std::string(100000, 'x');
    ui.yesNoAnswers = {true};
    const auto box = target(values(full));
    const TargetRun run(*box);
    const std::string error = failure([&] { box->upload(m_dir + "big.jpg", "big.jpg"); });
    EXPECT_NE(error.find("Cannot upload \"pics/big.jpg\" on 127.0.0.1: the server could not "
                         "write it; its disk may be full"),
              std::string::npos)
        << error;
    EXPECT_FALSE(std::filesystem::exists(full.root() + "pics/big.jpg"));
    // The run goes on: a file that fits lands under the name.
    EXPECT_EQ(box->upload(m_dir + "p.jpg", "big.jpg").remoteName, "big.jpg");
}

TEST(SftpDefinitionFile, ReadsBackWhatItWrites) {
    servers::SftpDefinition d;
    d.url = "https://pics.example/a?b=1&c=<2>";
    d.host = "example.org";
    d.port = "2222";
    d.login = "me";
    d.keyFile = "/home/me/.ssh/id_ed25519";
    d.secret = "p<a>s&s</pass>";
    d.dir = "/var/www/pics";
    const std::string text = servers::sftpDefinitionText(d);
    EXPECT_NE(text.find("\r\n<sftp>\r\n"), std::string::npos);
    EXPECT_EQ(servers::readSftpDefinition(servers::ServerDefinition{text}), d);
    // A file without a port means SSH's own.
    EXPECT_EQ(servers::readSftpDefinition(servers::ServerDefinition{"<sftp>"}).port, "22");
}

TEST(SftpDefinitionFile, RefusesToSaveWhatCannotWork) {
    const servers::SftpDefinition good{"http://x", "h", "22", "me", "", "", ""};
    const struct {
        const char* name;
        servers::SftpDefinition values;
        const char* refusal;
    } cases[] = {
        {"box", good, ""},
        {"a.b", good, "No dots please"},
        {"box", {"", "h", "22", "me", "", "", ""}, "Enter a root for your files"},
        {"box", {"http://x", "", "22", "me", "", "", ""}, "Enter a host"},
        {"box", {"http://x", "h", "", "me", "", "", ""}, "Enter a port"},
        {"box",
         {"http://x", "h", "70000", "me", "", "", ""},
         "The port must be a number from 1 to 65535"},
        {"box",
         {"http://x", "h", "2x", "me", "", "", ""},
         "The port must be a number from 1 to 65535"},
        {"box", {"http://x", "h", "22", "", "", "", ""}, "Enter a login"},
        {"", good, "Enter a name for the output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.refusal);
        EXPECT_EQ(servers::sftpSaveRefusal("/nonexistent/", c.name, c.values, true), c.refusal);
    }
}

}  // namespace
}  // namespace ambrel::transfer
