#include "core/secrets/secretstore.h"

namespace ambrel::secrets {

void SecretStore::rename(const std::string& from, const std::string& to, const std::string& field) {
    if (from == to) {
        return;
    }
    const std::optional<std::string> secret = lookup(from, field);
    if (!secret) {
        return;
    }
    // Stored under the new name before the old one goes: a refusal in between leaves the
    // secret in two places rather than in none.
    store(to, field, *secret);
    erase(from, field);
}

}  // namespace ambrel::secrets
