/*
 * Turns the record of one installation into its JSON manifest and back. Writing gives five fixed
 * keys plus whichever optional texts are set, while reading is strict and gives nothing rather
 * than a partly filled record. Both directions spell out the key names for themselves, so a key
 * renamed on one side must be renamed on the other or existing manifests stop being readable.
 */
#include "TOVICore/Packages/InstalledPackage.h"

#include <nlohmann/json.hpp>

namespace tovi {

using nlohmann::json;

json InstalledPackage::toJSON() const {
    json object = {{"id", id},
                   {"version", version},
                   {"sha256", sha256},
                   {"installedAt", iso8601String(installedAt)},
                   {"files", json::object()}};
    for (const auto& [path, digest] : files) object["files"][path] = digest;
    const auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value) object[key] = *value;
    };
    put("backupDir", backupDir);
    put("sourceURL", sourceURL);
    put("license", license);
    put("licenseURL", licenseURL);
    put("attribution", attribution);
    return object;
}

std::optional<InstalledPackage> InstalledPackage::fromJSON(const json& object) {
    if (!object.is_object()) return std::nullopt;
    // Gives a pointer into the parsed JSON, not a copy, so it is valid only while object lives. A
    // missing key and a value of another type both come back as null.
    const auto text = [&](const char* key) -> const std::string* {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    // An optional key may be missing or null, but not of another type.
    const auto optionalText = [&](const char* key, std::optional<std::string>& into) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        into = it->get<std::string>();
        return true;
    };

    InstalledPackage record;
    const std::string* id = text("id");
    const std::string* version = text("version");
    const std::string* sha256 = text("sha256");
    const std::string* installedAt = text("installedAt");
    const auto files = object.find("files");
    // An empty files object passes this test; a missing one doesn't.
    if (!id || !version || !sha256 || !installedAt || files == object.end() || !files->is_object())
        return std::nullopt;
    const auto date = parseISO8601(*installedAt);
    if (!date) return std::nullopt;
    record.id = *id;
    record.version = *version;
    record.sha256 = *sha256;
    record.installedAt = *date;
    for (auto it = files->begin(); it != files->end(); ++it) {
        if (!it->is_string()) return std::nullopt;
        record.files[it.key()] = it->get<std::string>();
    }
    // Keys that toJSON left out stay unset here, while a number under "license", for example,
    // rejects the whole manifest.
    if (!optionalText("backupDir", record.backupDir) || !optionalText("sourceURL", record.sourceURL) ||
        !optionalText("license", record.license) || !optionalText("licenseURL", record.licenseURL) ||
        !optionalText("attribution", record.attribution))
        return std::nullopt;
    return record;
}

} // namespace tovi
