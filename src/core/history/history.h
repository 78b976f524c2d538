#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel::history {

// The history could not be opened, read or written. what() names the database file and
// says why, ready to show.
class HistoryError : public std::runtime_error {
public:
    enum class Kind {
        Unavailable,  // cannot be created, opened or written (a read-only folder, a full disk)
        Corrupt,      // the file is not a database, or a damaged one
        Newer,        // written by a later version of the program in a format this one lacks
    };
    HistoryError(Kind kind, std::string file, const std::string& what)
        : std::runtime_error(what), m_kind(kind), m_file(std::move(file)) {}
    Kind kind() const { return m_kind; }
    const std::string& file() const { return m_file; }

private:
    Kind m_kind;
    std::string m_file;
};

// One upload: what was sent, where to, and what the target answered.
struct Record {
    std::int64_t id = 0;     // given by record(); unique within one database
    std::string source;      // the local file the bytes came from
    std::string sha256;      // of the bytes sent, 64 lowercase hex digits
    std::uint64_t size = 0;  // of the bytes sent
    std::string target;      // the definition's name
    std::string kind;        // the definition's kind: "ftp", "html", "api", …
    std::string remoteName;  // the name or key on the target
    std::string link;        // the link to the picture
    std::string thumbnail;   // the thumbnail link, empty when none
    std::string deletion;    // the deletion address or the remote path, empty when none
    std::string time;        // UTC, "2026-12-13T22:24:07Z"; empty in record() means now
    bool operator==(const Record&) const = default;
};

// Which records list() returns; every field left empty lets all through.
struct Filter {
    std::string target;     // exactly this definition's name
    std::string since;      // at or after this UTC date or time ("2026-12-01", "2026-12-01T10:00Z")
    std::string query;      // a piece of the source, target, remote name or one of the links,
                            // ASCII letters matched in any case
    std::size_t limit = 0;  // at most this many, the newest; 0 for all
};

// The SHA-256 and size of a file's bytes, read in pieces so a large video costs no memory.
struct Digest {
    std::string sha256;  // 64 lowercase hex digits
    std::uint64_t size = 0;
};
// Throws storage::IoError when the file cannot be read.
Digest digestFile(const std::string& path);
std::string sha256Hex(std::string_view bytes);

// The current time in UTC as the history writes it.
std::string utcNow();

// The upload history of one data folder: an SQLite database every process of the program
// shares. Several windows and `ambrel` processes may record at once: SQLite lets one write
// at a time and the others wait (up to a few seconds) instead of failing, so no record is
// lost. One object serves one thread; a forked child opens its own.
//
// Every member throws HistoryError. An upload must not fail because its record cannot be
// kept (a read-only data folder, a damaged file): the caller catches the error, uploads
// without history and tells the person once.
class History {
public:
    static constexpr const char* kFileName = "history.sqlite";
    // The database file of a data folder (given with its trailing "/").
    static std::string fileIn(const std::string& dataFolder);

    // Opens the data folder's history, creating it (readable by its owner only) when it is
    // not there yet. A database from a later version is refused and left as it is.
    explicit History(const std::string& dataFolder);
    ~History();
    History(History&&) noexcept;
    History& operator=(History&&) noexcept;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    const std::string& file() const;

    // Keeps one upload and returns its id; an empty time is set to now.
    std::int64_t record(const Record& upload);
    // The newest upload of these bytes to this target: the link to give instead of sending
    // them again.
    std::optional<Record> findByContent(const std::string& sha256, const std::string& target);
    // Every upload that gave this link (or this thumbnail link), newest first: what removing
    // the picture online has to delete.
    std::vector<Record> findByLink(const std::string& link);
    // The uploads the filter lets through, newest first.
    std::vector<Record> list(const Filter& filter = {});
    // Forgets one upload; false when there was no such record.
    bool remove(std::int64_t id);

private:
    struct Database;
    std::unique_ptr<Database> m_db;
};

}  // namespace ambrel::history
