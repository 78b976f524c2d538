#include "core/transfer/s3target.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "core/platform/ui.h"
#include "core/servers/s3form.h"
#include "core/storage/names.h"
#include "core/storage/text.h"
#include "core/storage/textfile.h"
#include "core/transfer/textrules.h"
#include "core/transfer/transfers.h"
#include "core/transfer/upload.h"

namespace ambrel::transfer {

using servers::S3Definition;

namespace {

// The SHA-256 of an empty body, which HEAD, GET and DELETE carry.
constexpr const char* kEmptyHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// What an answer body may hold: error documents and upload ids are small.
constexpr std::size_t kMaxAnswer = std::size_t{1} << 20;

std::string hex(const unsigned char* bytes, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string sha256(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return hex(digest, length);
}

// The hash of length bytes of the file from offset, read in slices.
std::string sha256(int fd, std::int64_t offset, std::int64_t length, const std::string& file) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(std::size_t{1} << 18);
    for (std::int64_t done = 0; done < length;) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(length - done, static_cast<std::int64_t>(buffer.size())));
        const ssize_t got = ::pread(fd, buffer.data(), want, offset + done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw TargetError("Cannot read " + file + ": " +
                              (got < 0 ? std::strerror(errno) : "it became shorter"));
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
        done += got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(context.get(), digest, &size);
    return hex(digest, size);
}

// A query value as Signature V4 signs it: every byte but letters, digits and "-_.~" encoded.
std::string queryValue(const std::string& value) {
    std::string out;
    for (const char c : servers::s3EncodedKey(value)) {
        out += c == '/' ? std::string("%2F") : std::string(1, c);
    }
    return out;
}

class FileCloser {
public:
    explicit FileCloser(int fd) : m_fd(fd) {}
    ~FileCloser() { ::close(m_fd); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int m_fd;
};

// The file's bytes from offset, as libcurl asks for them.
struct FileSlice {
    int fd = -1;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t sent = 0;

    static size_t read(char* out, size_t size, size_t count, void* data) {
        auto& slice = *static_cast<FileSlice*>(data);
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
            slice.length - slice.sent, static_cast<std::int64_t>(size * count)));
        if (want == 0) {
            return 0;
        }
        ssize_t got = 0;
        do {
            got = ::pread(slice.fd, out, want, slice.offset + slice.sent);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return CURL_READFUNC_ABORT;  // a file that shrank would sign bytes never sent
        }
        slice.sent += got;
        return static_cast<size_t>(got);
    }
    static int seek(void* data, curl_off_t position, int origin) {
        auto& slice = *static_cast<FileSlice*>(data);
        if (origin != SEEK_SET || position < 0 || position > slice.length) {
            return CURL_SEEKFUNC_CANTSEEK;
        }
        slice.sent = position;
        return CURL_SEEKFUNC_OK;
    }
};

struct Exchange {
    S3Target::Answer* answer = nullptr;
    curl_off_t uploadNow = 0;

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto& x = *static_cast<Exchange*>(user);
        const std::size_t room = kMaxAnswer - std::min(kMaxAnswer, x.answer->body.size());
        x.answer->body.append(data, std::min(room, size * count));
        return size * count;
    }
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto& x = *static_cast<Exchange*>(user);
        const std::string line(data, size * count);
        if (line.starts_with("HTTP/")) {
            x.answer->headers.clear();  // a "100 Continue" comes before the answer
            return size * count;
        }
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t\r\n") + 1);
            x.answer->headers[storage::lowerAscii(line.substr(0, colon))] = value;
        }
        return size * count;
    }
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
        static_cast<Exchange*>(user)->uploadNow = ulnow;
        return 0;
    }
};

