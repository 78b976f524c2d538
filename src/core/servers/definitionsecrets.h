#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/secrets/secretstore.h"
#include "core/servers/definition.h"

namespace ambrel::servers {

// One secret a definition's text carries: its field in the keyring and its value ("" when
// the file leaves it empty).
struct DefinitionSecret {
    std::string field;
    std::string value;
    bool operator==(const DefinitionSecret&) const = default;
};

// The secrets of a definition's text, in the order of the text, by kind (one table, below in
// the source): FTP "pass", S3 "secret", SFTP "pass", and the API headers that carry
// credentials (Authorization, Cookie, and any header whose name holds "auth", "key",
// "token", "secret" or "password") as field "header:" + the header's name (a repeated name
// adds "#2", "#3" ...). An HTML form has none; so has an API file whose headers cannot be
// read.
std::vector<DefinitionSecret> definitionSecrets(const std::string& text);
// The text with each secret named in secrets set to its value; the rest stays as it is.
std::string withSecrets(const std::string& text, const std::vector<DefinitionSecret>& secrets);

// The name of the definition whose file is path (its file name without ".txt").
std::string definitionName(const std::string& path);

// Where the run keeps the secrets of the definitions: the desktop keyring when one answers
// (items with the attributes application "myambrel", target the definition's name, field as
// above), else the definition files as ever. Without a keyring set, it leaves every text as
// it is and says nothing.
class SecretKeeper {
public:
    using Opener = std::function<std::unique_ptr<secrets::SecretStore>()>;
    using Notice = std::function<void(const std::string& text)>;

    explicit SecretKeeper(std::string programFolder) : m_programFolder(std::move(programFolder)) {}

    // The keyring, opened at its first use (the opener gives nothing when none answers).
    void useKeyring(Opener opener);
    // A keyring the caller keeps (a test's).
    void useStore(secrets::SecretStore* store);
    // Told once per run, the first time a secret is kept in or read from a definition file
    // because no keyring answers or it refused: where the secrets are.
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    // The keyring, nullptr when none answers.
    secrets::SecretStore* store();

    // The text to write for the definition called name: each secret with a value goes to the
    // keyring and its field is left empty; a secret left empty is deleted from the keyring
    // (the person cleared it, so it is asked for at the next use). Without a keyring, or when
    // it refuses, the secret stays in the text.
    std::string seal(const std::string& name, const std::string& text);
    // The text with each secret the file leaves empty filled from the keyring. One the
    // keyring does not hold stays empty (asked for at the first use, as ever); so does every
    // one when it refuses.
    std::string open(const std::string& name, const std::string& text);
    // The definition's secrets (text: its file's, for the fields) move to another name, or
    // go. Throws secrets::StoreError when the keyring refuses; nothing to do without one.
    void rename(const std::string& from, const std::string& to, const std::string& text);
    void forget(const std::string& name, const std::string& text);

private:
    void keptInFile(const std::string& reason);

    std::string m_programFolder;
    Opener m_opener;
    std::unique_ptr<secrets::SecretStore> m_owned;
    secrets::SecretStore* m_store = nullptr;
    bool m_opened = true;
    Notice m_notice;
    bool m_told = false;
};

// Reads the definition's file as loadDefinition does, its empty secrets filled from the
// keyring.
ServerDefinition loadDefinition(const std::string& programFolder, const std::string& name,
                                SecretKeeper& keeper);
// Writes the definition's file as writeDefinition does, its secrets sealed in the keyring.
// Throws storage::IoError.
void writeDefinition(const std::string& programFolder, const std::string& name,
                     const std::string& text, SecretKeeper& keeper);

// Moves the secrets of the named definitions (all of "upfiles/" when names is empty) from
// their files to the keyring and empties their fields; gives the names of the definitions
// whose files changed. Throws secrets::StoreError when no keyring answers or it refuses (the
// definitions moved before stay moved; the failing one keeps its file as it was), and
// storage::IoError when a file cannot be read or written.
std::vector<std::string> moveSecretsToKeyring(const std::string& programFolder,
                                              SecretKeeper& keeper,
                                              const std::vector<std::string>& names = {});

}  // namespace ambrel::servers
