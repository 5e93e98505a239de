// The language-model setting "grammar.language" of SettingsStore: choosing a
// schema's model writes its name and the grammar tuning values nothing else
// gives, and records which values it supplied so that a later choice or a reset
// takes back exactly those and leaves the user's own ones alone.

#include "TOVICore/Workspace/LanguageModelSettingsError.h"
#include "TOVICore/Workspace/SchemaDiscovery.h"
#include "TOVICore/Workspace/SettingsStore.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace tovi {

namespace fs = std::filesystem;
using Entries = ConfigLayers::Entries;
using Entry = ConfigValue::Entry;

namespace {

constexpr std::string_view kModelKey = "grammar/language";
constexpr std::string_view kOwnedRecordKey = "tovi/_language_model_defaults";
constexpr size_t kMaxNameBytes = 200;

bool isSafeLanguageModelName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    const auto isAlphanumeric = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (!isAlphanumeric(name.front())) return false;
    const bool allowed = std::all_of(name.begin(), name.end(), [&](char c) {
        return isAlphanumeric(c) || c == '-' || c == '.' || c == '_';
    });
    return allowed && name.find("..") == std::string_view::npos;
}

bool isTuningKey(std::string_view key) {
    return std::any_of(SettingsStore::languageModelDefaults.begin(), SettingsStore::languageModelDefaults.end(),
                       [&](const auto& tuning) { return tuning.key == key; });
}

// The number a value spells: ints and doubles, and strings whose whole text the
// C locale's floating-point conversion reads (no leading white space).
std::optional<double> numberOf(const ConfigValue& value) {
    switch (value.kind()) {
        case ConfigValue::Kind::Int: return static_cast<double>(*value.intValue());
        case ConfigValue::Kind::Double: return value.doubleValue();
        case ConfigValue::Kind::String: {
            const auto text = value.stringValue();
            if (!text || text->empty() || std::isspace(static_cast<unsigned char>(text->front()))) return std::nullopt;
            static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
            char* end = nullptr;
            const double number = strtod_l(text->c_str(), &end, cLocale);
            if (end != text->c_str() + text->size()) return std::nullopt;
            return number;
        }
        default: return std::nullopt;
    }
}

// Whether a value the program recorded is still the current one: equal, or the
// same number (6, 6.0 and "6" are one value).
bool sameLanguageModelValue(const ConfigValue& recorded, const ConfigValue* current) {
    if (!current) return false;
    if (recorded == *current) return true;
    const auto a = numberOf(recorded), b = numberOf(*current);
    return a && b && *a == *b;
}

Entries languageModelOwnedEntries(const Entries& entries) {
    const auto record = std::find_if(entries.rbegin(), entries.rend(),
                                     [](const Entry& entry) { return entry.key == kOwnedRecordKey; });
    if (record == entries.rend() || !record->value.entries()) return {};
    Entries owned;
    for (const Entry& entry : *record->value.entries())
        if (isTuningKey(entry.key)) owned.push_back(entry);
    return owned;
}

const Entry* ownedEntry(const Entries& owned, std::string_view key) {
    const auto found = std::find_if(owned.begin(), owned.end(), [&](const Entry& entry) { return entry.key == key; });
    return found == owned.end() ? nullptr : &*found;
}

void removeKey(Entries& entries, std::string_view key) {
    std::erase_if(entries, [&](const Entry& entry) { return entry.key == key; });
}

// Drops the owned record and every entry that still holds the value the program supplied.
void takeBackOwnedEntries(Entries& entries) {
    const Entries owned = languageModelOwnedEntries(entries);
    removeKey(entries, kOwnedRecordKey);
    std::erase_if(entries, [&](const Entry& entry) {
        const Entry* supplied = ownedEntry(owned, entry.key);
        return supplied && sameLanguageModelValue(supplied->value, &entry.value);
    });
}

