#pragma once

#include <string>
#include <vector>

// The test program stands in for the C library's file calls (a definition in the executable
// comes before the library's). Unarmed, each one makes the real call; armed by one of the
// classes below, the calls on files of one folder fail as a full disk, a folder without write
// permission or a read-only file system would make them fail. Root, whom no permission
// stops, meets these failures this way too. One arming at a time.
namespace ambrel::test {

enum class WriteFault {
    NoSpaceOnWrite,  // write()/writev() to a file there: ENOSPC
    NoSpaceOnSync,   // fsync()/fdatasync() of a file there: ENOSPC
    NoPermission,    // EACCES for a new name there (open with O_CREAT of a missing file,
                     // creat), a rename into or out of it and an unlink
    ReadOnlyFolder,  // EROFS for every open there that writes or creates, every rename,
                     // unlink and access(W_OK)
};

// "no space left on write", ... for a test's trace.
const char* describe(WriteFault fault);
// The errno the fault gives.
int errnoOf(WriteFault fault);

// Arms fault on the files of folder (an absolute path, with or without its trailing "/")
// while it lives.
class InjectedFault {
public:
    InjectedFault(const std::string& folder, WriteFault fault);
    ~InjectedFault();
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

    // How many calls the fault has failed so far, and the first of them ("create <path>",
    // "write <path>", "fsync", "open", "rename", "unlink", "remove", "access(W_OK)").
    int hits() const;
    std::string firstRefused() const;
};

// For a child process that is to be killed between a write and its rename: from now on, a
// rename onto a file of folder writes one byte to notifyFd and then never returns.
void trapRenamesInto(const std::string& folder, int notifyFd);

// Notes every fsync ("fsync <path>") and rename ("rename <from> <to>") while it lives.
class CallLog {
public:
    CallLog();
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    std::vector<std::string> calls;
};

}  // namespace ambrel::test
