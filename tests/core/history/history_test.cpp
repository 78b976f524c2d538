// The upload history: what is kept comes back as it was, the lookups find the right upload,
// several processes recording at once lose nothing, and a file it cannot use is refused
// with its name and left as it is.
#include "core/history/history.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/storage/textfile.h"
#include "support/processes.h"
#include "support/tempfolder.h"

namespace ambrel::test {
namespace {

using history::Filter;
using history::History;
using history::HistoryError;
using history::Record;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

Record upload(const std::string& name, const std::string& target, const std::string& time,
              const std::string& bytes = "") {
    Record r;
    r.source = "/home/me/pictures/" + name + ".jpg";
    r.sha256 = history::sha256Hex(bytes.empty() ? name : bytes);
    r.size = (bytes.empty() ? name : bytes).size();
    r.target = target;
    r.kind = target == "ftp-home" ? "ftp" : "api";
    r.remoteName = name + ".jpg";
    r.link = "https://" + target + ".example.net/" + name + ".jpg";
    r.thumbnail = "https://" + target + ".example.net/t/" + name + ".jpg";
    r.deletion = "https://" + target + ".example.net/delete/" + name;
    r.time = time;
    return r;
}

std::vector<std::string> names(const std::vector<Record>& records) {
    std::vector<std::string> found;
    found.reserve(records.size());
    for (const Record& r : records) {
        found.push_back(r.remoteName);
    }
    return found;
}

class HistoryTest : public TempFolderTest {};

TEST_F(HistoryTest, DigestOfAFileIsTheSha256AndSizeOfItsBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* sha256;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"three bytes", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Longer than one read, ending in the middle of one.
        {"a million bytes", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = m_dir + "picture.bin";
        spit(file, c.bytes);
        const history::Digest digest = history::digestFile(file);
        EXPECT_EQ(digest.sha256, c.sha256);
        EXPECT_EQ(digest.size, c.bytes.size());
        EXPECT_EQ(history::sha256Hex(c.bytes), c.sha256);
    }
    EXPECT_THROW(history::digestFile(m_dir + "missing.jpg"), storage::IoError);
}

// Text that breaks SQL built from strings, or an encoding that is not careful, must come
// back byte for byte and be found by itself.
TEST_F(HistoryTest, AwkwardTextIsKeptAndFoundAsItIs) {
    const std::string awkward[] = {
        "O'Brien's \"best\" picture", "'); DROP TABLE uploads; --", "Zürich — 東京 🌅 Ελλάδα",
        "100% of_the\\picture",       "two\nlines\tand\rreturns",
    };
    {
        History h(m_dir);
        for (const std::string& text : awkward) {
            Record r = upload("x", text, "2026-12-01T10:00:00Z", text);
            r.source = "/home/me/" + text + ".png";
            r.remoteName = text;
            r.link = "https://h.example.net/" + text;
            r.id = h.record(r);
            EXPECT_EQ(h.findByContent(r.sha256, text), r) << text;
        }
    }
    History reopened(m_dir);
    ASSERT_EQ(reopened.list().size(), std::size(awkward));
    for (const std::string& text : awkward) {
        SCOPED_TRACE(text);
        Filter byText;
        byText.query = text;
        const std::vector<Record> found = reopened.list(byText);
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].remoteName, text);
        EXPECT_EQ(found[0].source, "/home/me/" + text + ".png");
        EXPECT_EQ(reopened.findByLink("https://h.example.net/" + text).size(), 1U);
    }
}

