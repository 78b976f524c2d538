#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/secrets/secretstore.h"

namespace ambrel::test {

// A keyring in memory. Locked, it refuses everything, as the desktop's keyring does when the
// person dismisses its unlock prompt.
class FakeSecretStore final : public secrets::SecretStore {
public:
    using Key = std::pair<std::string, std::string>;  // target, field

    bool locked = false;
    std::map<Key, std::string> items;

    void store(const std::string& target, const std::string& field,
               const std::string& secret) override {
        refuseWhenLocked();
        items[{target, field}] = secret;
    }
    std::optional<std::string> lookup(const std::string& target,
                                      const std::string& field) override {
        refuseWhenLocked();
        const auto it = items.find({target, field});
        return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void erase(const std::string& target, const std::string& field) override {
        refuseWhenLocked();
        items.erase({target, field});
    }

private:
    void refuseWhenLocked() const {
        if (locked) {
            throw secrets::StoreError("The keyring stayed locked: the prompt was dismissed");
        }
    }
};

}  // namespace ambrel::test
