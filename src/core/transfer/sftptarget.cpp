#include "core/transfer/sftptarget.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/platform/ui.h"
#include "core/servers/definition.h"
#include "core/servers/sftpform.h"
#include "core/storage/names.h"
#include "core/storage/textfile.h"
#include "core/transfer/ftptrust.h"
#include "core/transfer/targetlock.h"
#include "core/transfer/textrules.h"
#include "core/transfer/transfers.h"
#include "core/transfer/upload.h"

namespace ambrel::transfer {

namespace {

std::string base64(const unsigned char* data, std::size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// A string of the SSH wire format at pos (a 32-bit big-endian length, then the bytes);
// false when the text ends first.
bool sshString(std::string_view blob, std::size_t& pos, std::string_view& out) {
    if (blob.size() < 4 || pos > blob.size() - 4) {
        return false;
    }
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length =
            (length << 8) | static_cast<unsigned char>(blob[pos + static_cast<std::size_t>(i)]);
    }
    pos += 4;
    if (length > blob.size() - pos) {
        return false;
    }
    out = blob.substr(pos, length);
    pos += length;
    return true;
}

// The key's type as the blob names it ("ssh-ed25519", "ssh-rsa" …).
std::string keyType(std::string_view blob) {
    std::size_t pos = 0;
    std::string_view type;
    return sshString(blob, pos, type) ? std::string(type) : std::string("unknown");
}

// A path for a quote command: in double quotes, with the quote and backslash escaped, as
// libcurl reads it back.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// What libcurl said beyond its general words for the code.
std::string detailsOf(const std::string& errorText, CURLcode code) {
    const std::string general = curl_easy_strerror(code);
    if (errorText.starts_with(general + ": ")) {
        return errorText.substr(general.size() + 2);
    }
    return errorText;
}

}  // namespace

std::string sftpTrustFile(const std::string& ftpTrustFile) {
    const std::size_t slash = ftpTrustFile.rfind('/');
    return (slash == std::string::npos ? std::string() : ftpTrustFile.substr(0, slash + 1)) +
           "sftp-trust";
}

std::string sshKeyFingerprint(std::string_view keyBlob) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(keyBlob.data()), keyBlob.size(), digest.data());
    std::string text = base64(digest.data(), digest.size());
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    return "SHA256:" + text;
}

bool keyFileIsEncrypted(const std::string& keyFile) {
    std::ifstream in(keyFile, std::ios::binary);
    if (!in) {
        throw TargetError("The key file \"" + keyFile +
                          "\" cannot be read: " + std::strerror(errno));
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    static constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const std::size_t begin = text.find(kBegin);
    if (begin == std::string::npos) {
        // PEM keys say so in their header ("Proc-Type: 4,ENCRYPTED", "BEGIN ENCRYPTED …").
        return text.find("ENCRYPTED") != std::string::npos;
    }
    const std::size_t end = text.find("-----END", begin + kBegin.size());
    std::string body;
    for (std::size_t i = begin + kBegin.size(); i < end && i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ') {
            body += text[i];
        }
    }
    std::string decoded(body.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(body.data()),
                                  static_cast<int>(body.size()));
    static constexpr std::string_view kMagic("openssh-key-v1\0", 15);
    if (n < static_cast<int>(kMagic.size()) || !decoded.starts_with(kMagic)) {
        throw TargetError("The key file \"" + keyFile +
                          "\" holds no private key this system reads");
    }
    decoded.resize(static_cast<std::size_t>(n));
    std::size_t pos = kMagic.size();
    std::string_view cipher;
    if (!sshString(decoded, pos, cipher)) {
        throw TargetError("The key file \"" + keyFile +
                          "\" holds no private key this system reads");
    }
    return cipher != "none";
}