std::string errorText(const std::string& target, const S3Definition& d,
                      const S3Target::Answer& answer) {
    pugi::xml_document document;
    std::string code;
    std::string message;
    if (document.load_buffer(answer.body.data(), answer.body.size())) {
        const pugi::xml_node error = document.child("Error");
        code = error.child_value("Code");
        message = error.child_value("Message");
    }
    const std::string server = "The S3 server of \"" + target + "\"";
    if (code == "SignatureDoesNotMatch") {
        return server +
               " refused the request's signature (SignatureDoesNotMatch): the secret "
               "key is not the one of the access key \"" +
               d.accessKey + "\".";
    }
    if (code == "InvalidAccessKeyId") {
        return server + " knows no access key \"" + d.accessKey + "\" (InvalidAccessKeyId).";
    }
    if (code == "NoSuchBucket") {
        return "There is no bucket \"" + d.bucket + "\" at " + servers::s3EndpointAddress(d) +
               " (NoSuchBucket).";
    }
    if (code == "AccessDenied") {
        return server + " denied the access key \"" + d.accessKey + "\" access to the bucket \"" +
               d.bucket + "\" (AccessDenied).";
    }
    if (code == "RequestTimeTooSkewed") {
        return server +
               " refused the request because this computer's clock is wrong "
               "(RequestTimeTooSkewed).";
    }
    std::string text = server + " refused the request: HTTP " + std::to_string(answer.status);
    if (!code.empty()) {
        text += ", " + code;
    }
    if (!message.empty()) {
        text += ": " + message;
    }
    return text + ".";
}

}  // namespace

// What a request sends: nothing, a text, or a slice of an open file.
struct S3Target::Body {
    std::string text;
    int fd = -1;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::string hash = kEmptyHash;
};

S3Target::S3Target(Transfers& transfers, std::string name, std::string definitionPath)
    : UploadTarget(TargetKind::S3, std::move(name), std::move(definitionPath)),
      m_transfers(transfers) {}

S3Definition S3Target::definition() const {
    return servers::readS3Definition(
        servers::ServerDefinition{storage::LoadFile(definitionPath())});
}

std::string S3Target::secret(const S3Definition& d) const {
    return d.secret.empty() ? m_askedSecret : d.secret;
}

void S3Target::prepare() {
    if (m_prepared) {
        return;
    }
    const S3Definition d = definition();
    for (const auto& [value, what] :
         {std::pair{&d.endpoint, "endpoint"}, std::pair{&d.bucket, "bucket"},
          std::pair{&d.accessKey, "access key"}}) {
        if (value->empty()) {
            throw TargetError("The S3 target \"" + name() + "\" names no " + what + ".");
        }
    }
    if (d.secret.empty() && m_askedSecret.empty()) {
        m_askedSecret =
            m_transfers.ui()
                .prompt("Enter the secret key", "Secret key of the access key " + d.accessKey, "")
                .value_or("");
        if (m_askedSecret.empty()) {
            throw TargetError("No secret key for \"" + name() + "\": nothing was sent.");
        }
    }
    // Two runs that both found p.jpg free would store over each other.
    m_lock = std::make_unique<TargetLock>(
        TargetLock::ftpLockFile(definitionPath(), "s3\n" + servers::s3EndpointAddress(d) + "\n" +
                                                      d.bucket + "\n" + servers::s3Key(d, "")),
        m_transfers.ui());
    m_prepared = true;
}

