/*
 * Keeps one API key per account in a JSON file and can fill it from the desktop keyring. Reading
 * parses the whole file anew; writing loads that map, changes one account's entry and replaces the
 * file, so nothing is cached between calls. Migration builds on both: it reads first, then writes
 * a trimmed keyring key, and deletes the keyring item last.
 */
#include "TOVIAI/CredentialStore.h"

#include "TOVIAI/Keychain.h"

#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace tovi {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using Keys = std::map<std::string, std::string>;

constexpr const char* keychainServices[] = {"app.brelt.tovi.ai", "dev.vardin.tovi.ai"};

// The file's members, all texts; an empty map when it is missing or not such an object.
Keys loadKeys(const fs::path& file) {
    const auto text = readFileIfPresent(file);
    if (!text) return {};
    // With exceptions off, a parse error yields a discarded value, which is not an object, so the
    // next check covers broken JSON too.
    const json object = json::parse(*text, nullptr, false);
    if (!object.is_object()) return {};
    Keys keys;
    for (const auto& [account, key] : object.items()) {
        if (!key.is_string()) return {};
        keys.emplace(account, key.get<std::string>());
    }
    return keys;
}

// Creates the folder and its missing parents with 0700 whatever the umask;
// folders that exist keep their permissions.
bool createPrivateFolders(const fs::path& folder) {
    if (folder.empty() || itemExists(folder)) return true;
    if (!createPrivateFolders(folder.parent_path())) return false;
    // EEXIST means the folder appeared after the check above, which serves just as well.
    if (::mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST;
    // The umask can clear bits from mkdir's mode; chmod sets exactly 0700.
    return ::chmod(folder.c_str(), 0700) == 0;
}

} // namespace

fs::path CredentialStore::defaultURL() {
    if (const char* file = std::getenv("TOVI_CREDENTIALS_FILE")) return file;
    return BaseDirectories::toviData() / "credentials.json";
}

std::optional<std::string> CredentialStore::read() const {
    const Keys keys = loadKeys(fileURL);
    const auto found = keys.find(account);
    if (found == keys.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

bool CredentialStore::write(const std::optional<std::string>& key) const {
    if (key && !isUsableKey(*key)) return false;
    Keys keys = loadKeys(fileURL);
    if (key && !key->empty()) keys[account] = *key;
    else keys.erase(account);
    try {
        if (!createPrivateFolders(fileURL.parent_path())) return false;
        writeFileAtomically(fileURL, json(keys).dump(), 0600);
        return true;
    } catch (const std::exception&) {  // file system errors; a key that isn't UTF-8
        return false;
    }
}

bool CredentialStore::isUsableKey(std::string_view key) {
    return std::none_of(key.begin(), key.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xE4 would be -28 and count as below 0x20;
        // unsigned it is 228 and passes.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

CredentialStore::KeychainMigration CredentialStore::migrateFromKeychain() const {
    if (read()) return KeychainMigration::nothingToMove;
    // Remembered rather than returned at once, because the next service may still hold a usable
    // key.
    bool refused = false;
    for (const char* service : keychainServices) {
        const auto stored = Keychain::genericPassword(service, account);
        if (!stored || !isValidUTF8(*stored)) continue;
        const std::string key(trimmingWhitespace(*stored));
        if (key.empty()) continue;
        if (!isUsableKey(key)) {
            refused = true;
            continue;
        }
        // A failed write ends the search with the keyring item intact; deleting first could lose
        // the only copy.
        if (!write(key)) return KeychainMigration::writeFailed;
        Keychain::deleteGenericPassword(service, account);
        return KeychainMigration::moved;
    }
    return refused ? KeychainMigration::refused : KeychainMigration::nothingToMove;
}

} // namespace tovi