TEST_F(HistoryTest, ListFiltersByTargetDateAndText) {
    History h(m_dir);
    h.record(upload("sunset", "ftp-home", "2026-11-30T23:59:59Z"));
    h.record(upload("beach", "imgur", "2026-12-01T00:00:00Z"));
    h.record(upload("Sunrise", "imgur", "2026-12-01T10:00:00Z"));
    h.record(upload("city", "ftp-home", "2026-12-02T08:30:00Z"));
    struct Case {
        const char* name;
        std::string target, since, query;
        std::size_t limit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"everything, newest first",
         "",
         "",
         "",
         0,
         {"city.jpg", "Sunrise.jpg", "beach.jpg", "sunset.jpg"}},
        {"one target", "imgur", "", "", 0, {"Sunrise.jpg", "beach.jpg"}},
        {"a target name is not a piece of one", "img", "", "", 0, {}},
        {"since a date takes in its midnight",
         "",
         "2026-12-01",
         "",
         0,
         {"city.jpg", "Sunrise.jpg", "beach.jpg"}},
        {"since a time with its zone letter",
         "",
         "2026-12-01T10:00Z",
         "",
         0,
         {"city.jpg", "Sunrise.jpg"}},
        {"since a time written with a space", "", "2026-12-01 10:00:01", "", 0, {"city.jpg"}},
        {"text in any case", "", "", "SUN", 0, {"Sunrise.jpg", "sunset.jpg"}},
        {"text in a link", "", "", "ftp-home.example", 0, {"city.jpg", "sunset.jpg"}},
        {"a wildcard of LIKE is a plain letter", "", "", "s_n", 0, {}},
        {"all filters at once", "imgur", "2026-12-01T05:00", "sun", 0, {"Sunrise.jpg"}},
        {"the newest few", "", "", "", 2, {"city.jpg", "Sunrise.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Filter filter;
        filter.target = c.target;
        filter.since = c.since;
        filter.query = c.query;
        filter.limit = c.limit;
        EXPECT_EQ(names(h.list(filter)), c.expected);
    }
}

TEST_F(HistoryTest, TheSameBytesToTheSameTargetGiveTheNewestUpload) {
    History h(m_dir);
    const Record first = upload("first", "imgur", "2026-12-01T10:00:00Z", "bytes");
    const Record again = upload("again", "imgur", "2026-12-01T09:00:00Z", "bytes");
    const Record elsewhere = upload("elsewhere", "ftp-home", "2026-12-02T10:00:00Z", "bytes");
    const std::int64_t firstId = h.record(first);
    // Recorded later though its clock said earlier: the later record is the newer upload.
    const std::int64_t againId = h.record(again);
    h.record(elsewhere);
    const std::string sha = history::sha256Hex("bytes");

    std::optional<Record> found = h.findByContent(sha, "imgur");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, againId);
    EXPECT_EQ(found->link, again.link);
    EXPECT_EQ(found->deletion, again.deletion);
    EXPECT_FALSE(h.findByContent(sha, "flickr").has_value());
    EXPECT_FALSE(h.findByContent(history::sha256Hex("other bytes"), "imgur").has_value());

    EXPECT_TRUE(h.remove(againId));
    EXPECT_FALSE(h.remove(againId));
    found = h.findByContent(sha, "imgur");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, firstId);
    // A removed record's id is not given to the next one.
    EXPECT_GT(h.record(again), againId);
}

TEST_F(HistoryTest, ALinkOrThumbnailFindsEveryUploadThatGaveIt) {
    History h(m_dir);
    h.record(upload("a", "imgur", "2026-12-01T10:00:00Z"));
    h.record(upload("a", "ftp-home", "2026-12-01T11:00:00Z"));
    Record sameLink = upload("b", "imgur", "2026-12-01T12:00:00Z");
    sameLink.link = "https://imgur.example.net/a.jpg";
    h.record(sameLink);
    EXPECT_EQ(names(h.findByLink("https://imgur.example.net/a.jpg")),
              (std::vector<std::string>{"b.jpg", "a.jpg"}));
    EXPECT_EQ(names(h.findByLink("https://ftp-home.example.net/t/a.jpg")),
              (std::vector<std::string>{"a.jpg"}));
    EXPECT_TRUE(h.findByLink("https://imgur.example.net/").empty());
}

TEST_F(HistoryTest, RecordTimeDefaultsToNowInUtc) {
    History h(m_dir);
    const std::string before = history::utcNow();
    h.record(upload("now", "imgur", ""));
    const std::string after = history::utcNow();
    const std::string time = h.list().at(0).time;
    EXPECT_EQ(time.size(), std::string("2026-12-13T22:24:07Z").size()) << time;
    EXPECT_EQ(time.back(), 'Z');
    EXPECT_LE(before, time);
    EXPECT_GE(after, time);
}

