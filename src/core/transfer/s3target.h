#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/transfer/curlrunner.h"
#include "core/transfer/target.h"
#include "core/transfer/targetlock.h"

namespace ambrel::servers {
struct S3Definition;
}

namespace ambrel::transfer {

// A bucket of an S3-compatible store (servers/s3form.h). Every request is signed with
// Signature V4 by libcurl and carries the SHA-256 of its body, so the server refuses bytes
// that are not the ones hashed (a picture rewritten while it goes up, a proxy that mangles
// the body) even over plain http. Bodies are read from the file as they go, never whole.
// Files of kMultipartFrom bytes and more go up in parts of kPartSize; a part that fails is
// sent again within the run, and an upload that fails or is cancelled is aborted, so no
// parts are left stored (and billed) on the server.
class S3Target final : public UploadTarget {
public:
    static constexpr std::int64_t kPartSize = std::int64_t{8} << 20;
    static constexpr std::int64_t kMultipartFrom = std::int64_t{16} << 20;
    // How often one part is sent before the upload gives up.
    static constexpr int kPartAttempts = 3;

    S3Target(Transfers& transfers, std::string name, std::string definitionPath);

    // Checks that the definition names an endpoint, a bucket and an access key, asks for the
    // secret key when the definition keeps none (once a run) and takes the run's turn at
    // the bucket's folder. Throws TargetError.
    void prepare() override;
    // HEAD finds a free key (p.jpg taken → p_1.jpg …), then PUT (or a multipart upload)
    // stores it with the picture's content type and the definition's ACL. The deletion
    // handle and the remote name are the key. Throws TargetError with the server's reason.
    UploadedFile upload(const std::string& localFile, const std::string& sourcePath) override;
    std::string freeName(const std::string& sourcePath) override;
    // A signed DELETE of the key.
    void remove(const std::string& deletion) override;
    void finish() noexcept override;

    struct Answer {
        long status = 0;
        std::string body;
        std::map<std::string, std::string> headers;  // names in lower case
    };

private:
    struct Body;
    servers::S3Definition definition() const;
    std::string secret(const servers::S3Definition& d) const;
    // One signed request. progressBase >= 0 reports the bytes sent, from there on, to the
    // progress state; a cancel cuts a cancellable request. Throws TargetError when the
    // server cannot be reached or the request was cut; any answer of the server comes back.
    Answer exchange(const std::string& method, const std::string& url, const Body& body,
                    const std::vector<std::string>& headerLines, std::int64_t progressBase = -1,
                    bool cancellable = true);
    // The headers of a request that makes an object: its type and the definition's ACL.
    std::vector<std::string> objectHeaders(const std::string& type) const;
    bool taken(const std::string& key);
    void putWhole(const std::string& key, int fd, std::int64_t size, const std::string& type);
    void putInParts(const std::string& key, int fd, std::int64_t size, const std::string& type);
    [[noreturn]] void fail(const Answer& answer) const;

    Transfers& m_transfers;
    CurlRunner m_runner;
    bool m_prepared = false;
    std::string m_askedSecret;
    std::unique_ptr<TargetLock> m_lock;
    // The whole file's size while an upload reports its progress, 0 otherwise.
    std::int64_t m_progressTotal = 0;
};

std::unique_ptr<UploadTarget> makeS3Target(Transfers& transfers, std::string name,
                                           std::string definitionPath);

}  // namespace ambrel::transfer