// One libcurl run of the session, and what the host key check saw in it.
struct SftpTarget::Request {
    std::string what;  // for messages: "upload p.jpg", "make the folder pics" …
    std::string url;
    std::string path;  // the remote path it is about
    bool nobody = true;
    std::FILE* file = nullptr;
    curl_off_t size = 0;
    curl_off_t sent = 0;
    curl_slist* quote = nullptr;
    const std::string* trustedKey = nullptr;
    bool keyChecked = false;
    bool keyRefused = false;
    std::string shownKey;   // the pin of the key the server showed
    std::string shownType;  // and its type
    bool cancelled = false;
    // A result the caller takes as an answer rather than a failure (a name not found).
    CURLcode tolerated = CURLE_OK;
    CURLcode result = CURLE_OK;

    static int onHostKey(void* self, int /*keytype*/, const char* key, std::size_t length) {
        auto& r = *static_cast<Request*>(self);
        const std::string_view blob(key, length);
        r.keyChecked = true;
        r.shownKey = sshKeyFingerprint(blob);
        r.shownType = keyType(blob);
        if (!r.trustedKey->empty() && *r.trustedKey == r.shownKey) {
            return CURLKHMATCH_OK;
        }
        r.keyRefused = true;
        return CURLKHMATCH_MISMATCH;
    }

    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto& r = *static_cast<Request*>(self);
        const std::size_t n = std::fread(buffer, 1, size * count, r.file);
        if (n == 0 && std::ferror(r.file)) {
            return CURL_READFUNC_ABORT;
        }
        return n;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
        static_cast<Request*>(self)->sent = ulnow;
        return 0;
    }
};

SftpTarget::SftpTarget(Transfers& transfers, std::string name, std::string definitionPath)
    : UploadTarget(TargetKind::Sftp, std::move(name), std::move(definitionPath)),
      m_transfers(transfers),
      m_events(transfers.progress(), transfers.ui(), ProgressNotifications::Kind::Ftp) {}

SftpTarget::~SftpTarget() {
    finish();
}

SftpTarget::Settings SftpTarget::read() const {
    const servers::SftpDefinition d =
        servers::readSftpDefinition(readTargetDefinition(m_transfers, definitionPath()));
    Settings s;
    s.host = d.host;
    try {
        s.port = portNumber(d.port);
    } catch (const std::invalid_argument& e) {
        throw TargetError(std::string("The port of ") + name() + " is no number: " + e.what());
    }
    s.login = d.login;
    s.keyFile = d.keyFile;
    s.secret = d.secret;
    s.dir = d.dir;
    while (s.dir.size() > 1 && s.dir.back() == '/') {
        s.dir.pop_back();
    }
    s.url = d.url;
    return s;
}

std::string SftpTarget::remotePath(const std::string& name) const {
    if (m_settings.dir.empty()) {
        return name;
    }
    return m_settings.dir == "/" ? "/" + name : m_settings.dir + "/" + name;
}

std::string SftpTarget::url(const std::string& remotePath) const {
    std::string host = m_settings.host;
    if (host.find(':') != std::string::npos && !host.starts_with('[')) {
        host = "[" + host + "]";
    }
    // A relative path is below the login's home folder, which libcurl names "/~/".
    std::string out = "sftp://" + host + ":" + std::to_string(m_settings.port) +
                      (remotePath.starts_with('/') ? "" : "/~/");
    CURL* h = m_runner.easy();
    std::size_t start = 0;
    while (start <= remotePath.size()) {
        std::size_t slash = remotePath.find('/', start);
        if (slash == std::string::npos) {
            slash = remotePath.size();
        }
        const std::string segment = remotePath.substr(start, slash - start);
        char* escaped = curl_easy_escape(h, segment.c_str(), static_cast<int>(segment.size()));
        if (escaped == nullptr) {
            throw TargetError("Out of memory");
        }
        out += escaped;
        curl_free(escaped);
        if (slash < remotePath.size()) {
            out += '/';
        }
        start = slash + 1;
    }
    return out;
}

