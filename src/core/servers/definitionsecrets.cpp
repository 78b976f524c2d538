#include "core/servers/definitionsecrets.h"

#include <algorithm>
#include <map>

#include "core/servers/apiform.h"
#include "core/storage/folderlist.h"
#include "core/storage/tagfile.h"
#include "core/storage/text.h"
#include "core/storage/textfile.h"

namespace ambrel::servers {

namespace {

// The kinds whose secret is one element of the file: the kind's marker and the element.
struct ElementSecret {
    const char* marker;
    const char* element;
};
constexpr ElementSecret kElementSecrets[] = {
    {"<ftp>", "pass"},
    {"<s3>", "secret"},
    {"<sftp>", "pass"},
};

constexpr const char* kHeaderField = "header:";

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A header whose value lets its holder in: an API key or token, a password, a session.
bool isSecretHeader(const std::string& name) {
    const std::string lower = storage::lowerAscii(name);
    static constexpr const char* kParts[] = {"auth", "key", "token", "secret", "password"};
    return lower == "cookie" ||
           std::any_of(std::begin(kParts), std::end(kParts),
                       [&](const char* part) { return contains(lower, part); });
}

bool hasElement(const std::string& text, const std::string& element) {
    const std::size_t open = text.find("<" + element + ">");
    return open != std::string::npos && text.find("</" + element + ">", open) != std::string::npos;
}

// The header fields of an API definition, each with the index of its header.
std::vector<std::pair<DefinitionSecret, std::size_t>> headerSecrets(const ApiDefinition& d) {
    std::vector<std::pair<DefinitionSecret, std::size_t>> found;
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < d.headers.size(); ++i) {
        const auto& [name, value] = d.headers[i];
        if (!isSecretHeader(name)) {
            continue;
        }
        const int count = ++seen[name];
        std::string field = kHeaderField + name;
        if (count > 1) {
            field += "#" + std::to_string(count);
        }
        found.push_back({DefinitionSecret{field, value}, i});
    }
    return found;
}

std::string keptInFileText(const std::string& folder, const std::string& reason) {
    return (reason.empty() ? std::string("No desktop keyring answers") : reason) +
           ": passwords and keys stay in the definition files in " + folder + "upfiles/.";
}

}  // namespace

std::vector<DefinitionSecret> definitionSecrets(const std::string& text) {
    if (contains(text, "<html>")) {
        return {};  // a form: its fields are what it posts
    }
    for (const ElementSecret& kind : kElementSecrets) {
        if (contains(text, kind.marker)) {
            if (!hasElement(text, kind.element)) {
                return {};
            }
            return {DefinitionSecret{kind.element, storage::getfromstrxml(text, kind.element)}};
        }
    }
    if (contains(text, "<api>")) {
        try {
            std::vector<DefinitionSecret> secrets;
            for (auto& [secret, index] : headerSecrets(readApiDefinition(ServerDefinition{text}))) {
                secrets.push_back(std::move(secret));
            }
            return secrets;
        } catch (const ApiDefinitionError&) {
            return {};  // a damaged file is left as it is
        }
    }
    return {};
}

std::string withSecrets(const std::string& text, const std::vector<DefinitionSecret>& secrets) {
    if (secrets.empty()) {
        return text;
    }
    const auto valueOf = [&](const std::string& field) -> const std::string* {
        const auto it = std::find_if(secrets.begin(), secrets.end(),
                                     [&](const DefinitionSecret& s) { return s.field == field; });
        return it == secrets.end() ? nullptr : &it->value;
    };
    const std::vector<DefinitionSecret> present = definitionSecrets(text);
    if (present.empty()) {
        return text;
    }
    if (!contains(text, "<api>") || !present.front().field.starts_with(kHeaderField)) {
        const std::string& element = present.front().field;
        const std::string* value = valueOf(element);
        return value == nullptr ? text : storage::withxmlentry(text, element, *value);
    }
    ApiDefinition d = readApiDefinition(ServerDefinition{text});
    bool changed = false;
    for (const auto& [secret, index] : headerSecrets(d)) {
        if (const std::string* value = valueOf(secret.field)) {
            d.headers[index].second = *value;
            changed = true;
        }
    }
    return changed ? apiDefinitionText(d) : text;
}

std::string definitionName(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.ends_with(".txt")) {
        name.resize(name.size() - 4);
    }
    return name;
}

void SecretKeeper::useKeyring(Opener opener) {
    m_opener = std::move(opener);
    m_owned.reset();
    m_store = nullptr;
    m_opened = false;
}

void SecretKeeper::useStore(secrets::SecretStore* store) {
    m_opener = nullptr;
    m_owned.reset();
    m_store = store;
    m_opened = true;
}

