#pragma once

#include "TOVICore/Support/DateFormats.h"

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace tovi {

// What one installation put into the user data directory: its manifest.
struct InstalledPackage {
    std::string id;
    std::string version;
    std::string sha256;  // the registry's digest of the installed download
    Date installedAt;
    // Relative path ("/"-separated) of every installed file → its SHA-256 as installed.
    std::map<std::string, std::string> files;
    std::optional<std::string> backupDir;
    std::optional<std::string> sourceURL;
    std::optional<std::string> license;
    std::optional<std::string> licenseURL;
    std::optional<std::string> attribution;

    // Absent fields are left out; the date is whole-second ISO 8601.
    nlohmann::json toJSON() const;
    // Nothing when a required key is missing, a value has the wrong type or the
    // date is in another form.
    static std::optional<InstalledPackage> fromJSON(const nlohmann::json& json);

    bool operator==(const InstalledPackage&) const = default;
};

} // namespace tovi