// The window and several `ambrel` processes record at once: every record lands.
TEST_F(HistoryTest, ProcessesRecordingAtOnceLoseNoRecord) {
    constexpr int kWriters = 4;
    constexpr int kRecords = 200;
    // The first open happens in the children too: creating the tables is contended as well.
    runTogether(kWriters, [&](int w) {
        History h(m_dir);
        for (int i = 0; i < kRecords; ++i) {
            h.record(upload("w" + std::to_string(w) + "-" + std::to_string(i), "imgur",
                            "2026-12-01T10:00:00Z"));
        }
    });
    History h(m_dir);
    const std::vector<Record> all = h.list();
    std::set<std::string> kept;
    std::set<std::int64_t> ids;
    for (const Record& r : all) {
        kept.insert(r.remoteName);
        ids.insert(r.id);
    }
    std::string lost;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i) + ".jpg";
            if (kept.count(name) == 0) {
                lost += " " + name;
            }
        }
    }
    EXPECT_EQ(lost, "");
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kWriters * kRecords));
    EXPECT_EQ(ids.size(), all.size());
}

TEST_F(HistoryTest, TheFileIsTheOwnersAlone) {
    const mode_t old = ::umask(022);
    {
        History h(m_dir);
        h.record(upload("a", "imgur", ""));
        struct stat st {};
        ASSERT_EQ(::stat(History::fileIn(m_dir).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600U);
        ASSERT_EQ(::stat((History::fileIn(m_dir) + "-wal").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600U);
    }
    ::umask(old);
}

// What cannot be used is refused with the file's name, and a file another program or version
// wrote is not changed by the refusal.
TEST_F(HistoryTest, AFileItCannotUseIsRefusedNamedAndLeftAlone) {
    const std::string file = History::fileIn(m_dir);
    auto newer = [&] {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE uploads (id INTEGER PRIMARY KEY, colour TEXT);"
                               "PRAGMA user_version = 2;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        HistoryError::Kind kind;
        const char* says;
    };
    const Case cases[] = {
        {"a later version's format", newer, HistoryError::Kind::Newer, "newer version"},
        {"text, not a database", [&] { spit(file, std::string(5000, 'x')); },
         HistoryError::Kind::Corrupt, "not a database"},
        {"a database's header over garbage",
         [&] { spit(file, std::string("SQLite format 3") + '\0' + std::string(8000, '\xee')); },
         HistoryError::Kind::Corrupt, "not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        c.make();
        const std::string before = slurp(file);
        try {
            History h(m_dir);
            ADD_FAILURE() << "opened";
        } catch (const HistoryError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.file(), file);
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(slurp(file), before);
        EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    }
}

TEST_F(HistoryTest, AFolderItCannotWriteIsRefusedNamed) {
    spit(m_dir + "plain", "a file where the data folder should be");
    for (const std::string& folder : {m_dir + "plain/", m_dir + "missing/"}) {
        SCOPED_TRACE(folder);
        try {
            History h(folder);
            ADD_FAILURE() << "opened";
        } catch (const HistoryError& e) {
            EXPECT_EQ(e.kind(), HistoryError::Kind::Unavailable);
            EXPECT_NE(std::string(e.what()).find(folder + "history.sqlite"), std::string::npos)
                << e.what();
        }
    }
}

// Run as another user when the test runs as root, whom no permission stops.
bool dropPrivileges() {
    if (::geteuid() != 0) {
        return true;
    }
    const uid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
           ::setresuid(nobody, nobody, nobody) == 0;
}

// A read-only data folder, with a history from earlier or without one: the error says so
// and names the file, so the caller can upload without a record.
TEST_F(HistoryTest, AReadOnlyDataFolderIsRefusedNamed) {
    const std::string file = History::fileIn(m_dir);
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with a history from earlier" : "without a history");
        std::filesystem::remove(file);
        if (earlier) {
            History(m_dir).record(upload("a", "imgur", ""));
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chown(m_dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(m_dir.c_str(), 0555), 0);
        const std::string seen = inChildProcess([&] {
            if (!dropPrivileges()) {
                return std::string("cannot drop privileges");
            }
            try {
                History h(m_dir);
                h.record(upload("b", "imgur", ""));
                return std::string("recorded");
            } catch (const HistoryError& e) {
                return std::string(e.kind() == HistoryError::Kind::Unavailable ? "unavailable: "
                                                                               : "other: ") +
                       e.what();
            }
        });
        ::chmod(m_dir.c_str(), 0755);
        EXPECT_TRUE(seen.starts_with("unavailable: ")) << seen;
        EXPECT_NE(seen.find(file), std::string::npos) << seen;
    }
}

}  // namespace
}  // namespace ambrel::test
