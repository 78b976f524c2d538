// Uploads through the upload history: every upload recorded, bytes a target already holds
// given their recorded link when reuse is on, a history that cannot be used said once, and
// removal online through the record.

#include "core/app/recordedupload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app/madefileupload.h"
#include "core/app/remove.h"
#include "core/app/upload.h"
#include "core/storage/textfile.h"
#include "support/appfixture.h"
#include "support/formserver.h"
#include "support/ftpserver.h"

namespace ambrel::app {
namespace {

constexpr const char* kRoot = "http://pics.example/u";

class RecordedUploadTest : public test::AppFixture {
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
        AppFixture::SetUp();
        s_ftp->reset();
        std::ofstream(root + "a.jpg") << "LOCALJPEG";
        test::writeFtpDefinition(folder + "upfiles/site.txt", kRoot, s_ftp->port(),
                                 test::FtpServer::kPassword, "pics", "/www");
        std::filesystem::create_directories(s_ftp->root() + "www");
        test::writeHtmlDefinition(folder + "upfiles/form.txt", s_form->url("/upload.php"),
                                  "<@i@>pic</@i@>\r\n", "src=\"", "\"", "", ".th");
    }
    void use(const std::string& definition) {
        core().uploadSettings().fill(folder);
        const auto& names = core().uploadSettings().names();
        core().uploadSettings().select(
            static_cast<int>(std::find(names.begin(), names.end(), definition) - names.begin()));
    }
    // Uploads a.jpg with the Upload command of a fresh run of the program and gives the
    // link it added.
    std::string uploadA(const std::string& definition, bool option = false,
                        HistoryReuse reuse = HistoryReuse::Default) {
        app.reset();
        use(definition);
        core().generalSettings().reusehistory = option;
        core().setHistoryReuse(reuse);
        listSelected({root + "a.jpg"});
        core().setWriteAdds(false);
        std::string link;
        Added added(link);
        core().addObserver(&added);
        EXPECT_TRUE(core().runCommand([&] { fxupload(core()); }));
        core().removeObserver(&added);
        return link;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : ui.messages) {
            out.push_back(m.text);
        }
        return out;
    }
    history::History history() { return history::History(folder); }

    struct Added : AppObserver {
        explicit Added(std::string& link) : m_link(link) {}
        void linkAdded(const std::string& link) override { m_link = link; }
        std::string& m_link;
    };

    static inline test::FtpServer* s_ftp = nullptr;
    static inline test::FormServer* s_form = nullptr;
};

