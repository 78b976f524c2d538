#include "core/history/history.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/storage/textfile.h"
#include "core/storage/uniquefd.h"

namespace ambrel::history {

namespace {

// The layout this version writes. A later version that adds to it raises the number; a file
// with a higher one is left alone rather than half-understood.
constexpr int kFormat = 1;

// Long enough for another process to finish a burst of records, short enough that a stuck
// one shows up as an error instead of a hung upload.
constexpr int kBusyMilliseconds = 10000;

const char* const kSchema = R"sql(
CREATE TABLE uploads (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    source      TEXT    NOT NULL,
    sha256      TEXT    NOT NULL,
    size        INTEGER NOT NULL,
    target      TEXT    NOT NULL,
    kind        TEXT    NOT NULL,
    remote_name TEXT    NOT NULL,
    link        TEXT    NOT NULL,
    thumbnail   TEXT    NOT NULL,
    deletion    TEXT    NOT NULL,
    time        TEXT    NOT NULL
);
CREATE INDEX uploads_by_content ON uploads (sha256, target);
CREATE INDEX uploads_by_link ON uploads (link);
CREATE INDEX uploads_by_thumbnail ON uploads (thumbnail);
PRAGMA user_version = 1;
)sql";

const char* const kColumns =
    "id, source, sha256, size, target, kind, remote_name, link, thumbnail, deletion, time";

std::string hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

class Sha256 {
public:
    Sha256() : m_ctx(EVP_MD_CTX_new()) {
        if (m_ctx == nullptr || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(m_ctx);
            throw std::runtime_error("SHA-256 is not available from OpenSSL");
        }
    }
    ~Sha256() { EVP_MD_CTX_free(m_ctx); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const void* bytes, std::size_t count) {
        if (EVP_DigestUpdate(m_ctx, bytes, count) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
    }
    std::string hexDigest() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_ctx, digest.data(), &length) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
        return hex(digest.data(), length);
    }

private:
    EVP_MD_CTX* m_ctx;
};

// "2026-12-01T10:00Z" must take in 10:00:00 of that day: times compare as text, so the
// bound loses its zone letter and a space between date and time becomes the "T".
std::string sinceBound(std::string since) {
    if (!since.empty() && (since.back() == 'Z' || since.back() == 'z')) {
        since.pop_back();
    }
    if (since.size() > 10 && since[10] == ' ') {
        since[10] = 'T';
    }
    return since;
}

// A LIKE pattern that finds the query anywhere, its own "%", "_" and "\" taken literally.
std::string containsPattern(const std::string& query) {
    std::string pattern = "%";
    for (const char c : query) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

[[noreturn]] void fileFailed(const char* verb, const std::string& path) {
    const std::string why = std::strerror(errno);
    throw storage::IoError(std::string("Cannot ") + verb + " " + path + ": " + why, why);
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hexDigest();
}

Digest digestFile(const std::string& path) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        fileFailed("open", path);
    }
    Sha256 hash;
    Digest digest;
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fileFailed("read", path);
        }
        if (n == 0) {
            break;
        }
        hash.add(buffer.data(), static_cast<std::size_t>(n));
        digest.size += static_cast<std::uint64_t>(n);
    }
    digest.sha256 = hash.hexDigest();
    return digest;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    std::array<char, 32> text{};
    const std::size_t length =
        std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return {text.data(), length};
}

// One prepared statement, reset after every use so the next caller starts clean and the
// read it held does not keep other processes' checkpoints waiting.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt** out() { return &m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

class Use {
public:
    explicit Use(const Statement& statement) : m_stmt(statement.get()) {}
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    sqlite3_stmt* operator*() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
};

struct History::Database {
    std::string file;
    sqlite3* db = nullptr;
    Statement insert;
    Statement byContent;
    Statement byLink;
    Statement listed;
    Statement removal;

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() {
        // Closed for good once the statements, destroyed after this, are finalized.
        sqlite3_close_v2(db);
    }

