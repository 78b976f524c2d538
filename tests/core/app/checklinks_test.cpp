/*
 * Tests the link check (fxChecklinks) and its dry run (deadLinks) on the selected rows of the
 * picture list. It uses local files and one HTTP test server shared by the suite, whose paths
 * choose the body size, the status code or a redirect. fill() replaces the list and selects every
 * row, and paths() reads the shown paths back. The checks cover which entries leave for a missing
 * file or a not-found status, how a not-found code in an upload definition changes that status,
 * that the kept entries are saved to listing/default.fifi, and that the dry run changes nothing.
 */
#include "core/app/checklinks.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/storage/listfile.h"
#include "support/appfixture.h"
#include "support/ftpserver.h"
#include "support/httpserver.h"

namespace ambrel::app {
namespace {

class CheckLinksTest : public test::AppFixture {
protected:
    // One server serves the whole suite: created before the first test and deleted after the last.
    static void SetUpTestSuite() { s_http = new test::HttpServer; }
    static void TearDownTestSuite() { delete s_http; }

    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& e : core().pictures().entries()) {
            out.push_back(e.path);
        }
        return out;
    }
    void fill(const std::vector<std::string>& list) {
        std::vector<storage::Entry> entries;
        std::vector<int> rows;
        for (const std::string& p : list) {
            // The row index is taken before the push, so it equals the new entry's position and
            // every entry ends up selected. All entries share the name "n".
            rows.push_back(static_cast<int>(entries.size()));
            entries.push_back({"n", p});
        }
        core().pictures().assign(entries);
        core().pictures().setSelection(rows);
    }

    static inline test::HttpServer* s_http = nullptr;
};

// Without a definition, 404 removes its entry and 410 keeps it. With "410" set, 410 removes and
// 404 stays, so the set code takes the place of 404 rather than adding to it. The 500 and the
// redirect stay in both cases, and the missing local file leaves in both.
TEST_F(CheckLinksTest, GoneFilesAndNotFoundAddressesLeave) {
    std::ofstream(root + "here.jpg") << "x";
    const std::string ok = s_http->url("/size/10/a.jpg");
    const std::string e404 = s_http->url("/status/404/b.jpg");
    const std::string e410 = s_http->url("/status/410/c.jpg");
    const std::string e500 = s_http->url("/status/500/d.jpg");
    const std::string moved = s_http->url("/redirect/1/e.jpg");
    const struct {
        const char* code;  // the current definition's not-found code, "" for none
        std::vector<std::string> kept;
    } cases[] = {
        {"", {root + "here.jpg", ok, e410, e500, moved}},
        {"410", {root + "here.jpg", ok, e404, e500, moved}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Cleared each case so the single "done" message can be counted.
        ui.messages.clear();
        // An empty code writes no definition. The second case writes one and reloads the upload
        // settings from the data folder before the check.
        if (*c.code != '\0') {
            test::writeFtpDefinition(folder + "upfiles/def.txt", "http://r", 21, "", "", "", true,
                                     c.code);
            core().uploadSettings().fill(folder);
        }
        fill({root + "gone.jpg", root + "here.jpg", ok, e404, e410, e500, moved});
        fxChecklinks(core());
        EXPECT_EQ(paths(), c.kept);
        std::vector<std::string> saved;
        // The saved list file must match the list that stays shown.
        for (const auto& e : storage::readListFile(folder + "listing/default.fifi")) {
            saved.push_back(e.path);
        }
        EXPECT_EQ(saved, c.kept);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "done");
    }
}

// With no row selected there is no check, no message and no list file.
TEST_F(CheckLinksTest, NothingSelectedDoesNothing) {
    fill({root + "gone.jpg"});
    core().pictures().clearSelection();
    fxChecklinks(core());
    EXPECT_EQ(core().pictures().size(), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(exists("listing/default.fifi"));
}

TEST_F(CheckLinksTest, TheDryRunFindsWhatTheCheckRemovesAndChangesNothing) {
    std::ofstream(root + "here.jpg") << "x";
    const std::vector<std::string> all = {root + "gone.jpg", root + "here.jpg",
                                          s_http->url("/size/10/a.jpg"),
                                          s_http->url("/status/404/b.jpg")};
    fill(all);
    // deadLinks walks from the last row up, so the 404 address (row 3) comes before the missing
    // file (row 0).
    const std::vector<storage::Entry> dead = deadLinks(core());
    EXPECT_EQ(paths(), all);
    EXPECT_FALSE(exists("listing/default.fifi"));
    EXPECT_TRUE(ui.messages.empty());
    const std::vector<storage::Entry> expected = {{"n", all[3]}, {"n", all[0]}};
    EXPECT_EQ(dead, expected) << "last row first";

    std::vector<storage::Entry> removed;
    // The callback gets each removed entry, in the same last-first order as the dry run.
    fxChecklinks(core(), [&removed](const storage::Entry& e) { removed.push_back(e); });
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(paths(), (std::vector<std::string>{all[1], all[2]}));
}

}  // namespace
}  // namespace ambrel::app
