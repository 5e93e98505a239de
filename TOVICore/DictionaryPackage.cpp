/*
 * Turns a package's JSON entry into a DictionaryPackage and derives its download address, request
 * and version label. fromJSON throws when a required field is missing or a value has the wrong
 * type. The source's type text then decides which of its optional fields are used: repository, tag
 * and asset name, repository and asset number, or a plain address. A source lacking the fields its
 * type needs is not refused while reading; it yields no address and so no request.
 */
#include "TOVICore/DictionaryPackage.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

using nlohmann::json;

namespace {

// An absent key and a null value both count as absent.
template <typename T>
std::optional<T> optional(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    // get may convert between types, so the helpers and fromJSON call expectType for the same key
    // first.
    return it->get<T>();
}

// nlohmann converts a number to a string or a bool to an integer on request;
// the registry's form takes each value only in its own JSON type.
void expectType(const json& object, const char* key, json::value_t type) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    // nlohmann stores a non-negative number such as 42 as unsigned, so comparing the type with
    // number_integer would refuse it; is_number_integer accepts both kinds.
    const bool matches = type == json::value_t::number_integer ? it->is_number_integer() : it->type() == type;
    if (!matches) throw std::invalid_argument(std::string("wrong type for ") + key);
}

// One item that isn't a string makes get_ref throw, which refuses the whole list.
std::vector<std::string> textList(const json& value) {
    if (!value.is_array()) throw std::invalid_argument("expected a list of texts");
    std::vector<std::string> texts;
    for (const json& item : value) texts.push_back(item.get_ref<const std::string&>());
    return texts;
}

// For required fields: an absent key, a null and a value of another type all throw.
std::string text(const json& object, const char* key) {
    return object.at(key).get_ref<const std::string&>();
}

std::optional<std::string> optionalText(const json& object, const char* key) {
    expectType(object, key, json::value_t::string);
    return optional<std::string>(object, key);
}

std::optional<int64_t> optionalInteger(const json& object, const char* key) {
    expectType(object, key, json::value_t::number_integer);
    return optional<int64_t>(object, key);
}

DictionaryPackage::Source sourceFromJSON(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("source is not an object");
    DictionaryPackage::Source source;
    // Kept as written, even when it matches neither type that downloadURL compares with; such a
    // source falls back to its url.
    source.type = text(object, "type");
    source.repo = optionalText(object, "repo");
    source.tag = optionalText(object, "tag");
    source.asset = optionalText(object, "asset");
    source.url = optionalText(object, "url");
    source.filename = optionalText(object, "filename");
    source.assetID = optionalInteger(object, "assetID");
    return source;
}

} // namespace

std::optional<Url> DictionaryPackage::Source::downloadURL(const CodeHostingRoots& roots) const {
    if (type == "github-release") {
        if (!repo || !tag || !asset) return std::nullopt;
        // The parts are joined without a separator after the root, so roots.web has to end in a
        // slash. Repository "o/r", tag "v1" and asset "a.zip" add "o/r/releases/download/v1/a.zip"
        // to it.
        return Url::parse(roots.web + *repo + "/releases/download/" + *tag + "/" + *asset);
    }
    if (type == "github-release-asset") {
        if (!repo || !assetID || *assetID <= 0) return std::nullopt;
        return Url::parse(roots.api + "repos/" + *repo + "/releases/assets/" + std::to_string(*assetID));
    }
    // Any other type is downloaded from its plain address, if it has one that parses.
    return url ? Url::parse(*url) : std::nullopt;
}

std::optional<HTTPRequest> DictionaryPackage::Source::downloadRequest(const CodeHostingRoots& roots) const {
    // Not const, because the address is moved into the request below.
    auto address = downloadURL(roots);
    if (!address) return std::nullopt;
    HTTPRequest request(std::move(*address));
    request.timeout = std::chrono::seconds(300);
    // GitHub's API answers an asset address with a JSON description unless this header asks for
    // the file itself.
    if (type == "github-release-asset") request.headers = {{"Accept", "application/octet-stream"}};
    return request;
}

// Takes the most specific label there is: asset number 42 gives "asset-42", otherwise the tag is
// used, and without a tag the first seven characters of the hash. An asset source without a number
// also falls through to the tag.
std::string DictionaryPackage::version() const {
    if (source.type == "github-release-asset" && source.assetID) return "asset-" + std::to_string(*source.assetID);
    if (source.tag) return *source.tag;
    return sha256.substr(0, 7);
}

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
    // Reached only by a value outside the enumeration; the switch returns for each named kind.
    return "schema";
}

// Builds the package field by field and returns it only when all of them were read; the first bad
// one throws, so no half-filled package gets out. Keys that aren't asked for are ignored.
DictionaryPackage DictionaryPackage::fromJSON(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("package is not an object");
    DictionaryPackage package;
    package.id = text(object, "id");
    package.title = text(object, "title");
    package.summary = text(object, "summary");
    package.homepage = text(object, "homepage");
    package.license = text(object, "license");
    // The text is a temporary that lives until the end of this statement; the result is an
    // enumerator and keeps no view of it.
    const auto kind = kindFromRawValue(text(object, "kind"));
    if (!kind) throw std::invalid_argument("unknown package kind");
    package.kind = *kind;
    package.schemas = textList(object.at("schemas"));
    package.requires_ = textList(object.at("requires"));
    package.source = sourceFromJSON(object.at("source"));
    package.sha256 = text(object, "sha256");
    package.size = optionalInteger(object, "size");
    package.audience = optionalText(object, "audience");
    package.family = optionalText(object, "family");
    package.edition = optionalText(object, "edition");
    // Unlike "schemas" and "requires", whose at throws when they are missing, this list may be
    // absent or null. Any other value must be a list of texts.
    if (const auto it = object.find("conflicts"); it != object.end() && !it->is_null())
        package.conflicts = textList(*it);
    package.addonFor = optionalText(object, "addonFor");
    expectType(object, "advanced", json::value_t::boolean);
    package.advanced = optional<bool>(object, "advanced");
    package.licenseURL = optionalText(object, "licenseURL");
    package.attribution = optionalText(object, "attribution");
    return package;
}

} // namespace tovi