    [[noreturn]] void fail(int rc, const std::string& doing) const {
        const std::string why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int primary = rc & 0xff;
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
            throw HistoryError(HistoryError::Kind::Corrupt, file,
                               "The upload history " + file + " is damaged or not a database (" +
                                   why + "); move it away and a new one is started.");
        }
        throw HistoryError(HistoryError::Kind::Unavailable, file,
                           "Cannot " + doing + " the upload history " + file + ": " + why);
    }
    void check(int rc, const std::string& doing) const {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            fail(rc, doing);
        }
    }
    void exec(const char* sql, const std::string& doing) const {
        check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), doing);
    }
    void prepare(Statement& statement, const std::string& sql) const {
        check(sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                 SQLITE_PREPARE_PERSISTENT, statement.out(), nullptr),
              "read");
    }
    int format() const {
        Statement statement;
        prepare(statement, "PRAGMA user_version");
        const Use use(statement);
        const int rc = sqlite3_step(*use);
        check(rc, "read");
        return rc == SQLITE_ROW ? sqlite3_column_int(*use, 0) : 0;
    }
    void refuseNewer(int found) const {
        if (found > kFormat) {
            throw HistoryError(HistoryError::Kind::Newer, file,
                               "The upload history " + file +
                                   " was written by a newer version of My Ambrel (format " +
                                   std::to_string(found) + ", this one reads up to format " +
                                   std::to_string(kFormat) + "); it is left as it is.");
        }
    }
    void bind(sqlite3_stmt* stmt, int index, const std::string& text) const {
        check(sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_STATIC),
              "read");
    }
    void bind(sqlite3_stmt* stmt, int index, std::int64_t value) const {
        check(sqlite3_bind_int64(stmt, index, value), "read");
    }
    static std::string text(sqlite3_stmt* stmt, int column) {
        const auto* bytes = sqlite3_column_text(stmt, column);
        return bytes == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(bytes),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    static Record row(sqlite3_stmt* stmt) {
        Record r;
        r.id = sqlite3_column_int64(stmt, 0);
        r.source = text(stmt, 1);
        r.sha256 = text(stmt, 2);
        r.size = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 3));
        r.target = text(stmt, 4);
        r.kind = text(stmt, 5);
        r.remoteName = text(stmt, 6);
        r.link = text(stmt, 7);
        r.thumbnail = text(stmt, 8);
        r.deletion = text(stmt, 9);
        r.time = text(stmt, 10);
        return r;
    }
    std::vector<Record> rows(sqlite3_stmt* stmt, std::size_t limit = 0) const {
        std::vector<Record> found;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) {
                break;
            }
            check(rc, "read");
            found.push_back(row(stmt));
            if (limit != 0 && found.size() == limit) {
                break;
            }
        }
        return found;
    }
};

std::string History::fileIn(const std::string& dataFolder) {
    return dataFolder + kFileName;
}