secrets::SecretStore* SecretKeeper::store() {
    if (!m_opened) {
        m_opened = true;
        m_owned = m_opener ? m_opener() : nullptr;
        m_store = m_owned.get();
    }
    return m_store;
}

void SecretKeeper::keptInFile(const std::string& reason) {
    if (m_told || !m_notice) {
        return;
    }
    m_told = true;
    m_notice(keptInFileText(m_programFolder, reason));
}

std::string SecretKeeper::seal(const std::string& name, const std::string& text) {
    const std::vector<DefinitionSecret> all = definitionSecrets(text);
    const bool inText = std::any_of(all.begin(), all.end(),
                                    [](const DefinitionSecret& s) { return !s.value.empty(); });
    secrets::SecretStore* keyring = store();
    if (keyring == nullptr) {
        if (inText) {
            keptInFile({});
        }
        return text;
    }
    std::vector<DefinitionSecret> emptied;
    for (const DefinitionSecret& secret : all) {
        try {
            if (secret.value.empty()) {
                keyring->erase(name, secret.field);
            } else {
                keyring->store(name, secret.field, secret.value);
                emptied.push_back(DefinitionSecret{secret.field, {}});
            }
        } catch (const secrets::StoreError& e) {
            keptInFile(e.what());
        }
    }
    return withSecrets(text, emptied);
}

std::string SecretKeeper::open(const std::string& name, const std::string& text) {
    const std::vector<DefinitionSecret> all = definitionSecrets(text);
    const bool inText = std::any_of(all.begin(), all.end(),
                                    [](const DefinitionSecret& s) { return !s.value.empty(); });
    secrets::SecretStore* keyring = store();
    if (keyring == nullptr) {
        if (inText) {
            keptInFile({});
        }
        return text;
    }
    std::vector<DefinitionSecret> filled;
    try {
        for (const DefinitionSecret& secret : all) {
            if (secret.value.empty()) {
                if (auto value = keyring->lookup(name, secret.field)) {
                    filled.push_back(DefinitionSecret{secret.field, std::move(*value)});
                }
            }
        }
    } catch (const secrets::StoreError& e) {
        keptInFile(e.what());
        return text;
    }
    return withSecrets(text, filled);
}

void SecretKeeper::rename(const std::string& from, const std::string& to, const std::string& text) {
    if (secrets::SecretStore* keyring = store()) {
        for (const DefinitionSecret& secret : definitionSecrets(text)) {
            keyring->rename(from, to, secret.field);
        }
    }
}

void SecretKeeper::forget(const std::string& name, const std::string& text) {
    if (secrets::SecretStore* keyring = store()) {
        for (const DefinitionSecret& secret : definitionSecrets(text)) {
            keyring->erase(name, secret.field);
        }
    }
}

ServerDefinition loadDefinition(const std::string& programFolder, const std::string& name,
                                SecretKeeper& keeper) {
    const ServerDefinition raw = loadDefinition(programFolder, name);
    return ServerDefinition{keeper.open(name, raw.text)};
}

void writeDefinition(const std::string& programFolder, const std::string& name,
                     const std::string& text, SecretKeeper& keeper) {
    writeDefinition(programFolder, name, keeper.seal(name, text));
}

std::vector<std::string> moveSecretsToKeyring(const std::string& programFolder,
                                              SecretKeeper& keeper,
                                              const std::vector<std::string>& names) {
    secrets::SecretStore* keyring = keeper.store();
    if (keyring == nullptr) {
        throw secrets::StoreError("No desktop keyring answers.");
    }
    std::vector<std::string> chosen = names;
    if (chosen.empty()) {
        for (const std::string& file :
             storage::sortedFolderFiles(programFolder + "upfiles", ".txt")) {
            chosen.push_back(file.substr(0, file.find('.')));
        }
    }
    std::vector<std::string> moved;
    for (const std::string& name : chosen) {
        const std::string path = definitionPath(programFolder, name);
        if (!storage::fileExists(path) ||
            std::find(moved.begin(), moved.end(), name) != moved.end()) {
            continue;
        }
        const std::string text = storage::LoadFile(path);
        std::vector<DefinitionSecret> emptied;
        for (const DefinitionSecret& secret : definitionSecrets(text)) {
            if (!secret.value.empty()) {
                keyring->store(name, secret.field, secret.value);
                emptied.push_back(DefinitionSecret{secret.field, {}});
            }
        }
        if (!emptied.empty()) {
            writeDefinition(programFolder, name, withSecrets(text, emptied));
            moved.push_back(name);
        }
    }
    return moved;
}

}  // namespace ambrel::servers
