#pragma once

#include <optional>
#include <string>

#include "core/transfer/target.h"
#include "core/transfer/upload.h"

namespace ambrel::transfer {

// An FTP account behind the upload-target interface: the run's password and folder prompts,
// its turn at the target and its one login (ftpprepare), each file under a free name
// (ftpuploadfile). The deletion handle is the file's absolute path on the server.
//
// A run that ends on an error (finish() while an exception unwinds) leaves the session open
// where it was, as the Upload command always has: the next run's login takes it up. A run
// that ends normally logs out.
class FtpTarget final : public UploadTarget {
public:
    FtpTarget(Transfers& transfers, std::string name, std::string definitionPath);
    ~FtpTarget() override;
    FtpTarget(const FtpTarget&) = delete;
    FtpTarget& operator=(const FtpTarget&) = delete;

    void prepare() override;
    UploadedFile upload(const std::string& localFile, const std::string& sourcePath) override;
    std::string freeName(const std::string& sourcePath) override;
    // Logs in first (the definition's password, else asked) unless a session is open.
    void remove(const std::string& deletion) override;
    void finish() noexcept override;

    // The upload directory prepare() settled on ("" for none).
    const std::string& directory() const { return m_directory; }

private:
    Transfers& m_transfers;
    std::optional<FtpRun> m_run;
    std::string m_directory;
    int m_exceptionsAtStart = 0;
    bool m_prepared = false;
};

}  // namespace ambrel::transfer
