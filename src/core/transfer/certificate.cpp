/*
 * Turns a PEM certificate into the readable fields and the key pin of a PeerCertificate. OpenSSL
 * objects live in unique_ptrs with Freer deleters, so each early throw still frees them. Memory
 * BIOs collect the printed name and time texts, which bioText copies out. The fingerprint hashes
 * the whole certificate, while the pin hashes only its public key info.
 */
#include "core/transfer/certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace ambrel::transfer {

namespace {

// Wraps an OpenSSL free function as a deleter type, so unique_ptr releases the object on every
// return and throw.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;

std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // An empty BIO, as after a failed print, gives an empty string rather than reading through a
    // null pointer.
    return size > 0 && data != nullptr ? std::string(data, static_cast<std::size_t>(size))
                                       : std::string();
}

std::string nameText(const X509_NAME* name) {
    const Bio out(BIO_new(BIO_s_mem()));
    // Clearing ESC_MSB keeps bytes above 0x7F as they are instead of escaping them, so UTF-8 names
    // stay readable.
    X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    return bioText(out.get());
}

std::string timeText(const ASN1_TIME* time) {
    const Bio out(BIO_new(BIO_s_mem()));
    ASN1_TIME_print(out.get(), time);
    return bioText(out.get());
}

// Two upper-case digits per byte with colons between: bytes AB 0C give "AB:0C", and a 32-byte
// SHA-256 gives 95 characters.
std::string hexWithColons(const unsigned char* bytes, unsigned int size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        if (i > 0) {
            out += ':';
        }
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace

PeerCertificate certificateFromPem(const std::string& pem) {
    const Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    const X509Ptr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        throw std::runtime_error("The server's certificate cannot be read");
    }
    PeerCertificate out;
    out.subject = nameText(X509_get_subject_name(cert.get()));
    out.issuer = nameText(X509_get_issuer_name(cert.get()));
    out.validFrom = timeText(X509_get0_notBefore(cert.get()));
    out.validUntil = timeText(X509_get0_notAfter(cert.get()));

    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    X509_digest(cert.get(), EVP_sha256(), digest.data(), &length);
    out.fingerprint = hexWithColons(digest.data(), length);

    // The pin is over the public key, not the certificate: a server that renews its
    // certificate with the same key stays trusted.
    unsigned char* der = nullptr;
    const int derLength = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
    if (derLength <= 0) {
        throw std::runtime_error("The server's public key cannot be read");
    }
    std::array<unsigned char, SHA256_DIGEST_LENGTH> keyHash{};
    SHA256(der, static_cast<std::size_t>(derLength), keyHash.data());
    OPENSSL_free(der);
    // The 32 hash bytes make 11 groups of three, so 44 base64 characters plus the terminating NUL
    // that EVP_EncodeBlock writes: 45.
    std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
    EVP_EncodeBlock(base64.data(), keyHash.data(), SHA256_DIGEST_LENGTH);
    out.publicKeyPin = "sha256//" + std::string(reinterpret_cast<const char*>(base64.data()));
    return out;
}

}  // namespace ambrel::transfer
