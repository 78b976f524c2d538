#include "core/transfer/apitarget.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/ui.h"
#include "core/servers/apiform.h"
#include "core/servers/definition.h"
#include "core/storage/names.h"
#include "core/storage/text.h"
#include "core/storage/textfile.h"
#include "core/transfer/responsetemplate.h"
#include "core/transfer/textrules.h"

namespace ambrel::transfer {

namespace {

using servers::ApiBody;
using servers::ApiDefinition;

constexpr std::size_t kShownBytes = 200;

// How a request text's placeholder value is written where it goes.
enum class Place { AsIs, Address, Json };

std::string percentEncoded(std::string_view text) {
    char* encoded = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (encoded == nullptr) {
        throw TargetError("Out of memory");
    }
    std::string out(encoded);
    curl_free(encoded);
    return out;
}

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The values the request texts may ask for.
class Fill {
public:
    Fill(std::string fileName, const std::string* bytes)
        : m_fileName(std::move(fileName)), m_bytes(bytes) {}

    std::string operator()(std::string_view text, Place place) const {
        static constexpr std::string_view kName = "{filename}";
        static constexpr std::string_view kBytes = "{base64}";
        std::string out;
        std::size_t from = 0;
        for (std::size_t at = text.find('{'); at != std::string_view::npos;
             at = text.find('{', from)) {
            out.append(text.substr(from, at - from));
            const std::string_view rest = text.substr(at);
            if (rest.starts_with(kName)) {
                out += written(m_fileName, place);
                from = at + kName.size();
            } else if (rest.starts_with(kBytes)) {
                out += written(encodedBytes(), place);
                from = at + kBytes.size();
            } else {
                out += '{';
                from = at + 1;
            }
        }
        out.append(text.substr(from));
        return out;
    }

private:
    static std::string written(const std::string& value, Place place) {
        switch (place) {
            case Place::Address:
                return percentEncoded(value);
            case Place::Json: {
                const std::string quoted = nlohmann::json(value).dump(
                    -1, ' ', false, nlohmann::json::error_handler_t::replace);
                return quoted.substr(1, quoted.size() - 2);
            }
            case Place::AsIs:
                break;
        }
        return value;
    }

    const std::string& encodedBytes() const {
        if (!m_base64) {
            m_base64 = m_bytes == nullptr ? std::string() : base64(*m_bytes);
        }
        return *m_base64;
    }

    std::string m_fileName;
    const std::string* m_bytes;
    mutable std::optional<std::string> m_base64;
};

bool sameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// An address to keep and open later: http(s), one line, no blanks a list line would split.
bool isOneWebAddress(std::string_view text) {
    return storage::is_web_address(text) && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
           });
}

std::string shown(std::string_view text) {
    return std::string(text.substr(0, kShownBytes));
}

// The scheme, host and port of an address; nothing when it does not parse.
std::optional<std::string> origin(const std::string& address) {
    CURLU* url = curl_url();
    if (url == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> out;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_ALLOW_SPACE) == CURLUE_OK) {
        std::string parts;
        for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* value = nullptr;
            if (curl_url_get(url, part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK) {
                curl_url_cleanup(url);
                return std::nullopt;
            }
            parts += storage::lowerAscii(value);
            parts += '\n';
            curl_free(value);
        }
        out = parts;
    }
    curl_url_cleanup(url);
    return out;
}

// RequestURL with the Parameters added to its query.
std::string requestAddress(const ApiDefinition& d, const Fill& fill) {
    std::string address = fill(d.requestUrl, Place::Address);
    address = address.substr(0, address.find('#'));
    for (const auto& [name, value] : d.parameters) {
        if (address.find('?') == std::string::npos) {
            address += '?';
        } else if (address.back() != '?' && address.back() != '&') {
            address += '&';
        }
        address += percentEncoded(fill(name, Place::AsIs)) + "=" +
                   percentEncoded(fill(value, Place::AsIs));
    }
    return address;
}

bool hasHeader(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        const std::size_t end = line.find_first_of(":;");
        return sameLetters(std::string_view(line).substr(0, end), name);
    });
}

