#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovi {

// The API keys of the AI providers, one per account name, in a small JSON file
// that the settings application and the input method both read. Keys are kept
// as given (no trimming, no checks) and never logged. Holds no state: every
// operation works on the file.
class CredentialStore {
public:
    // Touches nothing on disk.
    CredentialStore(std::string account, std::filesystem::path fileURL)
        : account(std::move(account)), fileURL(std::move(fileURL)) {}

    std::string account;
    std::filesystem::path fileURL;

    // TOVI_CREDENTIALS_FILE when it is set, verbatim; else
    // ~/Library/Application Support/TOVI/credentials.json.
    static std::filesystem::path defaultURL();

    // The account's key; nothing when it is absent or empty, or the file is
    // missing or not a JSON object of texts.
    std::optional<std::string> read() const;
    // Stores a non-empty key for the account; nothing or "" removes it. Other
    // accounts' keys stay. The file is written atomically with 0600 from the
    // start; a folder created for it gets 0700. False on any failure.
    bool write(const std::optional<std::string>& key) const;
    // Moves a key of this account from the desktop keyring into the file once:
    // only when the file has none, from the first of the services
    // "app.brelt.tovi.ai" and the older "dev.vardin.tovi.ai" holding a
    // non-empty UTF-8 key; the keyring item is deleted only after the key was written.
    // True when a key was moved.
    bool migrateFromKeychain() const;
};

} // namespace tovi