S3Target::Answer S3Target::exchange(const std::string& method, const std::string& url,
                                    const Body& body, const std::vector<std::string>& headerLines,
                                    std::int64_t progressBase, bool cancellable) {
    const S3Definition d = definition();
    CURL* h = m_runner.easy();
    curl_easy_reset(h);
    Answer answer;
    Exchange x{&answer};
    const std::string signing = "aws:amz:" + (d.region.empty() ? "us-east-1" : d.region) + ":s3";
    const std::string password = secret(d);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_AWS_SIGV4, signing.c_str());
    curl_easy_setopt(h, CURLOPT_USERNAME, d.accessKey.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);

    std::vector<std::string> lines{"x-amz-content-sha256: " + body.hash};
    lines.insert(lines.end(), headerLines.begin(), headerLines.end());
    curl_slist* headers = nullptr;
    for (const std::string& line : lines) {
        headers = curl_slist_append(headers, line.c_str());
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                           &curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    FileSlice slice{body.fd, body.offset, body.length};
    if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method == "PUT") {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.length));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &FileSlice::read);
        curl_easy_setopt(h, CURLOPT_READDATA, &slice);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &FileSlice::seek);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, &slice);
    } else if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.text.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.text.size()));
    } else if (method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    TransferEvents& events = m_transfers.httpNotifications();
    curl_off_t reported = -1;
    const auto tick = [&]() -> bool {
        if (cancellable && m_transfers.progress().cancelFlag == 'n') {
            return false;
        }
        if (progressBase >= 0 && x.uploadNow != reported) {
            reported = x.uploadNow;
            return events.progress(progressBase + reported) || !cancellable;
        }
        return true;
    };
    const CURLcode result = m_runner.run(m_transfers.pump(), tick);
    if (progressBase >= 0 && result == CURLE_OK && x.uploadNow != reported) {
        events.progress(progressBase + x.uploadNow);
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        throw TargetError("The transfer to \"" + name() + "\" was cancelled.");
    }
    if (result != CURLE_OK) {
        throw TargetError("Cannot reach the S3 server of \"" + name() + "\" (" +
                          servers::s3EndpointAddress(d) + "): " + m_runner.errorText(result));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

std::vector<std::string> S3Target::objectHeaders(const std::string& type) const {
    std::vector<std::string> lines{"Content-Type: " + type};
    const std::string acl = definition().acl;
    if (!acl.empty()) {
        lines.push_back("x-amz-acl: " + acl);
    }
    return lines;
}

void S3Target::fail(const Answer& answer) const {
    throw TargetError(errorText(name(), definition(), answer));
}

bool S3Target::taken(const std::string& key) {
    const std::string url = servers::s3ObjectAddress(definition(), key);
    const Answer head = exchange("HEAD", url, Body{}, {});
    if (head.status == 200) {
        return true;
    }
    if (head.status == 404) {
        // Also the answer when the bucket is missing: the store then says which.
        return false;
    }
    // An answer to HEAD has no body to say why; the first byte of the object fetched says it.
    const Answer probe = exchange("GET", url, Body{}, {"Range: bytes=0-0"});
    if (probe.status == 200 || probe.status == 206) {
        return true;
    }
    fail(probe);
}

std::string S3Target::freeName(const std::string& sourcePath) {
    prepare();
    const std::string source = storage::exturlnamewe(sourcePath);
    std::string name = source;
    for (std::uint64_t j = 1;; ++j) {
        if (!taken(servers::s3Key(definition(), name))) {
            return name;
        }
        if (j > kMaxNumberedNames) {
            std::string message = "No free name for \"" + source + "\" in the bucket \"";
            message.append(definition().bucket).append("\": every name up to \"");
            message.append(name).append("\" is taken.");
            throw TargetError(message);
        }
        name = numberedName(source, j);
    }
}

void S3Target::putWhole(const std::string& key, int fd, std::int64_t size,
                        const std::string& type) {
    Body body;
    body.fd = fd;
    body.length = size;
    body.hash = sha256(fd, 0, size, key);
    const Answer stored =
        exchange("PUT", servers::s3ObjectAddress(definition(), key), body, objectHeaders(type), 0);
    if (stored.status != 200) {
        fail(stored);
    }
}

void S3Target::putInParts(const std::string& key, int fd, std::int64_t size,
                          const std::string& type) {
    const std::string url = servers::s3ObjectAddress(definition(), key);
    const Answer started = exchange("POST", url + "?uploads=", Body{}, objectHeaders(type));
    pugi::xml_document document;
    document.load_buffer(started.body.data(), started.body.size());
    const std::string id = document.child("InitiateMultipartUploadResult").child_value("UploadId");
    if (started.status != 200 || id.empty()) {
        fail(started);
    }
    const std::string upload = "uploadId=" + queryValue(id);
    try {
        std::string parts;
        for (std::int64_t number = 1, offset = 0; offset < size; ++number, offset += kPartSize) {
            Body body;
            body.fd = fd;
            body.offset = offset;
            body.length = std::min(kPartSize, size - offset);
            body.hash = sha256(fd, offset, body.length, key);
            std::string address = url + "?partNumber=" + std::to_string(number);
            address.append("&").append(upload);
            std::string etag;
            for (int attempt = 1; etag.empty(); ++attempt) {
                const bool last = attempt == kPartAttempts;
                Answer sent;
                try {
                    sent = exchange("PUT", address, body, {}, offset);
                } catch (const TargetError&) {
                    if (last || m_transfers.progress().cancelFlag == 'n') {
                        throw;
                    }
                    continue;
                }
                const bool passing = sent.status >= 500 || sent.status == 408 || sent.status == 429;
                if (sent.status == 200 && !sent.headers["etag"].empty()) {
                    etag = sent.headers["etag"];
                } else if (last || !passing) {
                    fail(sent);
                }
            }
            parts += "<Part><PartNumber>" + std::to_string(number) + "</PartNumber><ETag>" +
                     storage::escapeMarkup(etag, false) + "</ETag></Part>";
        }
        Body list;
        list.text = "<CompleteMultipartUpload>" + parts + "</CompleteMultipartUpload>";
        list.hash = sha256(list.text);
        const Answer completed =
            exchange("POST", url + "?" + upload, list, {"Content-Type: application/xml"});
        // The server may answer 200 and still fail: the error then is in the body.
        if (completed.status != 200 || completed.body.find("<Error>") != std::string::npos) {
            fail(completed);
        }
    } catch (...) {
        try {
            // Sent also after a cancel, which cut the request before it.
            exchange("DELETE", url + "?" + upload, Body{}, {}, -1, false);
        } catch (const TargetError&) {
            // The server's lifecycle rules are left to clear it; the failure is the news.
        }
        throw;
    }
}

UploadedFile S3Target::upload(const std::string& localFile, const std::string& sourcePath) {
    prepare();
    const std::string name = freeName(sourcePath);
    const std::string key = servers::s3Key(definition(), name);
    const int fd = ::open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw TargetError("Cannot read " + localFile + ": " + std::strerror(errno));
    }
    const FileCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        throw TargetError("Cannot read " + localFile + ": it is not a file");
    }
    const std::int64_t size = st.st_size;
    const std::string type = pictureContentType(name);
    TransferEvents& events = m_transfers.httpNotifications();
    events.begin(size);
    struct Ending {
        TransferEvents& events;
        ~Ending() { events.end(); }
    } const ending{events};
    if (size >= kMultipartFrom) {
        putInParts(key, fd, size, type);
    } else {
        putWhole(key, fd, size, type);
    }
    const S3Definition d = definition();
    return UploadedFile{servers::s3Link(d, key), "", key, key};
}

void S3Target::remove(const std::string& deletion) {
    if (deletion.empty()) {
        throw TargetError("\"" + name() + "\" gave no way to delete this upload.");
    }
    prepare();
    const Answer removed =
        exchange("DELETE", servers::s3ObjectAddress(definition(), deletion), Body{}, {});
    if (removed.status != 204 && removed.status != 200) {
        fail(removed);
    }
}

void S3Target::finish() noexcept {
    m_lock.reset();
    m_prepared = false;
    m_askedSecret.clear();
    if (!m_runner.running()) {
        m_runner.dropConnections();
    }
}

std::unique_ptr<UploadTarget> makeS3Target(Transfers& transfers, std::string name,
                                           std::string definitionPath) {
    return std::make_unique<S3Target>(transfers, std::move(name), std::move(definitionPath));
}

}  // namespace ambrel::transfer
