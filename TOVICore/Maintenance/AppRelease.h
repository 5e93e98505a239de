#pragma once

#include "TOVICore/Maintenance/AppVersion.h"
#include "TOVICore/Support/OperatingSystem.h"
#include "TOVICore/Support/Url.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tovi {

// One published release as the signed release manifest describes it.
struct AppRelease {
    // A downloadable file of the release.
    struct File {
        std::string name;  // on the update server and in the download folder
        std::optional<int64_t> size;
        std::optional<std::string> sha256;  // hexadecimal, either case

        bool operator==(const File&) const = default;
    };

    std::string product;  // the release's folder on the update server
    std::string version;
    std::optional<int64_t> build;
    std::optional<std::string> date;  // free text, only shown
    std::optional<bool> prerelease;
    std::optional<std::string> notes;
    std::optional<std::string> minimumSystemVersion;
    std::optional<std::string> defaultFile;  // the key "default": the file to install without "pkg"
    std::map<std::string, File> files;

    bool operator==(const AppRelease&) const = default;

    // The manifest's JSON: a null counts as absent, unknown keys are ignored;
    // a missing required key or a value of the wrong type throws
    // std::invalid_argument. Optional fields are left out when absent.
    static AppRelease fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    AppVersion appVersion() const { return AppVersion(version, build); }
    // The "pkg" file, else the one "default" names; nothing otherwise.
    std::optional<File> installer() const;
    // base/product/version/name, each appended as one escaped path segment.
    Url url(const File& file, const Url& base) const;
    // True without a minimum, else unless the system orders before it.
    bool supportsThisSystem(const OperatingSystemVersion& system) const;
};

} // namespace tovi
