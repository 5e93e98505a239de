/*
 * Decodes the JSON catalog of settings into groups and settings and answers look-ups on the
 * result. Decoding is strict and all or nothing: the first member that is missing or has the wrong
 * type throws an error naming its place, and no partial catalog is returned. Text passes from load
 * to decode, which hands each array element to its own decoding function, and these read members
 * through ObjectReader. The bundled catalog is the forgiving way in, since it turns a failure into
 * an empty catalog.
 */
#include "TOVICore/Workspace/SettingCatalog.h"

#include "TOVICore/Support/CoreResources.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Unicode.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace tovi {

namespace {

using nlohmann::json;

// Serves both directions, rawValue and kindFromRawValue. A new kind needs a row here and a larger
// array size; without a row its name is unknown to decodeSetting, which then rejects the catalog.
constexpr std::array<std::pair<SettingCatalog::Kind, std::string_view>, 13> kindNames{{
    {SettingCatalog::Kind::Bool, "bool"},
    {SettingCatalog::Kind::Int, "int"},
    {SettingCatalog::Kind::Double, "double"},
    {SettingCatalog::Kind::String, "string"},
    {SettingCatalog::Kind::Enum, "enum"},
    {SettingCatalog::Kind::Color, "color"},
    {SettingCatalog::Kind::Font, "font"},
    {SettingCatalog::Kind::Hotkey, "hotkey"},
    {SettingCatalog::Kind::StringList, "stringList"},
    {SettingCatalog::Kind::HotkeyList, "hotkeyList"},
    {SettingCatalog::Kind::SwitchList, "switchList"},
    {SettingCatalog::Kind::GramModel, "gramModel"},
    {SettingCatalog::Kind::Custom, "custom"},
}};

// Reads the members of one JSON object strictly: a required member must be
// present with its type; an optional one may also be absent or null. Errors
// name the member's place, e.g. settings[3].file.
class ObjectReader {
public:
    // Keeps a reference, so the JSON must outlive the reader. The check uses place_ because the
    // parameter has already been moved from.
    ObjectReader(const json& object, std::string place) : object_(object), place_(std::move(place)) {
        if (!object_.is_object()) fail(place_, "expected an object");
    }

    // Being noreturn lets callers such as decodeValue end on it without returning a value. A
    // message reads like "catalog: settings[3].file: expected a string".
    [[noreturn]] static void fail(const std::string& place, const std::string& problem) {
        throw SettingCatalog::DecodingError("catalog: " + place + ": " + problem);
    }

    std::string place(const char* key) const { return place_ + "." + key; }

    // An explicit null counts as present here. string() and requiredArray() then reject it by
    // type, while decodeOption passes it on as a value.
    const json& required(const char* key) const {
        const auto found = object_.find(key);
        if (found == object_.end()) fail(place(key), "missing required member");
        return *found;
    }

    // Absent and null both give nullptr, so callers needn't tell them apart. Otherwise the pointer
    // refers into the document.
    const json* optional(const char* key) const {
        const auto found = object_.find(key);
        if (found == object_.end() || found->is_null()) return nullptr;
        return &*found;
    }

    std::string string(const char* key) const { return asString(required(key), place(key)); }

    std::optional<std::string> optionalString(const char* key) const {
        const json* value = optional(key);
        if (!value) return std::nullopt;
        return asString(*value, place(key));
    }

    std::optional<double> optionalNumber(const char* key) const {
        const json* value = optional(key);
        if (!value) return std::nullopt;
        // Integers pass as well and are widened, so 5 becomes 5.0.
        if (!value->is_number()) fail(place(key), "expected a number");
        return value->get<double>();
    }

    // An empty array is not the same as an absent one: it comes back as a valid pointer, and the
    // setting's field then holds an empty list.
    const json* optionalArray(const char* key) const {
        const json* value = optional(key);
        if (value && !value->is_array()) fail(place(key), "expected an array");
        return value;
    }

    const json& requiredArray(const char* key) const {
        const json& value = required(key);
        if (!value.is_array()) fail(place(key), "expected an array");
        return value;
    }

