#pragma once

#include <optional>
#include <string>

#include "core/transfer/certificate.h"

namespace ambrel::transfer {

class Transfers;
struct FtpSettings;

// The FTP server keys a person trusted on first use, kept in one file of the user's (beside
// the per-user store, readable by the user only), one per definition and server address.
// The decision is the person's, not the definition's: a definition file copied to someone
// else does not carry it, and a definition whose host or port is edited asks again.
class FtpTrustStore {
public:
    struct Trusted {
        std::string publicKeyPin;  // what later logins check
        std::string fingerprint;   // the certificate's, as shown when trusted
    };

    explicit FtpTrustStore(std::string file) : m_file(std::move(file)) {}

    // The file beside the per-user store's file.
    static std::string besideStore(const std::string& storeFile);

    // What is trusted for the definition at host:port; nullopt when nothing is.
    std::optional<Trusted> find(const std::string& definition, const std::string& host,
                                long port) const;
    // Keeps the decision, replacing an earlier one. Throws storage::IoError.
    void keep(const std::string& definition, const std::string& host, long port,
              const Trusted& trusted);

private:
    std::string m_file;
};

// Logs the FTP client in with the settings, the pin kept for the definition included. A
// certificate this system cannot verify, and that nothing is kept for, is shown to the person
// with the question "Trust this certificate for HOST?": yes keeps its key and logs in
// with it, no throws FtpError and ends the run. A server whose key differs from the kept one
// is refused with FtpError naming both fingerprints. Other failures throw as
// FtpClient::connect does.
void ftpLoginTrusted(Transfers& transfers, const std::string& definition, FtpSettings settings);

// The question asked before a certificate is trusted.
std::string trustQuestion(const std::string& host, const PeerCertificate& certificate,
                          const std::string& reason);

}  // namespace ambrel::transfer