// The source schema with the composed patch's grammar entries written into it.
ConfigValue applyingLanguageModelPatch(Entries composed, ConfigValue schema) {
    std::stable_sort(composed.begin(), composed.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (const Entry& entry : composed) {
        if (entry.key != "grammar" && !entry.key.starts_with("grammar/")) continue;
        std::string_view key = entry.key;
        if (key.ends_with("/=")) key.remove_suffix(2);
        schema.set(entry.value, key);
    }
    return schema;
}

struct LayerInputs {
    Entries defaults;
    Entries imported;
    Entries generated;
    std::optional<ConfigValue> built;

    ConfigValue effectiveSchema(const Entries& generatedEntries, const ConfigValue& source) const {
        return applyingLanguageModelPatch(ConfigLayers::compose({defaults, imported, generatedEntries}), source);
    }
};

} // namespace

LanguageModelSettingsError::LanguageModelSettingsError(Kind kind, std::optional<std::string> value, std::string description)
    : Error(std::move(description)), kind_(kind), value_(std::move(value)) {}

LanguageModelSettingsError LanguageModelSettingsError::invalidName(std::string name) {
    return LanguageModelSettingsError(Kind::InvalidName, name, "语言模型名称无效：" + name);
}

LanguageModelSettingsError LanguageModelSettingsError::missingModel(std::string name) {
    return LanguageModelSettingsError(Kind::MissingModel, name, "未找到可用的本地语言模型：" + name + ".gram");
}

LanguageModelSettingsError LanguageModelSettingsError::missingSchema(std::optional<std::string> schemaID) {
    std::string description = "未找到输入方案：" + schemaID.value_or("尚未选择默认方案");
    return LanguageModelSettingsError(Kind::MissingSchema, std::move(schemaID), std::move(description));
}

std::pair<ConfigTarget, ConfigValue> SettingsStore::languageModelTarget(const SchemaID& schemaID) const {
    std::optional<std::string> id = schemaID;
    if (!id) {
        const auto pending = pendingSchemas();
        if (pending.empty()) throw LanguageModelSettingsError::missingSchema(std::nullopt);
        id = pending.front();
    }
    if (!isSafeLanguageModelName(*id)) throw LanguageModelSettingsError::missingSchema(schemaID);

    for (const fs::path& folder : SchemaDiscovery::sourceFolders(paths_)) {
        const fs::path file = folder / (*id + ".schema.yaml");
        std::error_code error;
        if (!fs::exists(file, error)) continue;
        ConfigValue source = ConfigValue::load(file);
        const ConfigValue* declared = source.valueAt("schema/schema_id");
        if (!declared || declared->stringValue() != *id) throw LanguageModelSettingsError::missingSchema(*id);
        return {ConfigTarget::schema(*id), std::move(source)};
    }
    throw LanguageModelSettingsError::missingSchema(*id);
}

bool SettingsStore::hasLanguageModelFile(const std::string& name) const {
    std::vector<fs::path> folders{paths_.userDataDir};
    if (paths_.sharedDataDir) folders.push_back(*paths_.sharedDataDir);
    for (const fs::path& folder : folders) {
        const fs::path file = folder / (name + ".gram");
        std::error_code error;
        const fs::file_status status = fs::symlink_status(file, error);
        if (error && error != std::errc::no_such_file_or_directory) return false;
        if (!fs::exists(status)) continue;
        if (!fs::is_regular_file(status)) return false;
        const auto size = fs::file_size(file, error);
        return !error && size > 0;
    }
    return false;
}