bool SftpTarget::performOnce(Request& request) {
    CURL* h = m_runner.easy();
    const Settings& s = m_settings;
    request.trustedKey = &m_trustedKey;
    request.keyChecked = false;
    request.keyRefused = false;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "sftp");
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_USERNAME, s.login.c_str());
    if (!s.keyFile.empty()) {
        curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
        curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, s.keyFile.c_str());
        // libssh2 derives the public key from the private one.
        curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, "");
        curl_easy_setopt(h, CURLOPT_KEYPASSWD, s.secret.empty() ? nullptr : s.secret.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
    } else {
        curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES,
                         static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
        curl_easy_setopt(h, CURLOPT_PASSWORD, s.secret.c_str());
    }
    curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYFUNCTION, &Request::onHostKey);
    curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYDATA, &request);
    curl_easy_setopt(h, CURLOPT_QUOTE, request.quote);
    curl_easy_setopt(h, CURLOPT_NOBODY, request.nobody ? 1L : 0L);
    const bool uploading = request.file != nullptr;
    curl_easy_setopt(h, CURLOPT_UPLOAD, uploading ? 1L : 0L);
    if (uploading) {
        std::rewind(request.file);
        request.sent = 0;
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Request::onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, &request);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, request.size);
        curl_easy_setopt(h, CURLOPT_NEW_FILE_PERMS, 0644L);
        // libssh2 keeps this many bytes of writes in flight: the default of 64 KiB waits on
        // every round trip.
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Request::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request);
    }

    bool begun = false;
    curl_off_t reported = -1;
    const auto tick = [&]() -> bool {
        if (!uploading) {
            return true;
        }
        if (m_transfers.progress().cancelFlag == 'n') {
            request.cancelled = true;
            return false;
        }
        if (!begun) {
            begun = true;
            m_events.begin(request.size);
        }
        if (request.sent != reported) {
            reported = request.sent;
            m_events.progress(reported);
        }
        return true;
    };
    const CURLcode result = m_runner.run(m_transfers.pump(), tick);
    if (begun) {
        if (result == CURLE_OK && request.sent != reported) {
            m_events.progress(request.sent);
        }
        m_events.end();
    }
    // The handle outlives the request: nothing may call back into it later.
    curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);

    long made = 0;
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &made);
    m_connections += static_cast<int>(made);
    if (result == CURLE_ABORTED_BY_CALLBACK || request.cancelled) {
        m_runner.dropConnections();
        throw TargetError("Cancelled: the upload to " + s.host + " was cut");
    }
    if (made > 0 && result == CURLE_OK && !request.keyChecked) {
        // Never go on with a server whose key nobody looked at.
        m_runner.dropConnections();
        throw TargetError("The host key of " + s.host + " could not be checked. Not logged in.");
    }
    request.result = result;
    if (result == CURLE_OK || result == request.tolerated) {
        return true;
    }
    if (result != CURLE_PEER_FAILED_VERIFICATION || !request.keyRefused) {
        fail(request, result);
    }
    m_runner.dropConnections();
    if (!m_trustedKey.empty()) {
        throw TargetError("The host key of " + s.host + " has changed: the one trusted has " +
                          "the SHA-256 fingerprint " + m_trustedKey + ", the server now shows " +
                          request.shownKey + ". Not logged in.");
    }
    return false;
}

void SftpTarget::perform(Request& request) {
    if (performOnce(request)) {
        return;
    }
    // A server seen for the first time: the person decides, then the request goes again
    // with the key they trusted.
    const Settings& s = m_settings;
    const std::string question =
        "The SFTP server " + s.host + " (port " + std::to_string(s.port) +
        ") shows a host key this system has not trusted before.\n\nKey type: " + request.shownType +
        "\nSHA-256 fingerprint: " + request.shownKey + "\n\nTrust this host key for " + s.host +
        "?";
    if (!m_transfers.ui().askYesNo(question, kMessageCaption)) {
        throw TargetError("The host key of " + s.host + " (SHA-256 fingerprint " +
                          request.shownKey + ") was not trusted. Not logged in.");
    }
    // Without a place to keep it (a run outside the program's data) the trust lasts the run.
    if (!m_transfers.trustFile.empty()) {
        FtpTrustStore(sftpTrustFile(m_transfers.trustFile))
            .keep(definitionPath(), s.host, s.port, {request.shownKey, request.shownKey});
    }
    m_trustedKey = request.shownKey;
    if (!performOnce(request)) {
        throw TargetError("The host key of " + s.host + " changed while it was being trusted. " +
                          "Not logged in.");
    }
}

