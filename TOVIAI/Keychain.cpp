/*
 * Looks up and clears keyring items through libsecret functions resolved at run time, so a library
 * that can't be loaded means no result instead of a failure. Both operations match on the same
 * schema and attribute pair.
 */
#include "TOVIAI/Keychain.h"

#include "TOVICore/Support/SharedLibrary.h"

#include <libsecret/secret.h>

namespace tovi {

namespace {

// Matches items of any schema name, so a key stored by another client is found.
const SecretSchema* genericPasswordSchema() {
    // Static, so the returned pointer stays valid after the call; the null name ends the attribute
    // list.
    static const SecretSchema schema = {
        "app.brelt.tovi.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    };
    return &schema;
}

} // namespace

std::optional<std::string> Keychain::genericPassword(const std::string& service, const std::string& account) {
    try {
        // All three functions are resolved before the lookup, so a load error can't leave a
        // fetched secret unreleased.
        const auto lookup = TOVI_LIBRARY_FUNCTION(secret, secret_password_lookup_binary_sync);
        const auto bytesOf = TOVI_LIBRARY_FUNCTION(secret, secret_value_get);
        const auto release = TOVI_LIBRARY_FUNCTION(secret, secret_value_unref);
        GError* error = nullptr;
        // The closing null ends the variadic list of attribute names and values.
        SecretValue* value = lookup(genericPasswordSchema(), nullptr, &error, "service", service.c_str(), "account",
                                    account.c_str(), nullptr);
        if (error) g_error_free(error);
        if (!value) return std::nullopt;
        gsize length = 0;
        const gchar* bytes = bytesOf(value, &length);
        std::optional<std::string> secret;
        // Copied by length, so NUL bytes survive, and before the release below, since the bytes
        // belong to value.
        if (bytes) secret = std::string(bytes, length);
        release(value);
        return secret;
    } catch (const SharedLibrary::LoadError&) {
        return std::nullopt;  // without libsecret there is no keyring to ask
    }
}

void Keychain::deleteGenericPassword(const std::string& service, const std::string& account) {
    try {
        const auto clear = TOVI_LIBRARY_FUNCTION(secret, secret_password_clear_sync);
        GError* error = nullptr;
        clear(genericPasswordSchema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
              nullptr);
        if (error) g_error_free(error);
    } catch (const SharedLibrary::LoadError&) {
    }
}

} // namespace tovi
