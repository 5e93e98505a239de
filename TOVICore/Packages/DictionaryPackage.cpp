/*
 * Decodes registry entries from JSON and works out where each one is downloaded from and which
 * version label it carries. Decoding checks keys and types but not whether a source has the fields
 * its type needs; that shows later, when the download address is built and comes back empty. The
 * source type steers the address, the request headers and the version label, so a new type has to
 * be considered in all three.
 */
#include "TOVICore/Packages/DictionaryPackage.h"

#include "TOVICore/Support/JSONDecoding.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

using nlohmann::json;

namespace {

using JSONDecoding::boolean;
using JSONDecoding::integer;
using JSONDecoding::optionalValue;
using JSONDecoding::required;
using JSONDecoding::requiredValue;
using JSONDecoding::text;
using JSONDecoding::textList;

// Only the type is required here. An entry of type "github-release" without a tag still decodes,
// but downloadURL gives nothing for it.
DictionaryPackage::Source sourceFromJSON(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("source is not an object");
    DictionaryPackage::Source source;
    source.type = requiredValue(object, "type", text);
    source.repo = optionalValue(object, "repo", text);
    source.tag = optionalValue(object, "tag", text);
    source.asset = optionalValue(object, "asset", text);
    source.url = optionalValue(object, "url", text);
    source.filename = optionalValue(object, "filename", text);
    source.assetID = optionalValue(object, "assetID", integer);
    return source;
}

} // namespace

std::optional<Url> DictionaryPackage::Source::downloadURL(const CodeHostingRoots& roots) const {
    if (type == "github-release") {
        if (!repo || !tag || !asset) return std::nullopt;
        // The root already ends in "/", so none is added. The repo "a/b", tag "v1" and asset
        // "c.zip" give "a/b/releases/download/v1/c.zip" after the web root.
        return Url::parse(roots.web + *repo + "/releases/download/" + *tag + "/" + *asset);
    }
    if (type == "github-release-asset") {
        // IDs count from 1, so zero and negative values are treated like a missing ID.
        if (!repo || !assetID || *assetID <= 0) return std::nullopt;
        return Url::parse(roots.api + "repos/" + *repo + "/releases/assets/" + std::to_string(*assetID));
    }
    // Reached by any other type, known or not: the entry's own url decides, and nothing comes back
    // if it is absent or doesn't parse.
    return url ? Url::parse(*url) : std::nullopt;
}

std::optional<HTTPRequest> DictionaryPackage::Source::downloadRequest(const CodeHostingRoots& roots) const {
    auto address = downloadURL(roots);
    if (!address) return std::nullopt;
    HTTPRequest request(std::move(*address));
    request.timeout = std::chrono::seconds(300);
    // The GitHub API answers this address with a JSON description of the asset unless the raw
    // bytes are asked for. The assignment replaces the whole header list, so other headers must be
    // added after it.
    if (type == "github-release-asset") request.headers = {{"Accept", "application/octet-stream"}};
    return request;
}

std::string DictionaryPackage::version() const {
    // The ID wins over a tag: asset 42 tagged "v1" gives "asset-42". For other types an ID is
    // ignored.
    if (source.type == "github-release-asset" && source.assetID) return "asset-" + std::to_string(*source.assetID);
    if (source.tag) return *source.tag;
    // substr from position 0 doesn't throw on a shorter or empty digest; the label is then just as
    // short.
    return sha256.substr(0, 7);
}

// The match is exact and case-sensitive. Together with rawValue it forms a round trip, so a new
// kind needs a line in both.
std::optional<DictionaryPackage::Kind> DictionaryPackage::kindFromRawValue(std::string_view text) {
    if (text == "schema") return Kind::schema;
    if (text == "dictionary") return Kind::dictionary;
    if (text == "model") return Kind::model;
    return std::nullopt;
}

std::string_view DictionaryPackage::rawValue(Kind kind) {
    switch (kind) {
    case Kind::schema: return "schema";
    case Kind::dictionary: return "dictionary";
    case Kind::model: return "model";
    }
    // Reached only by a value outside the enumeration. As the switch has no default case,
    // compilers can warn when a new kind is not handled.
    return "schema";
}

// The first bad field throws and the package is returned only at the end, so a caller never gets a
// half-filled one. The member requires_ has its underscore because "requires" is a C++20 keyword.
DictionaryPackage DictionaryPackage::fromJSON(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("package is not an object");
    DictionaryPackage package;
    package.id = requiredValue(object, "id", text);
    package.title = requiredValue(object, "title", text);
    package.summary = requiredValue(object, "summary", text);
    package.homepage = requiredValue(object, "homepage", text);
    package.license = requiredValue(object, "license", text);
    const auto kind = kindFromRawValue(requiredValue(object, "kind", text));
    if (!kind) throw std::invalid_argument("unknown package kind");
    package.kind = *kind;
    package.schemas = requiredValue(object, "schemas", textList);
    package.requires_ = requiredValue(object, "requires", textList);
    package.source = sourceFromJSON(required(object, "source"));
    package.sha256 = requiredValue(object, "sha256", text);
    package.size = optionalValue(object, "size", integer);
    package.audience = optionalValue(object, "audience", text);
    package.family = optionalValue(object, "family", text);
    package.edition = optionalValue(object, "edition", text);
    package.conflicts = optionalValue(object, "conflicts", textList);
    package.addonFor = optionalValue(object, "addonFor", text);
    package.advanced = optionalValue(object, "advanced", boolean);
    package.licenseURL = optionalValue(object, "licenseURL", text);
    package.attribution = optionalValue(object, "attribution", text);
    return package;
}

} // namespace tovi
