#include "core/transfer/targetlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/platform/ui.h"
#include "core/storage/textfile.h"

namespace ambrel::transfer {

namespace {

[[noreturn]] void fail(const std::string& path, int err) {
    const std::string reason = std::generic_category().message(err);
    throw storage::IoError("Cannot write " + path + ": " + reason, reason);
}

}  // namespace

TargetLock::TargetLock(const std::string& lockFile, platform::Ui& ui)
    : m_fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (m_fd < 0) {
        fail(lockFile, errno);
    }
    using Clock = std::chrono::steady_clock;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) {
            continue;
        }
        if (err != EWOULDBLOCK) {
            ::close(m_fd);
            fail(lockFile, err);
        }
        // Another run to this target is under way: wait for its end, the windows live.
        const Clock::time_point before = Clock::now();
        ui.processEvents(100);
        if (Clock::now() - before < std::chrono::milliseconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

TargetLock::~TargetLock() {
    if (m_fd >= 0) {
        ::close(m_fd);  // closing the only descriptor lets the lock go
    }
}

std::string TargetLock::ftpLockFile(const std::string& definition, const std::string& target) {
    // FNV-1a: a name that stays the same from one build and one program to the next.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : target) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char name[40];
    std::snprintf(name, sizeof name, ".ftp-%016llx.lock", static_cast<unsigned long long>(hash));
    const std::size_t slash = definition.rfind('/');
    return (slash == std::string::npos ? std::string() : definition.substr(0, slash + 1)) + name;
}

}  // namespace ambrel::transfer
