#pragma once

#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Support/ServiceRoots.h"
#include "TOVICore/Support/Url.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// Root addresses of the code-hosting service that release downloads come from,
// each ending in "/": the ServiceRoots settings unless a caller sets others.
// Tests point them at a loopback server.
struct CodeHostingRoots {
    std::string web = ServiceRoots::codeHostingWeb() + "/";
    std::string api = ServiceRoots::codeHostingAPI() + "/";
};

// One entry of the package registry.
struct DictionaryPackage {
    enum class Kind { schema, dictionary, model };

    struct Source {
        // "github-release", "github-release-asset", or anything else for a plain `url`.
        std::string type;
        std::optional<std::string> repo;
        std::optional<std::string> tag;
        std::optional<std::string> asset;
        std::optional<std::string> url;
        std::optional<std::string> filename;
        std::optional<int64_t> assetID;

        std::optional<Url> downloadURL(const CodeHostingRoots& roots = {}) const;
        // GET with a 300-second time-out; release assets also ask for the raw bytes.
        std::optional<HTTPRequest> downloadRequest(const CodeHostingRoots& roots = {}) const;

        bool operator==(const Source&) const = default;
    };

    std::string id;
    std::string title;
    std::string summary;
    std::string homepage;
    std::string license;
    Kind kind = Kind::schema;
    std::vector<std::string> schemas;
    std::vector<std::string> requires_;  // JSON "requires"
    Source source;
    std::string sha256;
    std::optional<int64_t> size;
    std::optional<std::string> audience;
    std::optional<std::string> family;
    std::optional<std::string> edition;
    std::optional<std::vector<std::string>> conflicts;
    std::optional<std::string> addonFor;
    std::optional<bool> advanced;
    std::optional<std::string> licenseURL;
    std::optional<std::string> attribution;

    // "asset-<id>" for release assets, else the tag, else the first 7 digits of sha256.
    std::string version() const;

    static std::optional<Kind> kindFromRawValue(std::string_view text);
    static std::string_view rawValue(Kind kind);

    // Throws std::invalid_argument when a required key is missing, a value has
    // the wrong type or the kind is unknown.
    static DictionaryPackage fromJSON(const nlohmann::json& json);

    bool operator==(const DictionaryPackage&) const = default;
};

} // namespace tovi
