#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ambrel::storage {

// An input/output failure that ends the command; its text is shown to the user as it is.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    IoError(const std::string& what, std::string reason)
        : std::runtime_error(what), m_reason(std::move(reason)) {}
    // The system's word for why ("Read-only file system"); empty when there is none.
    const std::string& reason() const { return m_reason; }

private:
    std::string m_reason;
};

// True for an existing file that is not a folder.
bool fileExists(const std::string& path);

// The whole content of a text file read as lines (a line ends at CR, LF or CR LF), each
// followed by CR LF, the last one included; "" for an empty file, " " for a missing one.
std::string LoadFile(const std::string& path);

// Raw bytes of a file. Throws IoError when it cannot be read.
std::string readBytes(const std::string& path);

// The text as LoadFile gives a file of these bytes: every line ended by CR LF.
std::string crlfLines(const std::string& bytes);

// Writing data files. Every write of a list, the options, a server definition or the
// per-user store goes through one of these:
// - writeFileAtomically / writePrivateFileAtomically replace the whole content: a temporary
//   file beside it is written, synced to the disk and renamed over the old one, and the folder
//   is synced, so neither a failed write nor a power cut leaves the file truncated or empty.
// - updateFileAtomically does a whole read-modify-write under the file's lock (FileLock), so
//   two processes changing one file never lose each other's change.
// All throw IoError ("Cannot write <path>: <reason>") and then leave the old file as it was.
void writeFileAtomically(const std::string& path, const std::string& content);
// For files holding secrets: the result is readable and writable by the user only.
void writePrivateFileAtomically(const std::string& path, const std::string& content);

// Whether a write waits for the disk. Data files do; a file the program can make again (a
// converted picture) only needs the rename, which already keeps a reader from ever seeing
// half of it, and a sync per picture would cost more than making it.
enum class Durability { Synced, Unsynced };
// The parts one after the other (a bitmap's rows), replaced as writeFileAtomically does.
void writePartsAtomically(const std::string& path,
                          std::span<const std::span<const std::uint8_t>> parts,
                          Durability durability);

enum class Access { Shared, Private };
// Reads the file (nullopt when it does not exist), lets change make the new content from the
// old and replaces the file with it, holding the file's lock throughout. change may throw to
// leave the file untouched.
void updateFileAtomically(
    const std::string& path,
    const std::function<std::string(const std::optional<std::string>& old)>& change,
    Access access = Access::Shared);

// A file written piece by piece as its bytes come (a download) that appears under its name
// only when commit() is called: until then the bytes go to a temporary file beside it, named
// as the writes above name theirs, and one never committed is removed when this ends. A file
// already under the name stays as it is until the commit replaces it. The constructor throws
// IoError ("Cannot write <path>: <reason>") when the temporary file cannot be created.
class FileUnderway {
public:
    explicit FileUnderway(std::string path);
    ~FileUnderway();
    FileUnderway(const FileUnderway&) = delete;
    FileUnderway& operator=(const FileUnderway&) = delete;

    // False when the bytes could not be written (error() says why).
    bool write(std::string_view bytes);
    // Closes the file and gives it its name; throws IoError, and then nothing is left.
    void commit();
    const std::string& error() const { return m_error; }

private:
    std::string m_path;
    std::string m_temp;
    int m_fd = -1;
    std::string m_error;
};

// Removes from folder what a write cut short before its rename left there: the temporary
// files the writes above make ("<name>.tmp<pid>-<n>") whose process no longer runs and that
// are a minute old (a writer on another machine sharing the folder may still be busy with a
// fresh one). Nothing else is touched; failures are ignored.
void removeLeftTemporaries(const std::string& folder);

// The file a write of path replaces: the target when path is a symlink, else path itself.
std::string writeTarget(const std::string& path);

// Splits a text at CR, LF or CR LF. A final line break does not make an extra empty line.
void forEachLine(const std::string& text, const auto& visit) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* line = begin;
    while (line < end) {
        const char* stop = line;
        while (stop < end && *stop != '\n' && *stop != '\r') {
            ++stop;
        }
        visit(std::string_view(line, static_cast<std::size_t>(stop - line)));
        if (stop == end) {
            return;
        }
        line = stop + ((*stop == '\r' && stop + 1 < end && stop[1] == '\n') ? 2 : 1);
    }
}

}  // namespace ambrel::storage
