// The phrase tables of the workspace, as SettingsStore lists and imports them.

#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Packages/PhraseFileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Workspace/SettingsStore.h"

#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace tovi {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultTable = "custom_phrase";
constexpr std::string_view kTableExtension = ".txt";

// A table name becomes a file name in the user data directory, so a schema may
// only name a plain file there.
bool isPlainTableName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

std::string tableName(const ConfigValue* schema) {
    const ConfigValue* userDict = schema ? schema->valueAt("custom_phrase/user_dict") : nullptr;
    const auto name = userDict ? userDict->stringValue() : std::nullopt;
    return name && isPlainTableName(*name) ? *name : std::string(kDefaultTable);
}

// tovi/backup/phrases-<seconds>-<table>.txt; a second import within the same
// second gets a unique name instead of replacing the first backup.
fs::path phraseBackupURL(const TOVIPaths& paths, const std::string& table) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const fs::path folder = paths.toviDir() / "backup";
    const std::string stem = "phrases-" + std::to_string(seconds) + "-";
    fs::path backup = folder / (stem + table + ".txt");
    if (itemExists(backup)) backup = folder / (stem + randomUUIDString() + "-" + table + ".txt");
    return backup;
}

} // namespace

std::vector<PhraseTable> SettingsStore::phraseTables() const {
    std::map<std::string, std::vector<std::string>> tables;  // canonical name -> schemas
    std::map<std::string, std::string> names;                 // canonical name -> name as written
    const auto note = [&](const std::string& name) -> std::vector<std::string>& {
        const std::string key = canonicalForm(name);
        names.emplace(key, name);
        return tables[key];
    };
    for (const std::string& schemaID : pendingSchemas())
        note(tableName(loaded(paths_.builtConfig(schemaID + ".schema")).get())).push_back(schemaID);

    std::error_code error;
    for (fs::directory_iterator entry(paths_.userDataDir, error), end; !error && entry != end; entry.increment(error)) {
        const std::string file = entry->path().filename().string();
        if (file.starts_with(kDefaultTable) && file.ends_with(kTableExtension))
            note(file.substr(0, file.size() - kTableExtension.size()));
    }
    if (tables.empty()) note(std::string(kDefaultTable));

    std::vector<PhraseTable> result;
    for (auto& [key, schemas] : tables) result.push_back(PhraseTable{names.at(key), std::move(schemas)});
    return result;
}

fs::path SettingsStore::phraseTableURL(const PhraseTable& table) const {
    return paths_.userDataDir / (table.name + std::string(kTableExtension));
}

PhraseMergeResult SettingsStore::importPhrases(const fs::path& source, const PhraseTable& table) const {
    const fs::path target = phraseTableURL(table);
    // Bytes in another encoding would read as no rows: say so rather than report nothing found.
    if (auto problem = phraseFileProblem(source); problem && problem->kind() == PhraseFileError::Kind::notUTF8)
        throw std::move(*problem);
    // A table that can't be read as UTF-8 text is merged into as an empty one
    // (and kept aside by the write).
    const auto usable = [](std::optional<std::string> text) {
        return text && isValidUTF8(*text) ? std::move(*text) : std::string();
    };
    const std::string existing = usable(readFileIfPresent(target));
    const std::string incoming = usable(readFileIfPresent(source));
    const CustomPhrases::TextMerge merge(existing, incoming);
    if (merge.result().added < 1) return merge.result();

    if (fs::exists(target)) {
        const fs::path backup = phraseBackupURL(paths_, table.name);
        fs::create_directories(backup.parent_path());
        // Never over an existing backup: the copy refuses when the name is taken.
        copyFile(target, backup);
    }
    keepUndecodableBytes(target, [](const std::string& old) { return isValidUTF8(old); });
    writeFileAtomically(target, [&](const FileWriter& write) { merge.write(write); });
    return merge.result();
}

} // namespace tovi