History::History(const std::string& dataFolder) : m_db(std::make_unique<Database>()) {
    Database& d = *m_db;
    d.file = fileIn(dataFolder);
    // Made here rather than by SQLite so that it is the owner's alone whatever the umask;
    // SQLite gives its side files the database's own permissions.
    {
        const platform::UniqueFd fd(::open(d.file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            throw HistoryError(
                HistoryError::Kind::Unavailable, d.file,
                "Cannot open the upload history " + d.file + ": " + std::strerror(errno));
        }
    }
    const int opened = sqlite3_open_v2(d.file.c_str(), &d.db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        d.fail(opened, "open");
    }
    sqlite3_extended_result_codes(d.db, 1);
    sqlite3_busy_timeout(d.db, kBusyMilliseconds);
    // Looked at before anything is written: a later version's file stays untouched.
    d.refuseNewer(d.format());
    // Readers never wait for the writer and the writer never for readers; a commit costs one
    // append to the log. NORMAL keeps every record through a crash of the program; a power
    // cut may lose the last ones, never the file.
    // Processes opening a new history together: switching to WAL and taking the write lock
    // can answer "busy" at once, without the busy handler, while another one sets it up.
    const auto settled = [&](const char* sql, const char* doing) {
        for (int waited = 0;; waited += 10) {
            const int rc = sqlite3_exec(d.db, sql, nullptr, nullptr, nullptr);
            const int primary = rc & 0xff;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
                waited >= kBusyMilliseconds) {
                d.check(rc, doing);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    settled("PRAGMA journal_mode = WAL", "open");
    d.exec("PRAGMA synchronous = NORMAL", "open");
    if (d.format() < kFormat) {
        // Another process may be creating it at the same moment: the write lock decides, and
        // the loser finds the tables there.
        settled("BEGIN IMMEDIATE", "create");
        try {
            const int found = d.format();
            d.refuseNewer(found);
            if (found == 0) {
                d.exec(kSchema, "create");
            }
            d.exec("COMMIT", "create");
        } catch (...) {
            sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    const std::string columns = kColumns;
    d.prepare(d.insert,
              "INSERT INTO uploads (source, sha256, size, target, kind, remote_name, link, "
              "thumbnail, deletion, time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    d.prepare(d.byContent, "SELECT " + columns +
                               " FROM uploads WHERE sha256 = ?1 AND target = ?2 "
                               "ORDER BY id DESC LIMIT 1");
    d.prepare(d.byLink, "SELECT " + columns +
                            " FROM uploads WHERE link = ?1 OR thumbnail = ?1 ORDER BY id DESC");
    d.prepare(d.listed, "SELECT " + columns +
                            " FROM uploads WHERE (?1 = '' OR target = ?1) "
                            "AND (?2 = '' OR time >= ?2) "
                            "AND (?3 = '%%' OR source LIKE ?3 ESCAPE '\\' "
                            "OR target LIKE ?3 ESCAPE '\\' OR remote_name LIKE ?3 ESCAPE '\\' "
                            "OR link LIKE ?3 ESCAPE '\\' OR thumbnail LIKE ?3 ESCAPE '\\') "
                            "ORDER BY id DESC");
    d.prepare(d.removal, "DELETE FROM uploads WHERE id = ?1");
}

History::~History() = default;
History::History(History&&) noexcept = default;
History& History::operator=(History&&) noexcept = default;

const std::string& History::file() const {
    return m_db->file;
}

std::int64_t History::record(const Record& upload) {
    Database& d = *m_db;
    const std::string time = upload.time.empty() ? utcNow() : upload.time;
    const Use use(d.insert);
    d.bind(*use, 1, upload.source);
    d.bind(*use, 2, upload.sha256);
    d.bind(*use, 3, static_cast<std::int64_t>(upload.size));
    d.bind(*use, 4, upload.target);
    d.bind(*use, 5, upload.kind);
    d.bind(*use, 6, upload.remoteName);
    d.bind(*use, 7, upload.link);
    d.bind(*use, 8, upload.thumbnail);
    d.bind(*use, 9, upload.deletion);
    d.bind(*use, 10, time);
    const int rc = sqlite3_step(*use);
    if (rc != SQLITE_DONE) {
        d.fail(rc, "write");
    }
    return sqlite3_last_insert_rowid(d.db);
}

std::optional<Record> History::findByContent(const std::string& sha256, const std::string& target) {
    Database& d = *m_db;
    const Use use(d.byContent);
    d.bind(*use, 1, sha256);
    d.bind(*use, 2, target);
    std::vector<Record> found = d.rows(*use, 1);
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

std::vector<Record> History::findByLink(const std::string& link) {
    Database& d = *m_db;
    const Use use(d.byLink);
    d.bind(*use, 1, link);
    return d.rows(*use);
}

std::vector<Record> History::list(const Filter& filter) {
    Database& d = *m_db;
    const std::string since = sinceBound(filter.since);
    const std::string pattern = containsPattern(filter.query);
    const Use use(d.listed);
    d.bind(*use, 1, filter.target);
    d.bind(*use, 2, since);
    d.bind(*use, 3, pattern);
    return d.rows(*use, filter.limit);
}

bool History::remove(std::int64_t id) {
    Database& d = *m_db;
    const Use use(d.removal);
    d.bind(*use, 1, id);
    const int rc = sqlite3_step(*use);
    if (rc != SQLITE_DONE) {
        d.fail(rc, "write");
    }
    return sqlite3_changes(d.db) > 0;
}

}  // namespace ambrel::history
