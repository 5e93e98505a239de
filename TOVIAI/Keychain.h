#pragma once

#include <optional>
#include <string>

namespace tovi {

// Generic-password items of the desktop keyring (the Secret Service through
// libsecret), found by their "service" and "account" attributes whichever
// program stored them. Without a Secret Service nothing is found and nothing
// is deleted.
class Keychain {
public:
    Keychain() = delete;

    // The secret of the first matching item as bytes; nothing when no item
    // matches or the keyring can't be asked.
    static std::optional<std::string> genericPassword(const std::string& service, const std::string& account);
    // Removes every matching item; failures are ignored.
    static void deleteGenericPassword(const std::string& service, const std::string& account);
};

} // namespace tovi
