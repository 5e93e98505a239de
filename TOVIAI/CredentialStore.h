#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// The API keys of the AI providers, one per account name, in a small JSON file
// that the settings application and the input method both read. Keys are kept
// as given (no trimming) and never logged; a key with control characters is
// refused, as it could not travel in a header. Holds no state: every operation
// works on the file.
class CredentialStore {
public:
    // Touches nothing on disk.
    CredentialStore(std::string account, std::filesystem::path fileURL)
        : account(std::move(account)), fileURL(std::move(fileURL)) {}

    std::string account;
    std::filesystem::path fileURL;

    // TOVI_CREDENTIALS_FILE when it is set, verbatim; else "credentials.json"
    // in TOVI's data folder.
    static std::filesystem::path defaultURL();

    // The account's key; nothing when it is absent or empty, or the file is
    // missing or not a JSON object of texts.
    std::optional<std::string> read() const;
    // Stores a non-empty key for the account; nothing or "" removes it. Other
    // accounts' keys stay. The file is written atomically with 0600 from the
    // start; a folder created for it gets 0700. False on any failure, and for
    // a key that isn't usable (the file is then left as it was).
    bool write(const std::optional<std::string>& key) const;
    enum class KeychainMigration {
        nothingToMove,  // a key in the file already, or none in the keyring
        moved,
        writeFailed,    // the keyring item stays for the next attempt
        refused,        // only keys that can't be sent: the items stay for the user
    };
    // Moves a key of this account from the desktop keyring into the file once:
    // only when the file has none, from the first of the services
    // "app.brelt.tovi.ai" and the older "dev.vardin.tovi.ai" holding a
    // non-empty UTF-8 key that is usable once the whitespace around it (a
    // pasted line feed) is trimmed; the keyring item is deleted only after the
    // key was written.
    KeychainMigration migrateFromKeychain() const;
    // What to tell the user of a keyring key that isn't usable.
    static constexpr std::string_view unusableKeychainKeyDescription =
        "系统密钥环中保存的 API Key 含有换行或其他控制字符，无法使用，请重新粘贴";

    // Whether a key can be sent: it holds no control character (U+0000 to
    // U+001F, such as CR, LF and NUL, or U+007F).
    static bool isUsableKey(std::string_view key);
    // What to tell the user of a key that isn't usable.
    static constexpr std::string_view unusableKeyDescription = "API Key 含有换行或其他控制字符，请重新粘贴";
};

} // namespace tovi
