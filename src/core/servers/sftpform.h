#pragma once

#include <string>

#include "core/servers/definition.h"

namespace ambrel::servers {

// The marker line of an SFTP definition.
inline constexpr const char* kSftpMarker = "<sftp>";

// The values of an SFTP definition. The login is by key when keyFile names one ("secret" is
// then the key's passphrase, empty for a key that has none) and by password otherwise. An
// empty secret that is needed is asked once per run. "dir" is the folder the files go to:
// below the login's home folder, or from the root when it begins with "/"; "url" is that
// folder's public address.
struct SftpDefinition {
    std::string url;
    std::string host;
    std::string port = "22";
    std::string login;
    std::string keyFile;
    std::string secret;
    std::string dir;
    bool operator==(const SftpDefinition&) const = default;
};

// The lines of an SFTP definition in the tag format of the other kinds, CR LF after each:
// "url", the "<sftp>" marker, "port", "host", "login", "key", "pass", "dir". Every value has
// "&", "<" and ">" written as entities, so any text (a passphrase with a "<" in it) reads
// back whole.
std::string sftpDefinitionText(const SftpDefinition& definition);

// The values of a definition's file; a missing port reads as "22".
SftpDefinition readSftpDefinition(const ServerDefinition& definition);

// The message of the first check that refuses to save, in this order: a dot in the name,
// (add only) a definition file of that name exists, then an empty root URL, host, port, a
// port that is no number from 1 to 65535, an empty login and, last, an empty name. "" when
// the definition may be saved.
std::string sftpSaveRefusal(const std::string& programFolder, const std::string& name,
                            const SftpDefinition& values, bool adding);

}  // namespace ambrel::servers
