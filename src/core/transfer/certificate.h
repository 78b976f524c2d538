#pragma once

#include <string>

namespace ambrel::transfer {

// What a person needs to decide whether to trust a server's certificate, and the pin that
// keeps the decision.
struct PeerCertificate {
    std::string subject;
    std::string issuer;
    std::string validFrom;
    std::string validUntil;
    std::string fingerprint;   // SHA-256 of the certificate, "AB:CD:…" in upper-case hex
    std::string publicKeyPin;  // "sha256//" + base64 of the SHA-256 of its public key info
};

// Reads the first certificate of a PEM text. Throws std::runtime_error when it holds none.
PeerCertificate certificateFromPem(const std::string& pem);

}  // namespace ambrel::transfer
