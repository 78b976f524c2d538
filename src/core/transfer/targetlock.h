#pragma once

#include <string>

namespace ambrel::platform {
class Ui;
}

namespace ambrel::transfer {

// An upload run's hold on its target: an exclusive flock() on a lock file, so runs of this
// data folder to one target (from the window and from `ambrel` alike) take their turns
// instead of finding the same free name and storing over each other. Runs from other
// machines are not held back: FTP has no lock of its own.
class TargetLock {
public:
    // Waits until the lock is held, handling the windows' events meanwhile. Throws
    // storage::IoError ("Cannot write <lockFile>: <reason>") when the lock file can be
    // neither created nor locked.
    TargetLock(const std::string& lockFile, platform::Ui& ui);
    ~TargetLock();
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;

    // The lock file of an FTP target: beside the definition (a hidden name the upload
    // settings do not list), one per server, login and folder, whichever definition names
    // them.
    static std::string ftpLockFile(const std::string& definition, const std::string& target);

private:
    int m_fd = -1;
};

}  // namespace ambrel::transfer
