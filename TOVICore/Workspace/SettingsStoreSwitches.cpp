// The starting states of a schema's switches that every RIME frontend honours:
// the reset values of the script switch and of "ascii_punct", written into the
// schemas' generated layers.

#include "TOVICore/Workspace/SettingsStore.h"

#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/SchemaDiscovery.h"

#include <algorithm>

#include <string>

namespace tovi {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view asciiPunctSwitch = "ascii_punct";

// The text at a key path, else the fallback.
std::string textAt(const ConfigValue& configuration, const std::string& keypath, std::string_view fallback) {
    const ConfigValue* value = configuration.valueAt(keypath);
    const auto text = value ? value->stringValue() : std::nullopt;
    return text && !text->empty() ? *text : std::string(fallback);
}

// The name spaces of the schema's script converters ("simplifier" and
// "simplifier@name" filters). A configuration without a filter list, a source
// whose engine comes from an include, is taken to have the plain one.
std::vector<std::string> simplifierNamespaces(const ConfigValue& schema) {
    const ConfigValue* filters = schema.valueAt("engine/filters");
    if (!filters || !filters->listValue()) return {"simplifier"};
    std::vector<std::string> namespaces;
    for (const ConfigValue& filter : *filters->listValue()) {
        const std::string component = filter.stringValue().value_or("");
        if (component == "simplifier") namespaces.emplace_back("simplifier");
        else if (component.starts_with("simplifier@")) namespaces.push_back(component.substr(11));
    }
    return namespaces;
}

// Whether an OpenCC configuration ("t2s.json", "s2twp.json") converts into
// Simplified characters; nothing when it converts between no scripts ("emoji.json").
std::optional<bool> convertsToSimplified(const std::string& opencc) {
    const std::string stem = opencc.substr(0, opencc.find('.'));
    const size_t two = stem.find('2');
    if (two == std::string::npos || two == 0 || two + 1 == stem.size()) return std::nullopt;
    return stem[two + 1] == 's';
}

} // namespace

std::optional<size_t> SettingsStore::switchIndex(const ConfigValue& schema, std::string_view name) {
    const ConfigValue* switches = schema["switches"];
    if (!switches || !switches->listValue()) return std::nullopt;
    const ConfigValue::List& list = *switches->listValue();
    for (size_t index = 0; index < list.size(); ++index) {
        const ConfigValue* switchName = list[index]["name"];
        if (switchName && switchName->stringValue() == name) return index;
    }
    return std::nullopt;
}

std::optional<std::string> SettingsStore::toggleKey(const ConfigValue& schema, std::string_view switchName) {
    const ConfigValue* bindings = schema.valueAt("key_binder/bindings");
    if (!bindings || !bindings->listValue()) return std::nullopt;
    for (const ConfigValue& binding : *bindings->listValue()) {
        const ConfigValue* toggle = binding["toggle"];
        const ConfigValue* accept = binding["accept"];
        const auto key = accept ? accept->stringValue() : std::nullopt;
        if (toggle && toggle->stringValue() == switchName && key && !key->empty()) return key;
    }
    return std::nullopt;
}

std::optional<SettingsStore::ScriptSwitch> SettingsStore::scriptSwitch(const ConfigValue& schema) {
    for (const std::string& space : simplifierNamespaces(schema)) {
        // The converter's defaults in librime: the option "simplification", Traditional to Simplified.
        const auto simplified = convertsToSimplified(textAt(schema, space + "/opencc_config", "t2s.json"));
        if (!simplified) continue;
        const std::string option = textAt(schema, space + "/option_name", "simplification");
        if (const auto index = switchIndex(schema, option)) return ScriptSwitch{*index, !*simplified};
    }
    return std::nullopt;
}

std::optional<ConfigValue> SettingsStore::schemaConfiguration(const std::string& schemaID) const {
    if (auto built = this->built(ConfigTarget::schema(schemaID))) return built;
    for (const fs::path& folder : SchemaDiscovery::sourceFolders(paths_))
        if (auto source = ConfigValue::loadIfReadable(folder / (schemaID + ".schema.yaml"))) return source;
    return std::nullopt;
}

namespace {

// Writes a switch's starting state under its name, so that it reaches that
// switch whatever place a schema gives it; drops what earlier versions wrote
// under its place.
void setStartingState(const ConfigLayers& layers, const std::string& schemaID, size_t index,
                      const std::string& switchName, int state) {
    const std::string byName = "switches/@name=" + switchName + "/reset";
    const std::string byPlace = "switches/@" + std::to_string(index) + "/reset";
    layers.updateGenerated(ConfigTarget::schema(schemaID), [&](ConfigLayers::Entries& entries) {
        std::erase_if(entries, [&](const ConfigValue::Entry& entry) { return canonicallyEqual(entry.key, byPlace); });
        const auto named = std::find_if(entries.begin(), entries.end(),
                                        [&](const ConfigValue::Entry& entry) { return canonicallyEqual(entry.key, byName); });
        if (named != entries.end()) named->value = ConfigValue(state);
        else entries.emplace_back(byName, ConfigValue(state));
    });
}

std::string switchNameAt(const ConfigValue& schema, size_t index) {
    const ConfigValue* name = schema.valueAt("switches/@" + std::to_string(index) + "/name");
    return name ? name->stringValue().value_or("") : "";
}

} // namespace

void SettingsStore::setStartingScript(bool traditional, const std::vector<std::string>& schemaIDs) const {
    for (const std::string& id : schemaIDs) {
        const auto schema = schemaConfiguration(id);
        const auto script = schema ? scriptSwitch(*schema) : std::nullopt;
        if (!script) continue;
        setStartingState(layers_, id, script->index, switchNameAt(*schema, script->index),
                         traditional == script->onIsTraditional ? 1 : 0);
    }
}

void SettingsStore::setStartingASCIIPunctuation(bool ascii, const std::vector<std::string>& schemaIDs) const {
    for (const std::string& id : schemaIDs) {
        const auto schema = schemaConfiguration(id);
        const auto index = schema ? switchIndex(*schema, asciiPunctSwitch) : std::nullopt;
        if (!index) continue;
        setStartingState(layers_, id, *index, std::string(asciiPunctSwitch), ascii ? 1 : 0);
    }
}

} // namespace tovi
