#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/transfer/curlrunner.h"
#include "core/transfer/progress.h"
#include "core/transfer/target.h"

namespace ambrel::transfer {

class TargetLock;

// The server keys of SFTP targets are kept beside the FTP ones, in a file of their own:
// the FTP trust file's folder + "sftp-trust".
std::string sftpTrustFile(const std::string& ftpTrustFile);

// How a person compares a host key with what the server's owner tells them:
// "SHA256:" + the unpadded base64 of the SHA-256 of the key as the server sends it, as
// ssh-keygen -l shows it.
std::string sshKeyFingerprint(std::string_view keyBlob);

// Whether a private key file needs a passphrase (OpenSSH's own format and PEM). Throws
// TargetError when the file cannot be read.
bool keyFileIsEncrypted(const std::string& keyFile);

// Uploads over SFTP (libcurl over libssh2), with one SSH connection for the whole run. The
// server's host key is trusted on first use: the person is shown its fingerprint and asked
// "Trust this host key for HOST?", the answer kept per definition, host and port; a key that
// differs from the kept one is refused naming both fingerprints, and no connection goes on
// without the check. Names are chosen as FTP chooses them (p.jpg taken gives p_1.jpg); the
// deletion handle is the remote path as the definition names it ("dir/p.jpg"). The
// progress window's cancel cuts an upload under way. Every failure throws TargetError in
// plain words.
class SftpTarget final : public UploadTarget {
public:
    SftpTarget(Transfers& transfers, std::string name, std::string definitionPath);
    ~SftpTarget() override;

    void prepare() override;
    UploadedFile upload(const std::string& localFile, const std::string& sourcePath) override;
    std::string freeName(const std::string& sourcePath) override;
    void remove(const std::string& deletion) override;
    void finish() noexcept override;

    // How many SSH connections the run has opened so far.
    int connections() const { return m_connections; }

private:
    struct Settings {
        std::string host;
        long port = 22;
        std::string login;
        std::string keyFile;
        std::string secret;
        std::string dir;
        std::string url;
    };
    struct Request;
    enum class Probe { Missing, Empty, Taken };

    Settings read() const;
    std::string url(const std::string& remotePath) const;
    std::string remotePath(const std::string& name) const;
    void perform(Request& request);
    bool performOnce(Request& request);
    Probe probe(const std::string& remotePath);
    void quote(const std::string& command, const std::string& what, const std::string& path);
    void put(const std::string& localFile, const std::string& remotePath);
    [[noreturn]] void fail(const Request& request, CURLcode result);

    Transfers& m_transfers;
    CurlRunner m_runner;
    ProgressNotifications m_events;
    bool m_prepared = false;
    Settings m_settings;       // what the run logged in with
    std::string m_trustedKey;  // the pin this run accepts ("" until one is known)
    std::unique_ptr<TargetLock> m_lock;
    int m_connections = 0;
};

// The SFTP target of the definition file at definitionPath, called name.
std::unique_ptr<UploadTarget> makeSftpTarget(Transfers& transfers, std::string name,
                                             std::string definitionPath);

}  // namespace ambrel::transfer