    static std::string asString(const json& value, const std::string& place) {
        if (!value.is_string()) fail(place, "expected a string");
        return value.get<std::string>();
    }

private:
    const json& object_;
    std::string place_;
};

// Indexes count from zero, so the fourth setting is "settings[3]".
std::string indexed(const std::string& place, size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

// Conversion errors don't know where the value stood, so they are thrown again with the place in
// front.
ConfigValue decodeValue(const json& value, const std::string& place) {
    try {
        return ConfigValue::fromJSON(value);
    } catch (const std::exception& error) {
        ObjectReader::fail(place, error.what());
    }
}

SettingCatalog::Group decodeGroup(const json& object, const std::string& place) {
    const ObjectReader reader(object, place);
    // Braced initializers are evaluated left to right, so with several bad members the error names
    // the first in this order. The order must also match that of the Group members.
    return {reader.string("id"), reader.string("title"), reader.optionalString("icon"),
            reader.optionalString("description")};
}

SettingCatalog::Option decodeOption(const json& object, const std::string& place) {
    const ObjectReader reader(object, place);
    return {decodeValue(reader.required("value"), reader.place("value")), reader.string("title")};
}

SettingCatalog::Setting decodeSetting(const json& object, const std::string& place) {
    const ObjectReader reader(object, place);
    SettingCatalog::Setting setting;
    setting.id = reader.string("id");
    setting.group = reader.string("group");
    setting.title = reader.string("title");
    setting.description = reader.optionalString("description");
    setting.file = reader.string("file");
    setting.keypath = reader.string("keypath");
    const std::string type = reader.string("type");
    const auto kind = SettingCatalog::kindFromRawValue(type);
    // One unknown kind fails the whole catalog instead of dropping the setting.
    if (!kind) ObjectReader::fail(reader.place("type"), "unknown kind \"" + type + "\"");
    setting.type = *kind;
    setting.min = reader.optionalNumber("min");
    setting.max = reader.optionalNumber("max");
    setting.step = reader.optionalNumber("step");
    // Elements are collected in a local list and then moved in, so the field stays unset when the
    // member is absent. Places nest, as in settings[3].options[0].
    if (const json* options = reader.optionalArray("options")) {
        std::vector<SettingCatalog::Option> decoded;
        for (size_t index = 0; index < options->size(); ++index)
            decoded.push_back(decodeOption((*options)[index], indexed(reader.place("options"), index)));
        setting.options = std::move(decoded);
    }
    // A null default counts as no default, because optional() gives nullptr for it.
    if (const json* value = reader.optional("default"))
        setting.defaultValue = decodeValue(*value, reader.place("default"));
    // Rules must be strings, whereas the elements of "items" below may be whatever decodeValue
    // accepts.
    if (const json* algebra = reader.optionalArray("algebra")) {
        std::vector<std::string> rules;
        for (size_t index = 0; index < algebra->size(); ++index)
            rules.push_back(ObjectReader::asString((*algebra)[index], indexed(reader.place("algebra"), index)));
        setting.algebra = std::move(rules);
    }
    if (const json* items = reader.optionalArray("items")) {
        std::vector<ConfigValue> values;
        for (size_t index = 0; index < items->size(); ++index)
            values.push_back(decodeValue((*items)[index], indexed(reader.place("items"), index)));
        setting.items = std::move(values);
    }
    setting.doc = reader.optionalString("doc");
    return setting;
}

} // namespace

// The title stands in when the value has no string form, so options with such values need distinct
// titles to be told apart by id.
std::string SettingCatalog::Option::id() const {
    return value.stringValue().value_or(title);
}

// The view points at a string literal in the table and stays valid for the whole run. A kind
// without a row gives an empty view.
std::string_view SettingCatalog::rawValue(Kind kind) {
    for (const auto& [candidate, name] : kindNames)
        if (candidate == kind) return name;
    return {};
}

// The match is exact, including case: "stringList" is found, "stringlist" is not.
std::optional<SettingCatalog::Kind> SettingCatalog::kindFromRawValue(std::string_view rawValue) {
    for (const auto& [kind, name] : kindNames)
        if (name == rawValue) return kind;
    return std::nullopt;
}

std::optional<std::vector<ConfigValue>> SettingCatalog::Setting::listItems() const {
    // Algebra rules win over items when both are filled. An empty list counts as absent, so an
    // empty algebra falls through to the items. The iterator pair turns each rule into a string
    // ConfigValue.
    if (algebra && !algebra->empty()) return std::vector<ConfigValue>(algebra->begin(), algebra->end());
    if (items && !items->empty()) return items;
    return std::nullopt;
}

std::optional<ConfigTarget> SettingCatalog::Setting::target(const std::optional<std::string>& schemaID) const {
    return ConfigTarget::fromFile(file, schemaID);
}

SettingCatalog::SettingCatalog(int64_t version, std::vector<Group> groups, std::vector<Setting> settings)
    : version_(version), groups_(std::move(groups)), settings_(std::move(settings)) {}

const SettingCatalog& SettingCatalog::bundled() {
    // Built once, on the first call, and thread-safe as a function-local static. A failure is kept
    // too: the empty catalog stays until the program ends, and later calls don't try the file
    // again.
    static const SettingCatalog catalog = [] {
        const auto file = CoreResources::url("catalog", "json");
        if (!file) return SettingCatalog();
        try {
            return load(*file);
        } catch (const std::exception&) {
            return SettingCatalog();
        }
    }();
    return catalog;
}

SettingCatalog SettingCatalog::load(const std::filesystem::path& from) {
    const auto text = readFileIfPresent(from);
    // A missing file is thrown as a filesystem error, which sets it apart from the DecodingError
    // for bad content.
    if (!text)
        throw std::filesystem::filesystem_error(
            "read", from, std::make_error_code(std::errc::no_such_file_or_directory));
    return decode(*text);
}

SettingCatalog SettingCatalog::decode(std::string_view text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& error) {  // malformed text, or a number beyond a double
        // Parser errors become DecodingError, so callers meet the same type for malformed text and
        // for members of the wrong shape.
        throw DecodingError(std::string("catalog: ") + error.what());
    }
    // The constructor rejects a root that isn't an object, so the look-ups below can rely on one.
    const ObjectReader reader(document, "catalog");
    const json& version = reader.required("version");
    // A version written as 1 passes, but 1.0 is a floating-point number to the parser and fails.
    if (!version.is_number_integer()) ObjectReader::fail(reader.place("version"), "expected an integer");

