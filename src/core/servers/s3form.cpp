#include "core/servers/s3form.h"

#include <string_view>

#include "core/storage/text.h"

namespace ambrel::servers {

namespace {

std::string element(const std::string& key, std::string_view value) {
    return "<" + key + ">" + storage::escapeMarkup(value, false) + "</" + key + ">\r\n";
}

std::string withoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string s3DefinitionText(const S3Definition& d) {
    return element("url", d.linkRoot) + "<s3>\r\n" + element("endpoint", d.endpoint) +
           element("region", d.region) + element("bucket", d.bucket) + element("prefix", d.prefix) +
           element("accesskey", d.accessKey) + element("secret", d.secret) +
           element("pathstyle", d.pathStyle ? "y" : "n") + element("acl", d.acl);
}

S3Definition readS3Definition(const ServerDefinition& definition) {
    const auto value = [&](const char* key) {
        return storage::unescapeMarkup(definition.field(key));
    };
    S3Definition d;
    d.linkRoot = value("url");
    d.endpoint = value("endpoint");
    d.region = value("region");
    d.bucket = value("bucket");
    d.prefix = value("prefix");
    d.accessKey = value("accesskey");
    d.secret = value("secret");
    d.pathStyle = value("pathstyle") == "y";
    d.acl = value("acl");
    return d;
}

std::string s3EndpointAddress(const S3Definition& definition) {
    std::string address = withoutTrailingSlashes(definition.endpoint);
    if (address.find("://") == std::string::npos) {
        address = "https://" + address;
    }
    return address;
}

std::string s3Key(const S3Definition& definition, const std::string& name) {
    std::string folder = definition.prefix;
    folder.erase(0, folder.find_first_not_of('/'));
    folder = withoutTrailingSlashes(folder);
    return folder.empty() ? name : folder + "/" + name;
}

std::string s3EncodedKey(const std::string& key) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : key) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string s3ObjectAddress(const S3Definition& definition, const std::string& key) {
    const std::string endpoint = s3EndpointAddress(definition);
    const std::string path = "/" + s3EncodedKey(key);
    if (definition.pathStyle) {
        return endpoint + "/" + s3EncodedKey(definition.bucket) + path;
    }
    const auto host = endpoint.find("://") + 3;
    return endpoint.substr(0, host) + definition.bucket + "." + endpoint.substr(host) + path;
}

std::string s3Link(const S3Definition& definition, const std::string& key) {
    return withoutTrailingSlashes(definition.linkRoot) + "/" + s3EncodedKey(key);
}

}  // namespace ambrel::servers
