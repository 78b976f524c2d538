#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace ambrel::secrets {

// The value of the "application" attribute every secret of the program carries.
inline constexpr const char* kApplication = "myambrel";

// The keyring would not do what was asked: it stayed locked (the unlock prompt was
// dismissed), refused the item, or stopped answering. The text says which.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A place for the passwords and keys of upload targets, one secret per (target, field):
// target is the definition's name, field which of its secrets ("pass", "header:X-Api-Key" ...).
// Every member throws StoreError when the store refuses.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    SecretStore() = default;
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // Stores the secret, replacing one stored before under the same target and field.
    virtual void store(const std::string& target, const std::string& field,
                       const std::string& secret) = 0;
    // Nothing when no secret is stored under the target and field.
    virtual std::optional<std::string> lookup(const std::string& target,
                                              const std::string& field) = 0;
    // A secret that is not there is no error.
    virtual void erase(const std::string& target, const std::string& field) = 0;
    // Moves the secret to another target name; nothing happens when there is none.
    void rename(const std::string& from, const std::string& to, const std::string& field);
};

}  // namespace ambrel::secrets
