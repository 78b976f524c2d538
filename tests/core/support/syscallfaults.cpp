#include "support/syscallfaults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

namespace ambrel::test {
namespace {

enum class Mode { Off, Fault, Trap };

// Constant-initialised, so a call made before main() finds it ready.
struct State {
    std::atomic<Mode> mode{Mode::Off};
    std::string folder;  // with its trailing "/"
    WriteFault fault = WriteFault::NoSpaceOnWrite;
    int notifyFd = -1;
    std::atomic<int> hits{0};
    std::string firstRefused;  // "open /x/y" of the first call failed
    std::mutex logMutex;
    std::atomic<std::vector<std::string>*> log{nullptr};
};
State g_state;

template <typename F>
F real(std::atomic<F>& slot, const char* name) {
    F f = slot.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

std::string pathOf(int fd) {
    char target[PATH_MAX];
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

std::string absolute(int dirfd, const char* path) {
    if (path == nullptr) {
        return {};
    }
    if (*path == '/') {
        return path;
    }
    if (dirfd == AT_FDCWD) {
        char cwd[PATH_MAX];
        return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
    }
    return pathOf(dirfd) + "/" + path;
}

bool armed(Mode mode) {
    return g_state.mode.load(std::memory_order_acquire) == mode;
}

// Whether any call needs a look beyond the real one.
bool listening() {
    return g_state.mode.load(std::memory_order_acquire) != Mode::Off ||
           g_state.log.load() != nullptr;
}

bool inFolder(const std::string& path) {
    return path.starts_with(g_state.folder);
}

// The errno the armed fault gives this call, or 0 to let it through.
int hit(int err, const char* call, const std::string& path) {
    if (err != 0 && g_state.hits.fetch_add(1) == 0) {
        g_state.firstRefused = std::string(call) + " " + path;
    }
    return err;
}

bool missing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int openFault(int dirfd, const char* name, int flags) {
    if (!armed(Mode::Fault)) {
        return 0;
    }
    const std::string path = absolute(dirfd, name);
    if (!inFolder(path)) {
        return 0;
    }
    const bool creates = (flags & O_CREAT) != 0 && missing(path);
    const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0;
    switch (g_state.fault) {
        case WriteFault::NoPermission:
            return hit(creates ? EACCES : 0, "create", path);
        case WriteFault::ReadOnlyFolder:
            return hit(creates || writes ? EROFS : 0, creates ? "create" : "open", path);
        default:
            return 0;
    }
}

int writeFault(int fd) {
    return armed(Mode::Fault) && g_state.fault == WriteFault::NoSpaceOnWrite && inFolder(pathOf(fd))
               ? hit(ENOSPC, "write", pathOf(fd))
               : 0;
}

void note(std::string call) {
    const std::lock_guard guard(g_state.logMutex);
    if (std::vector<std::string>* log = g_state.log.load()) {
        log->push_back(std::move(call));
    }
}

int syncFault(int fd) {
    if (g_state.log.load() != nullptr) {
        note("fsync " + pathOf(fd));
    }
    return armed(Mode::Fault) && g_state.fault == WriteFault::NoSpaceOnSync && inFolder(pathOf(fd))
               ? hit(ENOSPC, "fsync", pathOf(fd))
               : 0;
}

// A change of a name in the folder: the folder's own write permission decides it.
int nameFault(const char* call, const std::string& path) {
    if (!armed(Mode::Fault) || !inFolder(path)) {
        return 0;
    }
    switch (g_state.fault) {
        case WriteFault::NoPermission:
            return hit(EACCES, call, path);
        case WriteFault::ReadOnlyFolder:
            return hit(EROFS, call, path);
        default:
            return 0;
    }
}

int renameFault(const std::string& from, const std::string& to) {
    if (g_state.log.load() != nullptr) {
        note("rename " + from + " " + to);
    }
    if (armed(Mode::Trap) && inFolder(to)) {
        static std::atomic<ssize_t (*)(int, const void*, size_t)> next{nullptr};
        const char byte = 'r';
        (void)real(next, "write")(g_state.notifyFd, &byte, 1);
        for (;;) {
            ::pause();
        }
    }
    const int err = nameFault("rename", from);
    return err != 0 ? err : nameFault("rename", to);
}

mode_t modeArgument(int flags, va_list args) {
    const bool takesMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return takesMode ? va_arg(args, mode_t) : 0;
}

int fail(int err) {
    errno = err;
    return -1;
}

}  // namespace

const char* describe(WriteFault fault) {
    switch (fault) {
        case WriteFault::NoSpaceOnWrite:
            return "no space left on write";
        case WriteFault::NoSpaceOnSync:
            return "no space left on sync";
        case WriteFault::NoPermission:
            return "no permission";
        case WriteFault::ReadOnlyFolder:
            return "read-only folder";
    }
    return "?";
}

int errnoOf(WriteFault fault) {
    switch (fault) {
        case WriteFault::NoSpaceOnWrite:
        case WriteFault::NoSpaceOnSync:
            return ENOSPC;
        case WriteFault::NoPermission:
            return EACCES;
        case WriteFault::ReadOnlyFolder:
            return EROFS;
    }
    return 0;
}

namespace {

std::string folderKey(const std::string& folder) {
    std::error_code ec;
    std::string canonical = std::filesystem::weakly_canonical(folder, ec).string();
    if (ec) {
        canonical = folder;
    }
    return canonical.ends_with('/') ? canonical : canonical + "/";
}

}  // namespace

InjectedFault::InjectedFault(const std::string& folder, WriteFault fault) {
    g_state.mode.store(Mode::Off);
    g_state.folder = folderKey(folder);
    g_state.fault = fault;
    g_state.hits.store(0);
    g_state.mode.store(Mode::Fault, std::memory_order_release);
}

InjectedFault::~InjectedFault() {
    g_state.mode.store(Mode::Off, std::memory_order_release);
}

int InjectedFault::hits() const {
    return g_state.hits.load();
}

std::string InjectedFault::firstRefused() const {
    return g_state.hits.load() > 0 ? g_state.firstRefused : std::string();
}

void trapRenamesInto(const std::string& folder, int notifyFd) {
    g_state.mode.store(Mode::Off);
    g_state.folder = folderKey(folder);
    g_state.notifyFd = notifyFd;
    g_state.mode.store(Mode::Trap, std::memory_order_release);
}

CallLog::CallLog() {
    const std::lock_guard guard(g_state.logMutex);
    g_state.log.store(&calls);
}

CallLog::~CallLog() {
    const std::lock_guard guard(g_state.logMutex);
    g_state.log.store(nullptr);
}

}  // namespace ambrel::test

using ambrel::test::absolute;
using ambrel::test::fail;
using ambrel::test::modeArgument;
using ambrel::test::real;

extern "C" {

int open(const char* path, int flags, ...) {
    static std::atomic<int (*)(const char*, int, ...)> next{nullptr};
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (const int err = ambrel::test::openFault(AT_FDCWD, path, flags)) {
        return fail(err);
    }
    return real(next, "open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static std::atomic<int (*)(const char*, int, ...)> next{nullptr};
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (const int err = ambrel::test::openFault(AT_FDCWD, path, flags)) {
        return fail(err);
    }
    return real(next, "open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    static std::atomic<int (*)(int, const char*, int, ...)> next{nullptr};
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (const int err = ambrel::test::openFault(dirfd, path, flags)) {
        return fail(err);
    }
    return real(next, "openat")(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    static std::atomic<int (*)(const char*, mode_t)> next{nullptr};
    if (const int err = ambrel::test::openFault(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC)) {
        return fail(err);
    }
    return real(next, "creat")(path, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    static std::atomic<ssize_t (*)(int, const void*, size_t)> next{nullptr};
    if (const int err = ambrel::test::writeFault(fd)) {
        return fail(err);
    }
    return real(next, "write")(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    static std::atomic<ssize_t (*)(int, const struct iovec*, int)> next{nullptr};
    if (const int err = ambrel::test::writeFault(fd)) {
        return fail(err);
    }
    return real(next, "writev")(fd, parts, count);
}

int fsync(int fd) {
    static std::atomic<int (*)(int)> next{nullptr};
    if (const int err = ambrel::test::syncFault(fd)) {
        return fail(err);
    }
    return real(next, "fsync")(fd);
}

int fdatasync(int fd) {
    static std::atomic<int (*)(int)> next{nullptr};
    if (const int err = ambrel::test::syncFault(fd)) {
        return fail(err);
    }
    return real(next, "fdatasync")(fd);
}

int rename(const char* from, const char* to) noexcept {
    static std::atomic<int (*)(const char*, const char*)> next{nullptr};
    if (ambrel::test::listening()) {
        if (const int err =
                ambrel::test::renameFault(absolute(AT_FDCWD, from), absolute(AT_FDCWD, to))) {
            return fail(err);
        }
    }
    return real(next, "rename")(from, to);
}

int unlink(const char* path) noexcept {
    static std::atomic<int (*)(const char*)> next{nullptr};
    if (ambrel::test::listening()) {
        if (const int err = ambrel::test::nameFault("unlink", absolute(AT_FDCWD, path))) {
            return fail(err);
        }
    }
    return real(next, "unlink")(path);
}

int remove(const char* path) noexcept {
    static std::atomic<int (*)(const char*)> next{nullptr};
    if (ambrel::test::listening()) {
        if (const int err = ambrel::test::nameFault("remove", absolute(AT_FDCWD, path))) {
            return fail(err);
        }
    }
    return real(next, "remove")(path);
}

int access(const char* path, int how) noexcept {
    static std::atomic<int (*)(const char*, int)> next{nullptr};
    if ((how & W_OK) != 0 && ambrel::test::listening() &&
        ambrel::test::armed(ambrel::test::Mode::Fault) &&
        ambrel::test::g_state.fault == ambrel::test::WriteFault::ReadOnlyFolder &&
        ambrel::test::inFolder(absolute(AT_FDCWD, path))) {
        return fail(ambrel::test::hit(EROFS, "access(W_OK)", absolute(AT_FDCWD, path)));
    }
    return real(next, "access")(path, how);
}

}  // extern "C"