    std::vector<Group> groups;
    const json& groupArray = reader.requiredArray("groups");
    for (size_t index = 0; index < groupArray.size(); ++index)
        groups.push_back(decodeGroup(groupArray[index], indexed("groups", index)));

    std::vector<Setting> settings;
    const json& settingArray = reader.requiredArray("settings");
    for (size_t index = 0; index < settingArray.size(); ++index)
        settings.push_back(decodeSetting(settingArray[index], indexed("settings", index)));

    // Reached only when every group and setting has decoded. The lists hold their own copies, so
    // the document can go out of scope.
    return SettingCatalog(version.get<int64_t>(), std::move(groups), std::move(settings));
}

// Returns copies in catalog order, and an empty list for a group that has no settings.
std::vector<SettingCatalog::Setting> SettingCatalog::settings(std::string_view inGroup) const {
    std::vector<Setting> found;
    for (const Setting& setting : settings_)
        if (canonicallyEqual(setting.group, inGroup)) found.push_back(setting);
    return found;
}

// The first match wins if an id repeats, unlike the key look-ups of ConfigValue, where the last
// one does. The caller gets a copy, so changing it leaves the catalog as it was.
std::optional<SettingCatalog::Setting> SettingCatalog::setting(std::string_view id) const {
    for (const Setting& setting : settings_)
        if (canonicallyEqual(setting.id, id)) return setting;
    return std::nullopt;
}

} // namespace tovi
