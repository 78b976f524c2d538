#include "core/secrets/keyring.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ambrel::secrets {

namespace {

constexpr const char* kServiceName = "org.freedesktop.secrets";
// How long the bus may take to say whether a keyring is there.
constexpr int kProbeTimeoutMs = 1500;

const SecretSchema* schema() {
    static const SecretSchema kSchema = {"org.myambrel.Secret",
                                         SECRET_SCHEMA_DONT_MATCH_NAME,
                                         {
                                             {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"field", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         },
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &kSchema;
}

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    std::string text() const { return error != nullptr ? error->message : "no reason given"; }
};

// The attributes that name one secret; freed with the table.
struct Attributes {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    Attributes(const std::string& target, const std::string& field) {
        g_hash_table_insert(table, const_cast<char*>("application"), g_strdup(kApplication));
        g_hash_table_insert(table, const_cast<char*>("target"), g_strdup(target.c_str()));
        g_hash_table_insert(table, const_cast<char*>("field"), g_strdup(field.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// Whether a Secret Service runs on the session bus or the bus can start one. GLib would
// otherwise try to launch a bus of its own when none is named, and a keyring that does not
// answer would hold every later call for the default 25 s.
bool secretServiceAnswers() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        if (runtime == nullptr ||
            !std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec)) {
            return false;
        }
    }
    ErrorHolder failure;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure.error);
    if (bus == nullptr) {
        return false;
    }
    const auto ask = [&](const char* method, GVariant* arguments) {
        ErrorHolder error;
        return g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &error.error);
    };
    bool found = false;
    if (GVariant* owned = ask("NameHasOwner", g_variant_new("(s)", kServiceName))) {
        gboolean has = FALSE;
        g_variant_get(owned, "(b)", &has);
        found = has != FALSE;
        g_variant_unref(owned);
    }
    if (!found) {
        if (GVariant* names = ask("ListActivatableNames", nullptr)) {
            GVariantIter* iter = nullptr;
            g_variant_get(names, "(as)", &iter);
            const gchar* name = nullptr;
            while (g_variant_iter_loop(iter, "&s", &name)) {
                found = found || std::string(name) == kServiceName;
            }
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
    }
    g_object_unref(bus);
    return found;
}

class DesktopKeyring final : public SecretStore {
public:
    explicit DesktopKeyring(SecretService* service) : m_service(service) {}
    ~DesktopKeyring() override { g_object_unref(m_service); }
    DesktopKeyring(const DesktopKeyring&) = delete;
    DesktopKeyring& operator=(const DesktopKeyring&) = delete;

    void store(const std::string& target, const std::string& field,
               const std::string& secret) override {
        unlockDefault();
        const Attributes attributes(target, field);
        SecretValue* value =
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        const std::string label = "My Ambrel: " + target + " (" + field + ")";
        ErrorHolder error;
        const gboolean stored = secret_service_store_sync(m_service, schema(), attributes.table,
                                                          SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                          value, nullptr, &error.error);
        secret_value_unref(value);
        if (stored == FALSE) {
            throw StoreError("The keyring did not store the secret: " + error.text());
        }
    }

    std::optional<std::string> lookup(const std::string& target,
                                      const std::string& field) override {
        const Attributes attributes(target, field);
        ErrorHolder error;
        // Unlocks the collection that holds the item through the desktop's prompt.
        SecretValue* value = secret_service_lookup_sync(m_service, schema(), attributes.table,
                                                        nullptr, &error.error);
        if (error.error != nullptr) {
            throw StoreError("The keyring did not give the secret: " + error.text());
        }
        if (value == nullptr) {
            return std::nullopt;
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        std::string secret(bytes, length);
        secret_value_unref(value);
        return secret;
    }

    void erase(const std::string& target, const std::string& field) override {
        const Attributes attributes(target, field);
        ErrorHolder error;
        secret_service_clear_sync(m_service, schema(), attributes.table, nullptr, &error.error);
        if (error.error != nullptr) {
            throw StoreError("The keyring did not delete the secret: " + error.text());
        }
    }

private:
    // A new item in a locked collection would be refused: the person is asked first.
    void unlockDefault() {
        ErrorHolder error;
        SecretCollection* collection = secret_collection_for_alias_sync(
            m_service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error.error);
        if (collection == nullptr) {
            return;  // none yet: storing makes it
        }
        if (secret_collection_get_locked(collection) == FALSE) {
            g_object_unref(collection);
            return;
        }
        GList* objects = g_list_append(nullptr, collection);
        ErrorHolder unlockError;
        const gint unlocked =
            secret_service_unlock_sync(m_service, objects, nullptr, nullptr, &unlockError.error);
        g_list_free(objects);
        g_object_unref(collection);
        if (unlocked < 1) {
            throw StoreError("The keyring stayed locked: " + (unlockError.error != nullptr
                                                                  ? unlockError.text()
                                                                  : std::string("not unlocked")));
        }
    }

    SecretService* m_service;
};

}  // namespace

std::unique_ptr<SecretStore> openDesktopKeyring() {
    if (!secretServiceAnswers()) {
        return nullptr;
    }
    ErrorHolder error;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error.error);
    if (service == nullptr) {
        return nullptr;
    }
    return std::make_unique<DesktopKeyring>(service);
}

}  // namespace ambrel::secrets
