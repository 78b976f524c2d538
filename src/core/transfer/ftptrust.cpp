#include "core/transfer/ftptrust.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "core/platform/ui.h"
#include "core/storage/filelock.h"
#include "core/storage/textfile.h"
#include "core/transfer/ftpclient.h"
#include "core/transfer/transfers.h"

namespace ambrel::transfer {

namespace {

// A line holds four fields between tabs; a definition's path may hold any byte but these.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            out += '%';
            out += kDigits[static_cast<unsigned char>(c) >> 4];
            out += kDigits[static_cast<unsigned char>(c) & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::string address(const std::string& host, long port) {
    return escaped(host) + ":" + std::to_string(port);
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        out.push_back(line.substr(start, tab - start));
    }
    out.push_back(line.substr(start));
    return out;
}

std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    if (!storage::fileExists(file)) {
        return out;
    }
    std::istringstream in(storage::LoadFile(file));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace

std::string FtpTrustStore::besideStore(const std::string& storeFile) {
    const std::size_t slash = storeFile.rfind('/');
    return (slash == std::string::npos ? std::string() : storeFile.substr(0, slash + 1)) +
           "ftp-trust";
}

std::optional<FtpTrustStore::Trusted> FtpTrustStore::find(const std::string& definition,
                                                          const std::string& host,
                                                          long port) const {
    const std::string key = escaped(definition);
    const std::string where = address(host, port);
    for (const std::string& line : lines(m_file)) {
        const std::vector<std::string> f = fields(line);
        if (f.size() == 4 && f[0] == key && f[1] == where) {
            return Trusted{f[2], f[3]};
        }
    }
    return std::nullopt;
}

void FtpTrustStore::keep(const std::string& definition, const std::string& host, long port,
                         const Trusted& trusted) {
    const std::filesystem::path folder = std::filesystem::path(m_file).parent_path();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    const storage::FileLock lock(m_file);
    const std::string key = escaped(definition);
    const std::string where = address(host, port);
    std::string text;
    for (const std::string& line : lines(m_file)) {
        const std::vector<std::string> f = fields(line);
        if (!(f.size() >= 2 && f[0] == key && f[1] == where)) {
            text += line + "\n";
        }
    }
    text += key + "\t" + where + "\t" + escaped(trusted.publicKeyPin) + "\t" +
            escaped(trusted.fingerprint) + "\n";
    storage::writePrivateFileAtomically(m_file, text);
}

std::string trustQuestion(const std::string& host, const PeerCertificate& c,
                          const std::string& reason) {
    return "The FTP server " + host + " shows a certificate this system cannot verify (" + reason +
           ").\n\nSubject: " + c.subject + "\nIssuer: " + c.issuer +
           "\nValid from: " + c.validFrom + "\nValid until: " + c.validUntil +
           "\nSHA-256 fingerprint: " + c.fingerprint + "\n\nTrust this certificate for " + host +
           "?";
}

void ftpLoginTrusted(Transfers& transfers, const std::string& definition, FtpSettings settings) {
    FtpClient& ftp = transfers.ftp();
    FtpTrustStore store(transfers.trustFile);
    const std::optional<FtpTrustStore::Trusted> kept =
        settings.tls == FtpTls::Off ? std::nullopt
                                    : store.find(definition, settings.host, settings.port);
    if (kept) {
        settings.pinnedKey = kept->publicKeyPin;
    }
    ftp.setSettings(settings);
    try {
        ftp.connect();
        return;
    } catch (const FtpError& e) {
        if (kept && ftp.lastResult() == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
            const PeerCertificate now = ftp.peerCertificate();
            throw FtpError("The certificate of " + settings.host +
                           " has changed: the one trusted has the SHA-256 fingerprint " +
                           kept->fingerprint + ", the server now shows " + now.fingerprint +
                           ". Not logged in.");
        }
        if (kept || ftp.lastResult() != CURLE_PEER_FAILED_VERIFICATION) {
            throw;
        }
        const PeerCertificate shown = ftp.peerCertificate();
        // libcurl's own words for the failure speak of SSH keys too; its details say why.
        std::string reason = e.what();
        const std::string general = curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION);
        if (reason.starts_with(general + ": ")) {
            reason.erase(0, general.size() + 2);
        }
        if (!transfers.ui().askYesNo(trustQuestion(settings.host, shown, reason),
                                     kMessageCaption)) {
            throw FtpError("The certificate of " + settings.host + " (SHA-256 fingerprint " +
                           shown.fingerprint + ") was not trusted. Not logged in.");
        }
        store.keep(definition, settings.host, settings.port,
                   {shown.publicKeyPin, shown.fingerprint});
        settings.pinnedKey = shown.publicKeyPin;
    }
    ftp.setSettings(settings);
    ftp.connect();
}

}  // namespace ambrel::transfer