TEST_F(RecordedUploadTest, SecondUploadOfTheSameBytesIsReusedOnlyWhenAsked) {
    const std::string first = std::string(kRoot) + "/pics/a.jpg";
    const std::string again = std::string(kRoot) + "/pics/a_1.jpg";
    const struct {
        const char* name;
        bool option;
        HistoryReuse reuse;
        bool reused;
    } cases[] = {
        {"ftp uploads again by default", false, HistoryReuse::Default, false},
        {"the option switches reuse on", true, HistoryReuse::Default, true},
        {"again overrides the option", true, HistoryReuse::Never, false},
        {"reuse overrides the default", false, HistoryReuse::Always, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_ftp->reset();
        std::filesystem::create_directories(s_ftp->root() + "www");
        for (const char* end : {"", "-wal", "-shm"}) {
            std::filesystem::remove(history::History::fileIn(folder) + end);
        }
        EXPECT_EQ(uploadA("site", c.option, c.reuse), first);
        ui.messages.clear();
        const std::string second = uploadA("site", c.option, c.reuse);
        EXPECT_EQ(second, c.reused ? first : again);
        EXPECT_EQ(std::filesystem::exists(s_ftp->root() + "www/pics/a_1.jpg"), !c.reused);
        EXPECT_EQ(s_ftp->count("STOR"), c.reused ? 1 : 2);
        if (c.reused) {
            ASSERT_EQ(ui.messages.size(), 1U);
            EXPECT_EQ(ui.messages[0].icon, platform::MessageIcon::Information);
            EXPECT_NE(ui.messages[0].text.find(root + "a.jpg was uploaded to \"site\" before"),
                      std::string::npos);
            EXPECT_NE(ui.messages[0].text.find(first), std::string::npos);
        } else {
            EXPECT_EQ(texts(), std::vector<std::string>{});
        }
        EXPECT_EQ(history().list().size(), c.reused ? 1U : 2U);
    }
}

TEST_F(RecordedUploadTest, EveryKindRecordsWhatWasSentAndWhatCameBack) {
    const std::string ftpLink = uploadA("site");
    const std::string formLink = uploadA("form");
    EXPECT_EQ(formLink, s_form->url("/stored/a.jpg"));
    const std::vector<history::Record> records = history().list();
    ASSERT_EQ(records.size(), 2U);
    const history::Record& form = records[0];
    const history::Record& ftp = records[1];
    for (const history::Record* r : {&form, &ftp}) {
        EXPECT_EQ(r->source, root + "a.jpg");
        EXPECT_EQ(r->sha256, history::sha256Hex("LOCALJPEG"));
        EXPECT_EQ(r->size, 9U);
        EXPECT_FALSE(r->time.empty());
    }
    EXPECT_EQ(ftp.target, "site");
    EXPECT_EQ(ftp.kind, "ftp");
    EXPECT_EQ(ftp.link, ftpLink);
    EXPECT_EQ(ftp.remoteName, "a.jpg");
    EXPECT_EQ(ftp.deletion, "/www/pics/a.jpg");
    EXPECT_EQ(form.target, "form");
    EXPECT_EQ(form.kind, "html");
    EXPECT_EQ(form.link, formLink);
    EXPECT_EQ(form.deletion, "");

    // A picture tool's made file goes through the history too.
    core().generalSettings().reusehistory = true;
    use("site");
    std::filesystem::copy_file(root + "a.jpg", root + "made.jpg");
    EXPECT_TRUE(uploadMadeFile(core(), root + "made.jpg"));
    EXPECT_EQ(history().list().size(), 2U);
    EXPECT_EQ(s_ftp->count("STOR"), 1);
}

TEST_F(RecordedUploadTest, AHistoryThatCannotBeOpenedIsSaidOnceAndUploadsGoOn) {
    std::filesystem::create_directory(history::History::fileIn(folder));
    std::ofstream(root + "b.jpg") << "OTHER";
    use("site");
    listSelected({root + "a.jpg", root + "b.jpg"});
    EXPECT_TRUE(core().runCommand([&] { fxupload(core()); }));
    EXPECT_TRUE(std::filesystem::exists(s_ftp->root() + "www/pics/a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(s_ftp->root() + "www/pics/b.jpg"));
    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_TRUE(ui.messages[0].text.starts_with("The upload history cannot be used"))
        << ui.messages[0].text;
}

// The start folder moved after the upload: the link no longer says where the file is, the
// record still does. Once deleted, the record is gone, so the link is never given again.
TEST_F(RecordedUploadTest, RemoveOnlineDeletesWhatTheRecordNames) {
    const std::string link = uploadA("site");
    test::writeFtpDefinition(folder + "upfiles/site.txt", kRoot, s_ftp->port(),
                             test::FtpServer::kPassword, "pics", "");
    core().pictures().assign({{"a", link}});
    core().pictures().setSelection({0});
    RemoveOnline window(core());
    ui.onProcessEvents = [&] {
        if (ui.isWindowVisible(platform::Window::RemoveOnline)) {
            window.yes();
        }
    };
    window.fxremove();
    EXPECT_EQ(texts(), std::vector<std::string>{"Done !"});
    EXPECT_FALSE(std::filesystem::exists(s_ftp->root() + "www/pics/a.jpg"));
    EXPECT_TRUE(core().pictures().empty());
    EXPECT_TRUE(history().findByLink(link).empty());
}

}  // namespace
}  // namespace ambrel::app