// The definition's headers as lines; a name or value that would end the header early (a
// line break, a colon in the name) is refused rather than sent as another header.
std::vector<std::string> headerLines(const ApiDefinition& d, const Fill& fill) {
    std::vector<std::string> lines;
    for (const auto& [name, rawValue] : d.headers) {
        const std::string value = fill(rawValue, Place::AsIs);
        if (name.empty() || name.find_first_of(":; \t\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos) {
            throw TargetError("The header \"" + shown(name) +
                              "\" of the definition cannot be sent: its name or value would "
                              "break the request.");
        }
        // "Name;" is how libcurl sends a header with an empty value ("Name:" removes it).
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        lines.push_back(std::move(line));
    }
    if (!hasHeader(lines, "User-Agent")) {
        lines.emplace_back("User-Agent: My Ambrel");
    }
    return lines;
}

// The host's own words for a refusal: the error template's text when it gives one, else
// lead, the status line and the start of the answer.
std::string hostError(const ApiDefinition& d, const ApiAnswer& answer, const HttpAnswer& reply,
                      const std::string& lead = "") {
    if (!d.errorMessage.empty()) {
        try {
            std::string text = trimmed(evaluateTemplate(d.errorMessage, answer));
            if (!text.empty()) {
                return text;
            }
        } catch (const TemplateError&) {
            // The answer is not what the template reads (an HTML error page of a proxy).
        }
    }
    std::string text = lead + reply.statusLine;
    if (!reply.body.empty()) {
        text += ": " + shown(reply.body);
    }
    return text;
}

ApiAnswer answerOf(const HttpAnswer& reply, const std::string& fileName) {
    return ApiAnswer{reply.body, reply.headers, fileName, reply.address};
}

// A thumbnail or deletion template's value: "" when the template is empty or finds nothing.
std::string optionalAddress(const std::string& templateText, const ApiAnswer& answer,
                            const char* what) {
    if (templateText.empty()) {
        return {};
    }
    std::string value;
    try {
        value = trimmed(evaluateTemplate(templateText, answer));
    } catch (const TemplateError&) {
        return {};
    }
    if (!value.empty() && !isOneWebAddress(value)) {
        throw TargetError(std::string("The host's answer gives a ") + what +
                          " that is not a web address: \"" + shown(value) + "\"");
    }
    return value;
}

}  // namespace

ApiTarget::ApiTarget(Transfers& transfers, std::string name, std::string definitionPath)
    : UploadTarget(TargetKind::Api, std::move(name), std::move(definitionPath)),
      m_transfers(transfers) {}

ApiTarget::~ApiTarget() = default;

ApiDefinition ApiTarget::definition() const {
    const servers::ServerDefinition file = readTargetDefinition(m_transfers, definitionPath());
    if (!file.isApi()) {
        throw TargetError("\"" + name() + "\" is not an API upload definition.");
    }
    ApiDefinition d;
    try {
        d = servers::readApiDefinition(file);
    } catch (const servers::ApiDefinitionError& e) {
        throw TargetError("The definition \"" + name() + "\" is damaged: " + e.what());
    }
    if (d.requestUrl.empty()) {
        throw TargetError("The definition \"" + name() + "\" gives no address to upload to.");
    }
    return d;
}

HttpClient& ApiTarget::client() {
    prepare();
    return *m_client;
}

void ApiTarget::prepare() {
    if (!m_client) {
        // A missing or damaged definition ends the run before its first file.
        (void)definition();
        HttpSettings settings;
        settings.followRedirects = true;
        m_client = m_transfers.freshClient(settings, true);
    }
}

std::string ApiTarget::freeName(const std::string& sourcePath) {
    return storage::exturlnamewe(sourcePath);
}

