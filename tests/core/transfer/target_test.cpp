// The upload targets behind one interface: which kind a definition names, and FTP accounts
// and upload forms reached only through UploadTarget.

#include "core/transfer/target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/platform/scripted_ui.h"
#include "core/servers/definition.h"
#include "core/storage/textfile.h"
#include "core/transfer/transfers.h"
#include "support/formserver.h"
#include "support/ftpserver.h"
#include "support/tempfolder.h"

namespace ambrel::transfer {
namespace {

constexpr const char* kRoot = "http://pics.example/u";

TEST(DefinitionKind, TheMarkerDecidesAndAFormStaysAForm) {
    const struct {
        const char* name;
        std::string text;
        bool known;
        TargetKind kind;
    } cases[] = {
        {"ftp account", "<url>u</url>\r\n<ftp>\r\n<host>h</host>\r\n", true, TargetKind::Ftp},
        {"form", "<url>u</url>\r\n<html>\r\n<topost>\r\n</topost>\r\n", true, TargetKind::Html},
        {"form with a field called ftp", "<html>\r\n<topost>\r\n<ftp>1</ftp>\r\n</topost>\r\n",
         true, TargetKind::Html},
        {"form marker after an ftp field", "<topost><ftp>1</ftp></topost>\r\n<html>\r\n", true,
         TargetKind::Html},
        {"api", "<api>\r\n<url>u</url>\r\n", true, TargetKind::Api},
        {"ftp account with a login called api", "<ftp>\r\n<login><api></login>\r\n", true,
         TargetKind::Ftp},
        {"s3", "<s3>\r\n<bucket>b</bucket>\r\n", true, TargetKind::S3},
        {"sftp", "<sftp>\r\n<host>h</host>\r\n", true, TargetKind::Sftp},
        {"missing file", " ", false, TargetKind::Ftp},
        {"damaged file", "<url>u</url>\r\n<ht", false, TargetKind::Ftp},
        {"marker in another case", "<FTP>\r\n<HTML>\r\n", false, TargetKind::Ftp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TargetKind kind = TargetKind::Ftp;
        EXPECT_EQ(definitionKind(servers::ServerDefinition{c.text}, kind), c.known);
        if (c.known) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}

TEST(DefinitionKind, EachKindHasOneWordBothWays) {
    for (const TargetKind kind :
         {TargetKind::Ftp, TargetKind::Html, TargetKind::Api, TargetKind::S3, TargetKind::Sftp}) {
        TargetKind back{};
        ASSERT_TRUE(targetKindFromName(targetKindName(kind), back)) << targetKindName(kind);
        EXPECT_EQ(back, kind);
    }
    TargetKind kind{};
    for (const char* word : {"", "FTP", "form", "ftp "}) {
        EXPECT_FALSE(targetKindFromName(word, kind)) << word;
    }
}

class UploadTargets : public test::TempFolderTest {
protected:
    static void SetUpTestSuite() {
        s_ftp = new test::FtpServer;
        s_form = new test::FormServer;
    }
    static void TearDownTestSuite() {
        delete s_ftp;
        delete s_form;
    }
    void SetUp() override {
        TempFolderTest::SetUp();
        s_ftp->reset();
        std::filesystem::create_directories(m_dir + "upfiles");
        std::ofstream(m_dir + "a.jpg") << "PICTURE";
    }
    std::unique_ptr<UploadTarget> open(const std::string& name) {
        return openTarget(transfers, m_dir, name);
    }

    static inline test::FtpServer* s_ftp = nullptr;
    static inline test::FormServer* s_form = nullptr;
    platform::ScriptedUi ui;
    Transfers transfers{ui};
};

TEST_F(UploadTargets, DefinitionsThatCannotBeReachedAreRefusedByName) {
    storage::writeFileAtomically(m_dir + "upfiles/broken.txt", "<url>u</url>\r\n");
    storage::writeFileAtomically(m_dir + "upfiles/host.txt", "<api>\r\n<url>u</url>\r\n");
    const struct {
        const char* name;
        const char* words;
    } cases[] = {{"gone", "no upload definition named \"gone\""},
                 {"broken", "\"broken\" names no kind"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)open(c.name);
            ADD_FAILURE() << "opened";
        } catch (const TargetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
    // A definition of another kind opens as that kind; what it lacks is said when it is used.
    EXPECT_EQ(open("host")->kind(), TargetKind::Api);
}

// One run, one login: two uploads of one name take free names, and each handle deletes
// exactly its own file, also from a later run that logs in to another start folder.
TEST_F(UploadTargets, AnFtpAccountUploadsUnderFreeNamesAndDeletesByHandle) {
    std::filesystem::create_directories(s_ftp->root() + "www");
    test::writeFtpDefinition(m_dir + "upfiles/site.txt", kRoot, s_ftp->port(),
                             test::FtpServer::kPassword, "pics", "/www");
    const std::unique_ptr<UploadTarget> target = open("site");
    EXPECT_EQ(target->kind(), TargetKind::Ftp);
    EXPECT_EQ(target->name(), "site");
    UploadedFile first;
    UploadedFile second;
    {
        const TargetRun run(*target);
        target->prepare();
        target->prepare();
        first = target->upload(m_dir + "a.jpg", "http://elsewhere/a.jpg");
        EXPECT_EQ(target->freeName("/any/a.jpg"), "a_1.jpg");
        second = target->upload(m_dir + "a.jpg", m_dir + "a.jpg");
    }
    EXPECT_FALSE(transfers.ftp().connected());
    EXPECT_EQ(s_ftp->count("USER"), 1);
    EXPECT_EQ(first.link, std::string(kRoot) + "/pics/a.jpg");
    EXPECT_EQ(second.link, std::string(kRoot) + "/pics/a_1.jpg");
    EXPECT_EQ(first.remoteName, "a.jpg");
    EXPECT_EQ(second.remoteName, "a_1.jpg");
    EXPECT_EQ(first.thumbnail, "");
    EXPECT_EQ(first.deletion, "/www/pics/a.jpg");
    EXPECT_EQ(second.deletion, "/www/pics/a_1.jpg");
    EXPECT_EQ(storage::readBytes(s_ftp->root() + "www/pics/a_1.jpg"), "PICTURE");

    test::writeFtpDefinition(m_dir + "upfiles/site.txt", kRoot, s_ftp->port(),
                             test::FtpServer::kPassword, "pics", "");
    const std::unique_ptr<UploadTarget> later = open("site");
    {
        const TargetRun run(*later);
        later->remove(second.deletion);
        EXPECT_THROW(later->remove(second.deletion), FtpError);
        EXPECT_THROW(later->remove(""), TargetError);
    }
    EXPECT_TRUE(std::filesystem::exists(s_ftp->root() + "www/pics/a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(s_ftp->root() + "www/pics/a_1.jpg"));
}

// A run that ends on an error leaves the session for the next run's login to take up; one
// that ends normally logs out.
TEST_F(UploadTargets, AnFtpRunLogsOutOnlyWhenItEndsNormally) {
    test::writeFtpDefinition(m_dir + "upfiles/site.txt", kRoot, s_ftp->port(),
                             test::FtpServer::kPassword, "pics", "");
    const std::unique_ptr<UploadTarget> target = open("site");
    try {
        const TargetRun run(*target);
        target->prepare();
        (void)target->upload(m_dir + "missing.jpg", m_dir + "missing.jpg");
        ADD_FAILURE() << "a missing file was sent";
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(transfers.ftp().connected());
    {
        const TargetRun run(*target);
        target->prepare();
        EXPECT_EQ(target->upload(m_dir + "a.jpg", m_dir + "a.jpg").link,
                  std::string(kRoot) + "/pics/a.jpg");
    }
    EXPECT_FALSE(transfers.ftp().connected());
    EXPECT_EQ(s_ftp->count("USER"), 1);
}

TEST_F(UploadTargets, AFormGivesItsCutLinkAndNoWayToDelete) {
    test::writeHtmlDefinition(m_dir + "upfiles/form.txt", s_form->url("/upload.php"),
                              "<@i@>pic</@i@>\r\n", "src=\"", "\"", "", ".th");
    const std::unique_ptr<UploadTarget> target = open("form");
    EXPECT_EQ(target->kind(), TargetKind::Html);
    const TargetRun run(*target);
    target->prepare();
    const UploadedFile sent = target->upload(m_dir + "a.jpg", "http://elsewhere/a.jpg");
    EXPECT_EQ(sent.link, s_form->url("/stored/a.jpg"));
    EXPECT_EQ(sent.deletion, "");
    EXPECT_EQ(storage::readBytes(s_form->stored("a.jpg")), "PICTURE");
    EXPECT_EQ(target->freeName("http://elsewhere/b.png"), "b.png");
    EXPECT_THROW(target->remove(sent.deletion), TargetError);
    EXPECT_THROW(target->remove(sent.link), TargetError);
}

}  // namespace
}  // namespace ambrel::transfer
