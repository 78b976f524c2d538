#include "core/storage/textfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "core/storage/filelock.h"
#include "core/storage/uniquefd.h"

namespace ambrel::storage {

namespace fs = std::filesystem;

namespace {

std::string reason(int err) {
    return std::generic_category().message(err);
}

[[noreturn]] void fail(const char* verb, const std::string& path, int err) {
    throw IoError(std::string("Cannot ") + verb + " " + path + ": " + reason(err), reason(err));
}

// Every part, one after the other, in as few calls as the system allows.
int writeAll(int fd, std::span<const std::span<const std::uint8_t>> parts) {
    std::vector<iovec> pending;
    pending.reserve(parts.size());
    for (const auto& part : parts) {
        if (!part.empty()) {
            pending.push_back({const_cast<std::uint8_t*>(part.data()), part.size()});
        }
    }
    std::size_t next = 0;
    while (next < pending.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(pending.size() - next, IOV_MAX));
        const ssize_t n = ::writev(fd, pending.data() + next, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        auto done = static_cast<std::size_t>(n);
        while (next < pending.size() && done >= pending[next].iov_len) {
            done -= pending[next].iov_len;
            ++next;
        }
        if (done > 0) {
            pending[next].iov_base = static_cast<std::uint8_t*>(pending[next].iov_base) + done;
            pending[next].iov_len -= done;
        }
    }
    return 0;
}

// The process that made a temporary file of replaceFile's naming, or nothing for any other name.
std::optional<pid_t> temporaryWriter(const std::string& name) {
    const std::size_t tmp = name.rfind(".tmp");
    if (tmp == 0 || tmp == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t dash = name.find('-', tmp);
    const auto digits = [&name](std::size_t from, std::size_t to) {
        return from < to && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                                        name.begin() + static_cast<std::ptrdiff_t>(to),
                                        [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string::npos || !digits(tmp + 4, dash) || !digits(dash + 1, name.size()) ||
        dash - tmp - 4 > 9) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(name.substr(tmp + 4, dash - tmp - 4)));
}

std::span<const std::uint8_t> bytesOf(const std::string& content) {
    return {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()};
}

int syncFd(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// After a rename the new name is on the disk only once the folder is. A folder that cannot
// be synced (some file systems refuse) leaves the file replaced all the same, so this
// reports nothing: the write has happened and the caller must not take it for a failure.
void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        syncFd(dir.get());
    }
}

// A new temporary file beside path for writing; its name goes to temp. The name does not end
// in the file's own extension, so folder scans for "*.fifi" or "*.jpg" never see it, and
// removeLeftTemporaries knows it.
int createTemporary(const std::string& path, const std::string& requested, mode_t mode,
                    std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST || attempt > 100) {
            fail("write", requested, errno);
        }
    }
}

void replaceFile(const std::string& requested, std::span<const std::span<const std::uint8_t>> parts,
                 bool ownerOnly, Durability durability) {
    const std::string path = writeTarget(requested);

    // Keep the old file's permissions; a new file gets the usual ones (umask applies).
    mode_t mode = ownerOnly ? 0600 : 0666;
    struct stat old {};
    const bool hadOld = ::stat(path.c_str(), &old) == 0;
    if (hadOld && !ownerOnly) {
        mode = old.st_mode & 07777;
    }
    // A file the user made read-only stays as it is, although the rename could replace it.
    if (hadOld && ::access(path.c_str(), W_OK) != 0) {
        fail("write", requested, errno);
    }

    std::string temp;
    platform::UniqueFd file(createTemporary(path, requested, ownerOnly ? 0600 : 0666, temp));
    int err = writeAll(file.get(), parts);
    if (err == 0 && hadOld && ::fchmod(file.get(), mode) != 0) {
        err = errno;
    }
    // The content reaches the disk before the name does, so a power cut after the rename
    // cannot leave an empty file under the old name.
    if (err == 0 && durability == Durability::Synced) {
        err = syncFd(file.get());
    }
    if (err == 0) {
        err = file.close();
    }
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temp.c_str());
        fail("write", requested, err);
    }
    if (durability == Durability::Synced) {
        syncFolderOf(path);
    }
}

}  // namespace

bool fileExists(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::string readBytes(const std::string& path) {
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail("read", path, errno);
    }
    // Read in one go into a buffer of the file's size; grow only when the file grows.
    struct stat st {};
    std::size_t capacity = 65536;
    if (::fstat(file.get(), &st) == 0 && st.st_size > 0) {
        capacity = static_cast<std::size_t>(st.st_size) + 1;
    }
    std::string bytes(capacity, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("read", path, errno);
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

FileUnderway::FileUnderway(std::string path) : m_path(std::move(path)) {
    m_fd = createTemporary(writeTarget(m_path), m_path, 0666, m_temp);
}

FileUnderway::~FileUnderway() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
    }
}

bool FileUnderway::write(std::string_view bytes) {
    if (m_fd < 0) {
        return false;
    }
    const std::span<const std::uint8_t> one[] = {
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}};
    const int err = writeAll(m_fd, one);
    if (err != 0) {
        m_error = reason(err);
        return false;
    }
    return true;
}

void FileUnderway::commit() {
    int err = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    if (err == 0 && ::rename(m_temp.c_str(), writeTarget(m_path).c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        fail("write", m_path, err);
    }
    m_temp.clear();
}

void removeLeftTemporaries(const std::string& folder) {
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<pid_t> writer = temporaryWriter(it->path().filename().string());
        std::error_code fileError;
        if (!writer || !fs::is_regular_file(it->symlink_status(fileError)) ||
            now - it->last_write_time(fileError) < std::chrono::minutes(1) || fileError) {
            continue;
        }
        // EPERM: running, as another user.
        if (::kill(*writer, 0) == 0 || errno == EPERM) {
            continue;
        }
        fs::remove(it->path(), fileError);
    }
}

std::string writeTarget(const std::string& path) {
    // A symlinked file is replaced at its target, so the link itself survives the rename.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path target = fs::canonical(path, ec);
        if (!ec) {
            return target.string();
        }
    }
    return path;
}

std::string LoadFile(const std::string& path) {
    if (!fileExists(path)) {
        return " ";
    }
    return crlfLines(readBytes(path));
}

std::string crlfLines(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16 + 2);
    forEachLine(bytes, [&text](std::string_view line) {
        text.append(line);
        text.append("\r\n");
    });
    return text;
}

void writeFileAtomically(const std::string& path, const std::string& content) {
    const std::span<const std::uint8_t> one[] = {bytesOf(content)};
    replaceFile(path, one, false, Durability::Synced);
}

void writePartsAtomically(const std::string& path,
                          std::span<const std::span<const std::uint8_t>> parts,
                          Durability durability) {
    replaceFile(path, parts, false, durability);
}

void writePrivateFileAtomically(const std::string& path, const std::string& content) {
    const std::span<const std::uint8_t> one[] = {bytesOf(content)};
    replaceFile(path, one, true, Durability::Synced);
}

void updateFileAtomically(
    const std::string& path,
    const std::function<std::string(const std::optional<std::string>& old)>& change,
    Access access) {
    const FileLock lock(path);
    const std::optional<std::string> old =
        fileExists(path) ? std::optional<std::string>(readBytes(path)) : std::nullopt;
    const std::string content = change(old);
    const std::span<const std::uint8_t> one[] = {bytesOf(content)};
    replaceFile(path, one, access == Access::Private, Durability::Synced);
}

}  // namespace ambrel::storage
