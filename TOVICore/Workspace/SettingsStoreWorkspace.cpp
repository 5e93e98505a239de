// The schema list, per-application options and the installation record.
#include "TOVICore/Workspace/SettingsStore.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>

namespace tovi {

namespace fs = std::filesystem;

namespace {

using InitialMode = SettingsStore::AppOption::InitialMode;

// rawValue() and initialModeFromRawValue() both search this table, so the two directions stay
// inverse as long as each mode and each name appears once. A new mode needs a row here and a
// larger array size.
constexpr std::array<std::pair<InitialMode, std::string_view>, 3> initialModeNames{{
    {InitialMode::Shared, "shared"},
    {InitialMode::English, "english"},
    {InitialMode::Chinese, "chinese"},
}};

// Keeps the order of the list and any duplicates. An element without a text "schema" is skipped,
// and a value that is not a list gives no ids.
std::vector<std::string> schemaIDs(const ConfigValue& schemaList) {
    std::vector<std::string> ids;
    if (!schemaList.listValue()) return ids;
    for (const ConfigValue& element : *schemaList.listValue()) {
        const ConfigValue* schema = element["schema"];
        auto id = schema ? schema->stringValue() : std::nullopt;
        // librime can't deploy a schema whose id can't be a file name.
        if (id && ConfigTarget::isUsableSchemaID(*id)) ids.push_back(std::move(*id));
    }
    return ids;
}

// A missing key and a value that is not a boolean both count as false.
bool flag(const ConfigValue& options, std::string_view key) {
    const ConfigValue* value = options[key];
    return value && value->boolValue().value_or(false);
}

std::filesystem::path installationFile(const TOVIPaths& paths) { return paths.userDataDir / "installation.yaml"; }

} // namespace

// The view refers to a string literal of the table, so it stays valid after the call. A mode
// without a row gives an empty view.
std::string_view SettingsStore::rawValue(AppOption::InitialMode mode) {
    for (const auto& [candidate, name] : initialModeNames)
        if (candidate == mode) return name;
    return {};
}

// The match is exact: "english" is found, "English" is not.
std::optional<SettingsStore::AppOption::InitialMode> SettingsStore::initialModeFromRawValue(std::string_view rawValue) {
    for (const auto& [mode, name] : initialModeNames)
        if (name == rawValue) return mode;
    return std::nullopt;
}

// Writes only what differs from the defaults, so an option with nothing set becomes an empty map,
// which appOptions() skips. Chinese is written as ascii_mode false, which is distinct from Shared,
// where the key is absent. English with noInline gives ascii_mode and no_inline, both true.
ConfigValue SettingsStore::AppOption::configValue() const {
    ConfigValue::Map entries;
    if (initialMode != InitialMode::Shared) entries.emplace_back("ascii_mode", initialMode == InitialMode::English);
    if (noInline) entries.emplace_back("no_inline", true);
    if (vimMode) entries.emplace_back("vim_mode", true);
    if (asciiPunct) entries.emplace_back("ascii_punct", true);
    return ConfigValue::map(std::move(entries));
}

std::vector<std::string> SettingsStore::pendingSchemas() const {
    const ConfigTarget target = ConfigTarget::defaultConfig();
    // A generated list wins as soon as it exists, even when it yields no ids; the built
    // configuration is consulted only when the layer has no such key.
    if (const auto generated = generatedValue(target, "schema_list")) return schemaIDs(*generated);
    const auto configuration = builtConfiguration(target);
    const ConfigValue* schemaList = configuration ? configuration->valueAt("schema_list") : nullptr;
    return schemaList ? schemaIDs(*schemaList) : std::vector<std::string>{};
}

void SettingsStore::setEnabledSchemas(const std::vector<std::string>& ids) const {
    // All ids are checked before anything is written, so one bad id leaves the stored list as it
    // was.
    for (const std::string& id : ids)
        if (!ConfigTarget::isUsableSchemaID(id)) throw ConfigLayers::LayerError::invalidSchemaID(id);
    ConfigValue::List schemaList;
    for (const std::string& id : ids) schemaList.push_back(ConfigValue::map({{"schema", id}}));
    // The check gets a copy, because the next line moves the list into the layer.
    refuseUnsafeText(ConfigValue(schemaList), "schema_list", "输入方案");
    layers_.setGenerated(ConfigTarget::defaultConfig(), "schema_list", ConfigValue(std::move(schemaList)));
}

// Works out the schema list a RIME folder effectively has: a base list with the hand-written patch
// composed on top, each id once. The result is empty when nothing in the folder differs from the
// distribution's list.
std::vector<std::string> SettingsStore::existingSchemaList(const fs::path& folder) {
    constexpr std::string_view key = "schema_list";
    // A file whose "schema_list" is missing or not a list gives nothing, so the choice of a base
    // moves on to the next source.
    const auto listIn = [&](const fs::path& file) -> std::optional<ConfigValue> {
        const auto configuration = ConfigValue::loadIfReadable(file);
        const ConfigValue* list = configuration ? configuration->valueAt(key) : nullptr;
        if (!list || !list->listValue()) return std::nullopt;
        return *list;
    };
    ConfigLayers::Entries handWritten;
    try {
        handWritten = ConfigLayers::patchEntries(folder / "default.custom.yaml");
    } catch (const std::exception&) {
        // A patch librime can't read adds nothing to what the frontend builds.
    }
    // Both the whole key and paths below it count as a patch: "schema_list/+" does,
    // "schema_list_extra" does not, because of the slash in the prefix.
    const bool patchesTheList = std::ranges::any_of(handWritten, [&](const ConfigValue::Entry& entry) {
        return canonicallyEqual(entry.key, key) || canonicalForm(entry.key).starts_with(std::string(key) + "/");
    });
    const auto own = listIn(folder / "default.yaml");
    const auto built = listIn(folder / "build" / "default.yaml");
    const auto distribution = listIn(TOVIPaths::rimeDataDir() / "default.yaml");
    // A build of the distribution's own list is no choice of the user's.
    if (!own && !patchesTheList && (!built || built == distribution)) return {};
    // The folder's own source goes before its build, and the distribution's list serves as the
    // base only when a patch alone touches the list.
    const auto base = own ? own : built ? built : distribution;
    // The base goes in as the first layer and the patch as the second, so entries that change part
    // of the list have a list to act on.
    ConfigLayers::Entries layers;
    if (base) layers.emplace_back(std::string(key), *base);
    const ConfigLayers::Entries composed = ConfigLayers::compose({layers, handWritten});
    std::vector<std::string> ids;
    // Repeated ids keep their first place: a, b, a becomes a, b. A missing value turns into a null
    // one, which schemaIDs() reads as no ids.
    for (const std::string& id : schemaIDs(ConfigLayers::lastValue(composed, key).value_or(ConfigValue())))
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

// An empty result means that nothing was written. The ids need no further check here, since
// schemaIDs() has already dropped the unusable ones.
std::vector<std::string> SettingsStore::keepSchemaListOf(const fs::path& folder) const {
    const std::vector<std::string> ids = existingSchemaList(folder);
    if (ids.empty()) return ids;
    ConfigValue::List schemaList;
    for (const std::string& id : ids) schemaList.push_back(ConfigValue::map({{"schema", id}}));
    refuseUnsafeText(ConfigValue(schemaList), "schema_list", "输入方案");
    // The callback moves the list out of the enclosing scope, so it can supply the list only once.
    // Old entries are erased before the new one is appended, which leaves a single "schema_list"
    // in the layer.
    layers_.updateGeneratedLayer(ConfigTarget::defaultConfig(), [&](ConfigLayers::Entries& entries) {
        std::erase_if(entries, [](const ConfigValue::Entry& entry) { return canonicallyEqual(entry.key, "schema_list"); });
        entries.emplace_back("schema_list", ConfigValue(std::move(schemaList)));
    });
    return ids;
}

std::vector<SettingsStore::AppOption> SettingsStore::appOptions() const {
    std::vector<AppOption> options;
    const ConfigValue preview = previewFrontend();
    const ConfigValue* stored = preview["app_options"];
    if (!stored || !stored->entries()) return options;
    for (const ConfigValue::Entry& entry : *stored->entries()) {
        const ConfigValue& values = entry.value;
        // An empty map is what removeAppOption() stores, so such an application is left out of the
        // result.
        if (!values.entries() || values.entries()->empty()) continue;
        AppOption option{.bundleID = entry.key};
        const ConfigValue* asciiMode = values["ascii_mode"];
        // Three cases: true is English, false is Chinese, and an absent or non-boolean value
        // leaves the option's default mode.
        if (const auto english = asciiMode ? asciiMode->boolValue() : std::nullopt)
            option.initialMode = *english ? InitialMode::English : InitialMode::Chinese;
        option.noInline = flag(values, "no_inline");
        option.vimMode = flag(values, "vim_mode");
        option.asciiPunct = flag(values, "ascii_punct");
        options.push_back(std::move(option));
    }
    return options;
}

void SettingsStore::setAppOption(const AppOption& option) const {
    refuseUnsafeText(ConfigValue(option.bundleID), "app_options", "应用程序");
    layers_.setGenerated(ConfigTarget::frontend(), "app_options/" + option.bundleID, option.configValue());
}

// Stores an empty map under the application's key instead of erasing the key.
void SettingsStore::removeAppOption(const std::string& bundleID) const {
    layers_.setGenerated(ConfigTarget::frontend(), "app_options/" + bundleID, ConfigValue::map());
}

// The lenient reader: when the file yields no configuration, callers get an empty map. Code that
// writes the file back goes through installationRecord(), which throws instead.
ConfigValue SettingsStore::installationInfo() const {
    return ConfigValue::loadIfReadable(installationFile(paths_)).value_or(ConfigValue::map());
}

std::optional<std::string> SettingsStore::syncDir() const {
    const ConfigValue info = installationInfo();
    const ConfigValue* syncDir = info["sync_dir"];
    return syncDir ? syncDir->stringValue() : std::nullopt;
}

// The strict reader behind setSyncDir(). An absent or empty file gives an empty map; one that
// exists but can't be read, parsed or taken as a map throws, so that its contents are not
// overwritten.
ConfigValue SettingsStore::installationRecord() const {
    const auto file = installationFile(paths_);
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return ConfigValue::map();
    const auto text = readFileIfPresent(file);
    if (!text) throw ConfigLayers::LayerError::unreadable(file, "无法读取文件");
    ConfigValue record;
    try {
        record = ConfigValue::parse(*text);
    } catch (const YAMLError& error) {
        throw ConfigLayers::LayerError::unreadable(file, error.description());
    }
    if (record.isNull()) return ConfigValue::map();  // an empty file
    if (!record.entries()) throw ConfigLayers::LayerError::unreadable(file, "内容不是映射（map）");
    // librime reads these two as text only: it gives itself a new id, or syncs
    // into its default folder, for a list or a map.
    for (const char* key : {"installation_id", "sync_dir"}) {
        // An absent or null value passes; only a value of another shape is refused.
        const ConfigValue* value = record[key];
        if (value && !value->isNull() && !value->stringValue())
            throw ConfigLayers::LayerError::unreadable(file, std::string(key) + " 不是文本");
    }
    return record;
}

void SettingsStore::setSyncDir(const std::optional<std::string>& syncDir) const {
    if (syncDir) refuseUnsafeText(ConfigValue(*syncDir), "sync_dir", "同步文件夹");
    // The record holds the engine's installation id: a file we can't read as a
    // map is reported rather than replaced by one that holds only "sync_dir".
    ConfigValue record = installationRecord();
    record.set(syncDir ? std::optional<ConfigValue>(*syncDir) : std::nullopt, "sync_dir");
    // The whole record is written back, not just "sync_dir", so the other keys read above are
    // carried along.
    writeFileAtomically(installationFile(paths_), record.yamlString());
}

} // namespace tovi
