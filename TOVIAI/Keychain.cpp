#include "TOVIAI/Keychain.h"

#include <libsecret/secret.h>

namespace tovi {

namespace {

// Matches items of any schema name, so a key stored by another client is found.
const SecretSchema* genericPasswordSchema() {
    static const SecretSchema schema = {
        "app.brelt.tovi.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    };
    return &schema;
}

} // namespace

std::optional<std::string> Keychain::genericPassword(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &error, "service",
                                                            service.c_str(), "account", account.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> secret = bytes ? std::optional<std::string>(std::string(bytes, length)) : std::nullopt;
    secret_value_unref(value);
    return secret;
}

void Keychain::deleteGenericPassword(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    secret_password_clear_sync(genericPasswordSchema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error) g_error_free(error);
}

} // namespace tovi