UploadedFile ApiTarget::upload(const std::string& localFile, const std::string& sourcePath) {
    const ApiDefinition d = definition();
    std::string fileName = freeName(sourcePath);
    if (fileName.empty()) {
        fileName = storage::filenamepart(localFile);
    }
    std::string bytes;
    try {
        bytes = storage::readBytes(localFile);
    } catch (const storage::IoError& e) {
        throw TargetError(e.what());
    }
    const Fill fill(fileName, &bytes);

    HttpRequest request;
    request.method = d.requestMethod;
    request.url = requestAddress(d, fill);
    request.headers = headerLines(d, fill);
    switch (d.body) {
        case ApiBody::MultipartFormData: {
            if (d.fileFormName.empty()) {
                throw TargetError("The definition \"" + name() +
                                  "\" names no field for the file (FileFormName).");
            }
            for (const auto& [field, value] : d.arguments) {
                FormPart part;
                part.name = fill(field, Place::AsIs);
                part.value = fill(value, Place::AsIs);
                request.parts.push_back(std::move(part));
            }
            FormPart file;
            file.name = fill(d.fileFormName, Place::AsIs);
            file.isFile = true;
            file.filePath = localFile;
            file.fileName = fileName;
            file.contentType = pictureContentType(fileName);
            request.parts.push_back(std::move(file));
            break;
        }
        case ApiBody::FormURLEncoded:
            for (const auto& [field, value] : d.arguments) {
                if (!request.body.empty()) {
                    request.body += '&';
                }
                request.body += percentEncoded(fill(field, Place::AsIs)) + "=" +
                                percentEncoded(fill(value, Place::AsIs));
            }
            request.hasBody = true;
            if (!hasHeader(request.headers, "Content-Type")) {
                request.headers.emplace_back("Content-Type: application/x-www-form-urlencoded");
            }
            break;
        case ApiBody::Json:
            if (!d.data.empty()) {
                request.body = fill(d.data, Place::Json);
            } else {
                nlohmann::ordered_json object = nlohmann::ordered_json::object();
                for (const auto& [field, value] : d.arguments) {
                    object[fill(field, Place::AsIs)] = fill(value, Place::AsIs);
                }
                request.body =
                    object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            }
            request.hasBody = true;
            if (!hasHeader(request.headers, "Content-Type")) {
                request.headers.emplace_back("Content-Type: application/json");
            }
            break;
        case ApiBody::Binary:
            request.body = bytes;
            request.hasBody = true;
            if (!hasHeader(request.headers, "Content-Type")) {
                request.headers.push_back("Content-Type: " + pictureContentType(fileName));
            }
            break;
        case ApiBody::None:
            break;
    }

    m_transfers.downloadMode = true;
    const HttpAnswer reply = client().send(request);
    m_transfers.ui().processEvents(0);
    const ApiAnswer answer = answerOf(reply, fileName);
    if (reply.code >= 400) {
        throw TargetError(hostError(d, answer, reply));
    }
    UploadedFile out;
    std::string missing;
    if (d.url.empty()) {
        out.link = trimmed(reply.body);
    } else {
        try {
            out.link = trimmed(evaluateTemplate(d.url, answer));
        } catch (const TemplateError& e) {
            missing = std::string(" (") + e.what() + ")";
        }
    }
    if (out.link.empty()) {
        throw TargetError(
            hostError(d, answer, reply, "The host's answer gives no link" + missing + ": "));
    }
    if (!isOneWebAddress(out.link)) {
        throw TargetError("The host's answer gives a link that is not a web address: \"" +
                          shown(out.link) + "\"");
    }
    out.thumbnail = optionalAddress(d.thumbnailUrl, answer, "thumbnail");
    out.deletion = optionalAddress(d.deletionUrl, answer, "deletion address");
    return out;
}

void ApiTarget::remove(const std::string& deletion) {
    if (deletion.empty()) {
        throw TargetError("\"" + name() + "\" gave no deletion address for this picture.");
    }
    if (!isOneWebAddress(deletion)) {
        throw TargetError("The deletion address is not a web address: \"" + shown(deletion) + "\"");
    }
    const ApiDefinition d = definition();
    const Fill fill("", nullptr);
    HttpRequest request;
    request.method = d.deletionMethod;
    request.url = deletion;
    const std::optional<std::string> host = origin(deletion);
    if (host && host == origin(requestAddress(d, fill))) {
        request.headers = headerLines(d, fill);
    } else {
        request.headers.emplace_back("User-Agent: My Ambrel");
    }
    m_transfers.downloadMode = true;
    const HttpAnswer reply = client().send(request);
    m_transfers.ui().processEvents(0);
    if (reply.code >= 400) {
        throw TargetError(hostError(d, answerOf(reply, ""), reply));
    }
}

void ApiTarget::finish() noexcept {
    m_client.reset();
}

std::unique_ptr<UploadTarget> makeApiTarget(Transfers& transfers, std::string name,
                                            std::string definitionPath) {
    return std::make_unique<ApiTarget>(transfers, std::move(name), std::move(definitionPath));
}

}  // namespace ambrel::transfer
