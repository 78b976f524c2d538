#include "core/servers/sftpform.h"

#include <string_view>
#include <utility>

#include "core/storage/text.h"
#include "core/storage/textfile.h"

namespace ambrel::servers {

namespace {

std::string unescaped(std::string_view value) {
    return storage::unescapeMarkup(value);
}

std::string element(const std::string& key, const std::string& value) {
    return "<" + key + ">" + storage::escapeMarkup(value, false) + "</" + key + ">\r\n";
}

bool isPort(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long value = std::stol(text);
    return value >= 1 && value <= 65535;
}

}  // namespace

std::string sftpDefinitionText(const SftpDefinition& d) {
    return element("url", d.url) + kSftpMarker + "\r\n" + element("port", d.port) +
           element("host", d.host) + element("login", d.login) + element("key", d.keyFile) +
           element("pass", d.secret) + element("dir", d.dir);
}

SftpDefinition readSftpDefinition(const ServerDefinition& definition) {
    const auto value = [&](const char* key) { return unescaped(definition.field(key)); };
    SftpDefinition d;
    d.url = value("url");
    d.host = value("host");
    d.port = value("port");
    if (d.port.empty()) {
        d.port = "22";
    }
    d.login = value("login");
    d.keyFile = value("key");
    d.secret = value("pass");
    d.dir = value("dir");
    return d;
}

std::string sftpSaveRefusal(const std::string& programFolder, const std::string& name,
                            const SftpDefinition& values, bool adding) {
    if (name.find('.') != std::string::npos) {
        return "No dots please";
    }
    if (adding && storage::fileExists(definitionPath(programFolder, name))) {
        return "This name is already in use";
    }
    if (values.url.empty()) {
        return "Enter a root for your files";
    }
    if (values.host.empty()) {
        return "Enter a host";
    }
    if (values.port.empty()) {
        return "Enter a port";
    }
    if (!isPort(values.port)) {
        return "The port must be a number from 1 to 65535";
    }
    if (values.login.empty()) {
        return "Enter a login";
    }
    if (name.empty()) {
        return "Enter a name for the output";
    }
    return {};
}

}  // namespace ambrel::servers