void SftpTarget::fail(const Request& request, CURLcode result) {
    const Settings& s = m_settings;
    const std::string details = detailsOf(m_runner.errorText(result), result);
    switch (result) {
        case CURLE_LOGIN_DENIED:
            if (!s.keyFile.empty()) {
                throw TargetError(s.host + " refused the login of " + s.login + " with the key \"" +
                                  s.keyFile + "\" (or its passphrase is wrong)");
            }
            throw TargetError(s.host + " refused the login of " + s.login +
                              ": wrong user name or password");
        case CURLE_COULDNT_RESOLVE_HOST:
            throw TargetError("The SFTP server " + s.host + " cannot be found: " + details);
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            throw TargetError("Cannot connect to the SFTP server " + s.host + " on port " +
                              std::to_string(s.port) + ": " + details);
        case CURLE_FILE_COULDNT_READ_FILE:
            throw TargetError("The key file \"" + s.keyFile + "\" cannot be read: " + details);
        case CURLE_REMOTE_FILE_NOT_FOUND:
            throw TargetError("Cannot " + request.what + " on " + s.host +
                              ": no such file or folder \"" + request.path + "\"");
        case CURLE_REMOTE_ACCESS_DENIED:
            throw TargetError("Cannot " + request.what + " on " + s.host + ": permission denied");
        case CURLE_REMOTE_DISK_FULL:
            throw TargetError("Cannot " + request.what + " on " + s.host + ": its disk is full");
        case CURLE_QUOTE_ERROR: {
            // "rm command failed: No such file or directory": the reason is after the colon.
            const std::size_t colon = details.find(": ");
            throw TargetError("Cannot " + request.what + " on " + s.host + ": " +
                              (colon == std::string::npos ? details : details.substr(colon + 2)));
        }
        case CURLE_SSH:
        case CURLE_UPLOAD_FAILED:
        case CURLE_SEND_ERROR:
            if (request.file != nullptr) {
                // OpenSSH's server answers a write it could not do (no space, a quota) with
                // its general failure, which libcurl passes on without words of its own.
                throw TargetError("Cannot " + request.what + " on " + s.host +
                                  ": the server could not write it; its disk may be full (" +
                                  details + ")");
            }
            [[fallthrough]];
        default:
            throw TargetError("Cannot " + request.what + " on " + s.host + ": " + details);
    }
}