namespace {

LayerInputs layerInputs(const SettingsStore& store, const ConfigTarget& target) {
    const ConfigLayers& layers = store.layers();
    LayerInputs inputs;
    // A foreign patch file is what the next deploy takes over as the imported layer.
    inputs.imported = layers.hasForeignCustomFile(target) ? ConfigLayers::patchEntries(layers.shimURL(target))
                                                          : ConfigLayers::patchEntries(layers.importedURL(target));
    inputs.defaults = ConfigLayers::patchEntries(layers.defaultsURL(target));
    inputs.generated = ConfigLayers::patchEntries(layers.generatedURL(target));
    inputs.built = store.built(target);
    return inputs;
}

// The generated entries after choosing a model: the program's earlier tuning
// values taken back, each tuning value nothing else gives supplied and recorded,
// then the model name last.
void supplyModel(Entries& entries, const std::string& name, const LayerInputs& inputs, const ConfigValue& source) {
    const Entries owned = languageModelOwnedEntries(entries);
    takeBackOwnedEntries(entries);
    const ConfigValue effective = inputs.effectiveSchema(entries, source);
    Entries supplied;
    for (const auto& tuning : SettingsStore::languageModelDefaults) {
        const ConfigValue* present = effective.valueAt(tuning.key);
        if (present && !present->isNull()) continue;
        const ConfigValue* builtValue = inputs.built ? inputs.built->valueAt(tuning.key) : nullptr;
        const Entry* recorded = ownedEntry(owned, tuning.key);
        // A built value equal to the recorded one is in the build only because the
        // program wrote it at the last choice: the table default applies again.
        ConfigValue value(tuning.value);
        if (!(recorded && sameLanguageModelValue(recorded->value, builtValue)) && builtValue && !builtValue->isNull())
            value = *builtValue;
        removeKey(entries, tuning.key);
        entries.emplace_back(std::string(tuning.key), value);
        supplied.emplace_back(std::string(tuning.key), value);
    }
    if (!supplied.empty()) {
        removeKey(entries, kOwnedRecordKey);
        entries.emplace_back(std::string(kOwnedRecordKey), ConfigValue::map(supplied));
    }
    removeKey(entries, kModelKey);
    entries.emplace_back(std::string(kModelKey), ConfigValue(name));
}

} // namespace

void SettingsStore::setLanguageModel(const std::string& name, const SchemaID& schemaID) const {
    // References rather than a structured binding: clang 14 captures no binding in a lambda.
    const auto found = languageModelTarget(schemaID);
    const ConfigTarget& target = found.first;
    const ConfigValue& schema = found.second;
    if (name.empty()) {
        layers_.updateGenerated(target, [](Entries& entries) {
            removeKey(entries, kModelKey);
            entries.emplace_back(std::string(kModelKey), ConfigValue(""));
        });
        return;
    }
    if (!isSafeLanguageModelName(name)) throw LanguageModelSettingsError::invalidName(name);
    if (!hasLanguageModelFile(name)) throw LanguageModelSettingsError::missingModel(name);
    // Read under the layer lock, so that a layer another writer changes
    // meanwhile is not answered from an older read.
    layers_.updateGenerated(target, [&](Entries& entries) {
        supplyModel(entries, name, layerInputs(*this, target), schema);
    });
}

void SettingsStore::resetLanguageModel(const SchemaID& schemaID) const {
    const ConfigTarget target = languageModelTarget(schemaID).first;
    layers_.updateGenerated(target, [](Entries& entries) {
        takeBackOwnedEntries(entries);
        removeKey(entries, kModelKey);
    });
}

void SettingsStore::disableLanguageModelReferences(const std::string& name) const {
    if (!isSafeLanguageModelName(name)) throw LanguageModelSettingsError::invalidName(name);
    // Every schema is examined before anything is written, so one that can't be
    // read stops the whole operation with nothing changed.
    std::vector<std::string> users;
    for (const SchemaInfo& schema : SchemaDiscovery::available(paths_)) {
        const auto [target, source] = languageModelTarget(schema.id);
        const LayerInputs inputs = layerInputs(*this, target);
        const ConfigValue effective = inputs.effectiveSchema(inputs.generated, source);
        const ConfigValue* current = effective.valueAt(kModelKey);
        if (!current && inputs.built) current = inputs.built->valueAt(kModelKey);
        if (current && current->stringValue() == name) users.push_back(schema.id);
    }
    for (const std::string& schemaID : users) setLanguageModel("", schemaID);
}

} // namespace tovi
