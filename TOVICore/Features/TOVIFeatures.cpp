/*
 * Reads and writes the feature record as one JSON object. Loading starts from a default record and
 * overwrites the fields whose keys are present, but a single bad value gives up the whole record,
 * so settings are never half applied. decoded() is the test behind load(), decodes() and save(),
 * which keeps the bytes of a file that load() had to ignore. decode() and encode() must agree on
 * the key names: a field added to one needs its line in the other.
 */
#include "TOVICore/Features/TOVIFeatures.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/JSONEncoding.h"
#include "TOVICore/Support/UUID.h"

#include <nlohmann/json.hpp>

namespace tovi {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path featuresFile(const TOVIPaths& paths) { return paths.toviDir() / "features.json"; }

// A name that matches no key rejects the record; it doesn't fall back to the default key.
ModifierHold::Key holdKey(const json& value, std::string_view key) {
    const auto parsed = ModifierHold::Key::fromRawValue(JSONDecoding::text(value, key));
    if (!parsed) JSONDecoding::invalid(key);
    return *parsed;
}

TOVIFeatures::AIAction action(const json& value, std::string_view key) {
    using namespace JSONDecoding;
    if (!value.is_object()) invalid(key);
    const auto id = canonicalUUIDString(requiredValue(value, "id", text));
    if (!id) invalid("id");
    return {*id, requiredValue(value, "name", text), requiredValue(value, "prompt", text)};
}

// One malformed action throws out of the whole list, and so out of the record: no action is
// silently skipped.
std::vector<TOVIFeatures::AIAction> actions(const json& value, std::string_view key) {
    if (!value.is_array()) JSONDecoding::invalid(key);
    std::vector<TOVIFeatures::AIAction> list;
    for (const json& item : value) list.push_back(action(item, key));
    return list;
}

// Absent and null keys keep their defaults; one wrongly typed value throws.
TOVIFeatures decode(const json& object) {
    using namespace JSONDecoding;
    if (!object.is_object()) invalid("features");
    TOVIFeatures features;
    // The key is passed on to the reader so that its error can name it. For example, {"aiPolish":
    // true, "aiModel": null} sets aiPolish and leaves the default model, while {"aiPolish": true,
    // "draftAutoCommit": "soon"} throws, and load() then returns the defaults with aiPolish false.
    const auto read = [&](auto& field, std::string_view key, auto reader) {
        if (const json* value = present(object, key)) field = reader(*value, key);
    };
    read(features.usageStats, "usageStats", boolean);
    read(features.aiPolish, "aiPolish", boolean);
    read(features.aiProvider, "aiProvider", text);
    read(features.aiBaseURL, "aiBaseURL", text);
    read(features.aiModel, "aiModel", text);
    read(features.aiExtraJSON, "aiExtraJSON", text);
    read(features.aiRemoteAllowed, "aiRemoteAllowed", boolean);
    read(features.panelMenuButton, "panelMenuButton", boolean);
    read(features.menuHoldKey, "menuHoldKey", holdKey);
    read(features.aiActions, "aiActions", actions);
    read(features.draftLayer, "draftLayer", boolean);
    read(features.draftAutoCommit, "draftAutoCommit", integer);
    read(features.traditional, "traditional", boolean);
    read(features.asciiPunct, "asciiPunct", boolean);
    return features;
}

std::optional<TOVIFeatures> decoded(const std::string& bytes) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, so the handler
    // below has only rejected values to deal with.
    const json object = json::parse(bytes, nullptr, false);
    if (object.is_discarded()) return std::nullopt;
    try {
        return decode(object);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

json encode(const TOVIFeatures& features) {
    // Starting from an array writes an empty list as [], where a default json value would be
    // written as null.
    json actions = json::array();
    for (const auto& action : features.aiActions)
        actions.push_back({{"id", action.id}, {"name", action.name}, {"prompt", action.prompt}});
    // The hold key is stored as its raw value, which holdKey() turns back into a key.
    json record = {
        {"usageStats", features.usageStats},
        {"aiPolish", features.aiPolish},
        {"aiBaseURL", features.aiBaseURL},
        {"aiModel", features.aiModel},
        {"aiExtraJSON", features.aiExtraJSON},
        {"aiRemoteAllowed", features.aiRemoteAllowed},
        {"panelMenuButton", features.panelMenuButton},
        {"menuHoldKey", features.menuHoldKey.rawValue()},
        {"aiActions", std::move(actions)},
        {"draftLayer", features.draftLayer},
        {"draftAutoCommit", features.draftAutoCommit},
        {"traditional", features.traditional},
        {"asciiPunct", features.asciiPunct},
    };
    // A provider the user never chose isn't recorded as a choice.
    if (!features.aiProvider.empty()) record["aiProvider"] = features.aiProvider;
    return record;
}

} // namespace

fs::path TOVIFeatures::file(const TOVIPaths& paths) { return featuresFile(paths); }

bool TOVIFeatures::decodes(const std::string& bytes) { return decoded(bytes).has_value(); }

TOVIFeatures TOVIFeatures::load(const TOVIPaths& paths) {
    const auto bytes = readFileIfPresent(featuresFile(paths));
    if (!bytes) return TOVIFeatures();
    return decoded(*bytes).value_or(TOVIFeatures());
}

void TOVIFeatures::save(const TOVIPaths& paths) const {
    // The folder must exist before the file is written; on a first save it may not.
    fs::create_directories(paths.toviDir());
    const fs::path file = featuresFile(paths);
    // The record loaded as the default; keep what the user had (a newer
    // version's file, say) rather than overwrite it.
    // Private from the start: the extra request fields of the AI provider may
    // hold tokens.
    keepUndecodableBytes(file, [](const std::string& old) { return decoded(old).has_value(); });
    writeFileAtomically(file, encodeJSON(encode(*this)), 0600);
}

} // namespace tovi