SftpTarget::Probe SftpTarget::probe(const std::string& path) {
    Request r;
    r.what = path.empty() ? "open the home folder" : "look for \"" + path + "\"";
    r.url = url(path);
    r.path = path;
    r.tolerated = CURLE_REMOTE_FILE_NOT_FOUND;
    perform(r);
    if (r.result == CURLE_REMOTE_FILE_NOT_FOUND) {
        return Probe::Missing;
    }
    // libcurl gives no length for a file of none.
    curl_off_t length = -1;
    curl_easy_getinfo(m_runner.easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length <= 0 ? Probe::Empty : Probe::Taken;
}

void SftpTarget::quote(const std::string& command, const std::string& what,
                       const std::string& path) {
    Request r;
    r.what = what;
    r.path = path;
    r.url = url("");
    curl_slist* list = curl_slist_append(nullptr, command.c_str());
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owner(list,
                                                                            &curl_slist_free_all);
    r.quote = list;
    perform(r);
}

void SftpTarget::put(const std::string& localFile, const std::string& path) {
    std::FILE* file = std::fopen(localFile.c_str(), "rb");
    if (file == nullptr) {
        throw TargetError("Cannot open file \"" + localFile + "\": " + std::strerror(errno));
    }
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> owner(file, &std::fclose);
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    Request r;
    r.what = "upload \"" + path + "\"";
    r.path = path;
    r.url = url(path);
    r.nobody = false;
    r.file = file;
    r.size = length > 0 ? length : 0;
    try {
        perform(r);
    } catch (const TargetError&) {
        // What a failed upload left under the name goes, or a later run would take the
        // empty file for a free name. Not after a cancel: the person ended the session, and
        // no login goes on behind their back.
        if (!r.cancelled) {
            try {
                quote("*rm " + quoted(path), "delete", path);
            } catch (const TargetError&) {
                // The upload's own error is what the run reports.
            }
        }
        throw;
    }
}

void SftpTarget::prepare() {
    if (m_prepared) {
        return;
    }
    m_settings = read();
    Settings& s = m_settings;
    if (s.host.empty()) {
        throw TargetError("The SFTP target " + name() + " names no host");
    }
    platform::Ui& ui = m_transfers.ui();
    if (s.secret.empty()) {
        std::optional<std::string> typed;
        if (!s.keyFile.empty()) {
            if (keyFileIsEncrypted(s.keyFile)) {
                typed = ui.prompt("Enter a passphrase", "Passphrase of the key " + s.keyFile, "");
                if (!typed) {
                    throw TargetError("No passphrase given for the key \"" + s.keyFile +
                                      "\": not logged in to " + s.host);
                }
            }
        } else {
            typed = ui.prompt("Enter a password", "Password of " + s.login + " on " + s.host, "");
            if (!typed) {
                throw TargetError("No password given: not logged in to " + s.host);
            }
        }
        s.secret = typed.value_or("");
    }
    if (!m_lock) {
        const std::string target =
            "sftp\n" + s.host + "\n" + std::to_string(s.port) + "\n" + s.login + "\n" + s.dir;
        m_lock =
            std::make_unique<TargetLock>(TargetLock::ftpLockFile(definitionPath(), target), ui);
    }
    const std::optional<FtpTrustStore::Trusted> kept =
        FtpTrustStore(sftpTrustFile(m_transfers.trustFile)).find(definitionPath(), s.host, s.port);
    m_trustedKey = kept ? kept->publicKeyPin : std::string();
    // The first request logs in (and checks the host key); the folder is made when missing,
    // one level, as FTP makes it.
    if (probe(s.dir) == Probe::Missing) {
        quote("mkdir " + quoted(s.dir), "make the folder \"" + s.dir + "\"", s.dir);
    }
    m_prepared = true;
}

std::string SftpTarget::freeName(const std::string& sourcePath) {
    prepare();
    const std::string source = storage::exturlnamewe(sourcePath);
    std::string name = source;
    for (std::uint64_t j = 1;; ++j) {
        // An empty file counts as free, as an interrupted upload leaves one.
        if (probe(remotePath(name)) != Probe::Taken) {
            return name;
        }
        if (j > kMaxNumberedNames) {
            std::string message = "No free name for \"" + source + "\" on ";
            message.append(m_settings.host).append(": every name up to \"");
            message.append(name).append("\" is taken");
            throw TargetError(message);
        }
        name = numberedName(source, j);
    }
}

UploadedFile SftpTarget::upload(const std::string& localFile, const std::string& sourcePath) {
    prepare();
    const std::string name = freeName(sourcePath);
    const std::string path = remotePath(name);
    put(localFile, path);
    std::string root = read().url;
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    return UploadedFile{root + "/" + name, "", path, name};
}

void SftpTarget::remove(const std::string& deletion) {
    if (deletion.empty()) {
        throw TargetError(name() + " gave no way to delete this file");
    }
    prepare();
    quote("rm " + quoted(deletion), "delete \"" + deletion + "\"", deletion);
}

void SftpTarget::finish() noexcept {
    m_runner.dropConnections();
    m_lock.reset();
    m_prepared = false;
    m_settings.secret.clear();
}

std::unique_ptr<UploadTarget> makeSftpTarget(Transfers& transfers, std::string name,
                                             std::string definitionPath) {
    return std::make_unique<SftpTarget>(transfers, std::move(name), std::move(definitionPath));
}

}  // namespace ambrel::transfer
