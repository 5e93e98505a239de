/*
 * Answers what value a setting has now and writes a new one to the generated layer of its
 * configuration target. A read resolves the key path, then tries the generated layer, a map
 * written whole there, the built configuration, the preview for frontend style keys, and last the
 * catalogue default. A write is validated first, goes to the generated layer alone, and may then
 * change a second setting, because bracket keys can't both turn pages and select characters.
 * Settings that switch items of a list take a path of their own, which reads and rewrites the
 * whole list. A store made by readingEachFileOnce() keeps what it has read and shares it with its
 * copies.
 */
#include "TOVICore/Workspace/SettingsStore.h"

#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdlib>

namespace tovi {

namespace {

// Keys under this prefix have a counterpart directly under "style/" in the preview: value() looks
// up "style/tovi/x" as "style/x" when no layer or built file holds it.
constexpr std::string_view stylePrefix = "style/tovi/";

// An element without text, such as a map inside the list, matches no prefix.
bool startsWithAny(const ConfigValue& element, std::initializer_list<std::string_view> prefixes) {
    const auto text = element.stringValue();
    if (!text) return false;
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text->starts_with(prefix); });
}

bool isAbbreviation(const ConfigValue& element) { return startsWithAny(element, {"abbrev/"}); }

bool contains(const std::vector<ConfigValue>& values, const ConfigValue& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

template <typename Texts>
bool containsText(const Texts& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool isBracketKey(const ConfigValue& value) {
    const auto text = value.stringValue();
    return text && containsText(SettingsStore::bracketKeys, *text);
}

// Copies the value so that the result outlives the shared configuration the pointer leads into.
std::optional<ConfigValue> copyOf(const ConfigValue* value) {
    if (!value) return std::nullopt;
    return *value;
}

// Turns only the core's own Error into an empty list; an exception of another type passes on to
// the caller.
ConfigLayers::Entries entriesOrNone(const std::function<ConfigLayers::Entries()>& read) {
    try {
        return read();
    } catch (const Error&) {
        return {};
    }
}

} // namespace

SettingsStore::WriteError::WriteError(Kind kind, std::string settingID, std::string description)
    : Error(std::move(description)), kind_(kind), settingID_(std::move(settingID)) {}

SettingsStore::WriteError SettingsStore::WriteError::unknownTarget(std::string settingID) {
    // Built in a statement of its own, since the return moves settingID away and the order in
    // which arguments are evaluated is not fixed.
    std::string description = "no config target for setting " + settingID;
    return WriteError(Kind::UnknownTarget, std::move(settingID), std::move(description));
}

SettingsStore::WriteError SettingsStore::WriteError::outOfRange(std::string settingID) {
    std::string description = "value out of range for " + settingID;
    return WriteError(Kind::OutOfRange, std::move(settingID), std::move(description));
}

SettingsStore::WriteError SettingsStore::WriteError::unknownList(std::string settingID) {
    std::string description = "no deployed list for setting " + settingID + "; deploy first";
    return WriteError(Kind::UnknownList, std::move(settingID), std::move(description));
}

SettingsStore::WriteError SettingsStore::WriteError::unsafeText(std::string settingID, std::string_view title) {
    // A setting without a title is named by its id, so the quotes are not left empty.
    std::string description = "「" + std::string(title.empty() ? std::string_view(settingID) : title) +
                              "」不能含有控制字符（换行、制表符、方向控制符等），未保存";
    return WriteError(Kind::UnsafeText, std::move(settingID), std::move(description));
}

// What one batch of reads has found, keyed by file path; a null in files marks a file that could
// not be read. The const readers fill it without a lock, so stores sharing it must not read at the
// same time on several threads.
struct SettingsStore::Reads {
    std::map<std::filesystem::path, std::shared_ptr<const ConfigValue>> files;
    std::map<std::filesystem::path, ConfigLayers::Entries> generated;
    std::optional<ConfigValue> preview;
};

// Members are initialised in the order the class declares them, so paths_ has to stand before
// layers_ there: it copies the argument that layers_ then moves from.
SettingsStore::SettingsStore(TOVIPaths paths, SettingCatalog catalog)
    : paths_(paths), layers_(std::move(paths)), catalog_(std::move(catalog)) {}

// The copy gets a fresh cache while this store keeps the one it has, if any. set() and reset()
// don't renew cached values, so a copy suits one round of reads; take a new one to see what was
// written since.
SettingsStore SettingsStore::readingEachFileOnce() const {
    SettingsStore store = *this;
    store.reads_ = std::make_shared<Reads>();
    return store;
}

std::shared_ptr<const ConfigValue> SettingsStore::loaded(const std::filesystem::path& file) const {
    const auto read = [&]() -> std::shared_ptr<const ConfigValue> {
        auto value = ConfigValue::loadIfReadable(file);
        return value ? std::make_shared<const ConfigValue>(std::move(*value)) : nullptr;
    };
    if (!reads_) return read();
    const auto known = reads_->files.find(file);
    if (known != reads_->files.end()) return known->second;
    // A null result is stored as well, so an unreadable file is tried once and not at each lookup.
    return reads_->files.emplace(file, read()).first->second;
}

ConfigLayers::Entries SettingsStore::generatedEntries(const ConfigTarget& target) const {
    const auto read = [&] { return entriesOrNone([&] { return layers_.generatedPatch(target); }); };
    if (!reads_) return read();
    // Stands outside entriesOrNone, so a target whose name can't be a file name throws from here;
    // generatedValue() and generatedMember() catch that and find nothing.
    const std::filesystem::path file = layers_.generatedURL(target);
    const auto known = reads_->generated.find(file);
    if (known != reads_->generated.end()) return known->second;
    return reads_->generated.emplace(file, read()).first->second;
}

std::optional<ConfigValue> SettingsStore::generatedValue(const ConfigTarget& target, std::string_view keypath) const {
    try {
        return ConfigLayers::lastValue(generatedEntries(target), keypath);
    } catch (const std::exception&) {
        return std::nullopt;  // as for an unreadable layer: a name that can't be a file name
    }
}

// Looks for the key path inside entries that hold a map. With an entry "a/b" holding {c: 1}, the
// path "a/b/c" starts with the key, has the slash at index 3, and its rest "c" gives 1. The path
// "a/bc" fails the slash test, so a key that is merely a prefix of the name doesn't count.
std::optional<ConfigValue> SettingsStore::generatedMember(const ConfigTarget& target, std::string_view keypath) const {
    try {
        const ConfigLayers::Entries entries = generatedEntries(target);
        // Goes backwards so that a later entry wins; if its map lacks the member, the search goes
        // on to earlier entries.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (!entry->value.entries() || keypath.size() <= entry->key.size() || !keypath.starts_with(entry->key) ||
                keypath[entry->key.size()] != '/')
                continue;
            if (const ConfigValue* member = entry->value.valueAt(keypath.substr(entry->key.size() + 1))) return *member;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::shared_ptr<const ConfigValue> SettingsStore::builtConfiguration(const ConfigTarget& target) const {
    return loaded(paths_.builtConfig(target.configID()));
}

// Gives a copy of its own, which the caller may change, as previewFrontend() does;
// builtConfiguration() shares the loaded value instead.
std::optional<ConfigValue> SettingsStore::built(const ConfigTarget& target) const {
    const auto configuration = builtConfiguration(target);
    if (!configuration) return std::nullopt;
    return *configuration;
}

std::vector<std::string> SettingsStore::enabledSchemas() const {
    std::vector<std::string> ids;
    const auto configuration = builtConfiguration(ConfigTarget::defaultConfig());
    const ConfigValue* schemaList = configuration ? configuration->valueAt("schema_list") : nullptr;
    // No built default, no schema_list, or one that isn't a list all mean that no schema is known
    // to be enabled.
    if (!schemaList || !schemaList->listValue()) return ids;
    // Keeps the list's order, on which primarySchema() relies when it takes the first. Elements
    // without a text under "schema" are left out.
    for (const ConfigValue& element : *schemaList->listValue()) {
        const ConfigValue* schema = element["schema"];
        if (auto id = schema ? schema->stringValue() : std::nullopt) ids.push_back(std::move(*id));
    }
    return ids;
}

std::optional<std::string> SettingsStore::primarySchema() const {
    auto schemas = enabledSchemas();
    if (schemas.empty()) return std::nullopt;
    return std::move(schemas.front());
}

// Lays patch entries over a whole frontend configuration in memory; nothing is written. Over a
// built configuration only the generated entries are laid. The entries are applied in order, so a
// later one overrides an earlier one on the same path.
ConfigValue SettingsStore::previewFrontend() const {
    if (reads_ && reads_->preview) return *reads_->preview;
    const ConfigTarget frontend = ConfigTarget::frontend();
    auto base = built(frontend);
    ConfigLayers::Entries entries;
    if (base) {
        entries = generatedEntries(frontend);
    } else {
        // Not deployed yet: the shipped configuration with every layer laid over it.
        if (const auto shipped = paths_.sharedDataDir ? loaded(*paths_.sharedDataDir / "tovi.yaml") : nullptr)
            base = *shipped;
        if (!base) base = ConfigValue::map();
        entries = entriesOrNone([&] { return layers_.composedPatch(frontend); });
    }
    for (const ConfigValue::Entry& entry : entries) {
        std::string_view keypath = entry.key;
        if (keypath.ends_with("/+")) continue;  // list appends never show in the preview
        // The suffix is an instruction to the patch and no part of the path: "a/b/=" sets "a/b".
        if (keypath.ends_with("/=")) keypath.remove_suffix(2);
        base->set(entry.value, keypath);
    }
    // Has to come before the return, which moves the value out of base.
    if (reads_) reads_->preview = *base;
    return std::move(*base);
}

std::optional<ConfigTarget> SettingsStore::target(const Setting& setting, const SchemaID& schemaID) const {
    // Only schema settings need the primary schema, which costs a read of the built default.
    const bool needsPrimary = !schemaID && setting.file == "schema";
    auto target = setting.target(needsPrimary ? primarySchema() : schemaID);
    if (!target) return std::nullopt;
    try {
        layers_.generatedURL(*target);  // the check every layer file name passes
    } catch (const ConfigLayers::LayerError& error) {
        // A schema id that can't name a layer file counts as having no target: value() then gives
        // the default, reset() does nothing and set() refuses. Other layer errors go on to the
        // caller.
        if (error.kind() == ConfigLayers::LayerError::Kind::InvalidName) return std::nullopt;
        throw;
    }
    return target;
}

std::optional<std::string> SettingsStore::resolve(std::string_view keypath, const ConfigTarget& target) const {
    // Two levels of absence: the outer one means not looked up yet, the inner null means looked up
    // and not there. The built file is thus fetched at most once, and only if a list has to be
    // searched. The variable must outlive the call, as the callback returns pointers into it.
    std::optional<std::shared_ptr<const ConfigValue>> configuration;
    return ConfigLayers::resolveNamedElements(keypath, [&](const std::string& listPath) -> const ConfigValue* {
        if (!configuration) configuration = builtConfiguration(target);
        return *configuration ? (*configuration)->valueAt(listPath) : nullptr;
    });
}

// A generated value replaces the built list as a whole; the two are never merged. If the generated
// value is there but isn't a list, the result is empty and the built list is not consulted.
std::vector<ConfigValue> SettingsStore::list(const ConfigTarget& target, std::string_view keypath) const {
    auto current = generatedValue(target, keypath);
    if (!current) {
        const auto configuration = builtConfiguration(target);
        current = copyOf(configuration ? configuration->valueAt(keypath) : nullptr);
    }
    if (!current || !current->listValue()) return {};
    return *current->listValue();
}

std::vector<std::string> SettingsStore::algebra(const ConfigTarget& target) const {
    std::vector<std::string> rules;
    for (const ConfigValue& element : list(target, "speller/algebra"))
        if (auto text = element.stringValue()) rules.push_back(std::move(*text));
    return rules;
}

std::optional<ConfigValue> SettingsStore::value(const Setting& setting, const SchemaID& schemaID) const {
    const auto target = this->target(setting, schemaID);
    if (!target) return setting.defaultValue;

    if (const auto items = setting.listItems()) {
        // A toggle is on only when the list holds every item, in whatever order: with items a and
        // b, a list holding just b reads as off. A list that can't be found also reads as off, not
        // as the catalogue default.
        const auto current = list(*target, setting.keypath);
        return ConfigValue(std::all_of(items->begin(), items->end(),
                                       [&](const ConfigValue& item) { return contains(current, item); }));
    }

    const auto keypath = resolve(setting.keypath, *target);
    if (!keypath) return setting.defaultValue;
    if (auto generated = generatedValue(*target, *keypath)) return generated;
    // A map written whole, as the user's own colour scheme is, holds its members.
    if (auto member = generatedMember(*target, *keypath)) return member;
    if (const auto configuration = builtConfiguration(*target))
        if (const ConfigValue* builtValue = configuration->valueAt(*keypath)) return *builtValue;
    if (keypath->starts_with(stylePrefix)) {
        // Reached only when neither the generated layer nor the built file has the key.
        const ConfigValue preview = previewFrontend();
        if (const ConfigValue* previewed = preview.valueAt("style/" + keypath->substr(stylePrefix.size())))
            return *previewed;
    }
    return setting.defaultValue;
}

// Tells whether the generated layer has a value at the key path, not whether that value differs
// from the default. A list toggle counts as customised as soon as its list was written, even by
// another toggle on the same key path.
bool SettingsStore::isCustomized(const Setting& setting, const SchemaID& schemaID) const {
    const auto target = this->target(setting, schemaID);
    if (!target) return false;
    const auto keypath = resolve(setting.keypath, *target);
    return keypath && generatedValue(*target, *keypath).has_value();
}

namespace {

// Searches lists and maps to any depth, including the keys of maps. Values of the remaining kinds
// carry no text and pass.
bool holdsUnsafeText(const ConfigValue& value) {
    switch (value.kind()) {
    case ConfigValue::Kind::String: return containsUnsafeControl(*value.stringValue());
    case ConfigValue::Kind::List:
        return std::ranges::any_of(*value.listValue(), holdsUnsafeText);
    case ConfigValue::Kind::Map:
        return std::ranges::any_of(*value.entries(), [](const ConfigValue::Entry& entry) {
            return containsUnsafeControl(entry.key) || holdsUnsafeText(entry.value);
        });
    default: return false;
    }
}

} // namespace

namespace {

bool isNumber(const ConfigValue& value) {
    return value.kind() == ConfigValue::Kind::Int || value.kind() == ConfigValue::Kind::Double;
}

// Null is no scalar here, so a text setting refuses it.
bool isScalar(const ConfigValue& value) {
    return value.kind() != ConfigValue::Kind::List && value.kind() != ConfigValue::Kind::Map && !value.isNull();
}

// A bound as people write it: 1, 0.05, 1600.
std::string numberText(double number) {
    // to_chars writes the shortest text that reads back as the same number, whatever the locale.
    // For a double that takes at most 24 characters, so the buffer can't run out.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    return std::string(text, end);
}

// True for an empty list too, so callers have to deal with a setting without choices first.
bool holdsTextChoices(const std::vector<SettingCatalog::Option>& options) {
    return std::ranges::all_of(options, [](const auto& option) { return option.value.kind() == ConfigValue::Kind::String; });
}

// What the setting takes, as its refusal says it.
std::string acceptedValues(const SettingCatalog::Setting& setting) {
    using Kind = SettingCatalog::Kind;
    // Has to agree with isAccepted() and acceptedChoice(): a kind that takes other values there
    // needs other words here. An Int with bounds 1 and 10 gives "1 到 10 之间的整数"; with one bound
    // missing, only the other is named.
    switch (setting.type) {
    case Kind::Bool: return "true 或 false";
    case Kind::Int:
    case Kind::Double: {
        const std::string noun = setting.type == Kind::Int ? "整数" : "数";
        if (setting.min && setting.max)
            return numberText(*setting.min) + " 到 " + numberText(*setting.max) + " 之间的" + noun;
        if (setting.min) return "不小于 " + numberText(*setting.min) + " 的" + noun;
        if (setting.max) return "不大于 " + numberText(*setting.max) + " 的" + noun;
        return noun;
    }
    case Kind::Enum:
        if (setting.options && !setting.options->empty()) {
            std::string choices;
            for (const SettingCatalog::Option& option : *setting.options)
                choices += (choices.empty() ? "" : "、") + option.id();
            if (holdsTextChoices(*setting.options)) return "一行文本，如 " + choices;
            return "以下取值之一：" + choices;
        }
        return "一个值（不是列表或映射）";
    case Kind::StringList:
    case Kind::HotkeyList:
    case Kind::SwitchList: return "由文本组成的列表，如 [a, b]";
    default: return "一行文本";
    }
}

// An enumeration whose choices are numbers or booleans takes those choices
// only (librime reads them as codes); one whose choices are texts takes any
// one line of text, such as a conversion file of the user's own.
bool acceptedChoice(const ConfigValue& value, const std::vector<SettingCatalog::Option>& options) {
    if (options.empty()) return isScalar(value);
    if (holdsTextChoices(options)) return value.kind() == ConfigValue::Kind::String;
    return std::ranges::any_of(options, [&](const auto& option) { return option.value == value; });
}

// Whether the value is of the setting's kind.
bool isAccepted(const ConfigValue& value, const SettingCatalog::Setting& setting) {
    using Kind = SettingCatalog::Kind;
    if (isNumber(value)) {
        const double number = *value.doubleValue();
        // Needed for settings without bounds. Infinity equals its own truncation, so the
        // whole-number test below would let it through.
        if ((setting.type == Kind::Int || setting.type == Kind::Double) && !std::isfinite(number)) return false;
        // 4.5 is truncated to 4 and refused, while 4.0 passes and validate() turns it into an
        // integer.
        if (setting.type == Kind::Int && std::trunc(number) != number) return false;
    }
    switch (setting.type) {
    case Kind::Bool: return value.kind() == ConfigValue::Kind::Bool;
    case Kind::Int:
    case Kind::Double: return isNumber(value);
    case Kind::Enum: return acceptedChoice(value, setting.options.value_or(std::vector<SettingCatalog::Option>{}));
    case Kind::String:
    case Kind::Color:
    case Kind::Font:
    // Numbers and booleans pass as well as text, and are handed on as they are.
    case Kind::Hotkey: return isScalar(value);
    case Kind::StringList:
    case Kind::HotkeyList:
    case Kind::SwitchList:
        // An empty list is accepted; a list or a null inside the list is not.
        return value.listValue() && std::ranges::all_of(*value.listValue(), isScalar);
    case Kind::GramModel:  // set() hands it on and refuses what isn't text
    case Kind::Custom: return true;
    }
    return true;
}

} // namespace

SettingsStore::WriteError SettingsStore::WriteError::notAccepted(const Setting& setting) {
    const std::string named =
        setting.title.empty() ? "「" + setting.id + "」" : "「" + setting.title + "」（" + setting.id + "）";
    // Each branch of acceptedValues() returns some text, so front() has a byte to look at. In
    // UTF-8 the bytes of a Chinese character are 0x80 or above, which the cast to unsigned makes
    // testable where char is signed.
    const std::string takes = acceptedValues(setting);
    // A space sets Latin letters and digits off the Chinese before them.
    const std::string gap = static_cast<unsigned char>(takes.front()) < 0x80 ? " " : "";
    return WriteError(Kind::NotAccepted, setting.id, named + "只接受" + gap + takes + "，未保存");
}

// Checks the text first, then the bounds, then the kind, and returns the value to be written,
// which may differ from the one given. For an Int from 1 to 10, 11 is out of range, 4.5 lies
// within the bounds but is not accepted, and 4.0 comes back as the integer 4. The text "5" skips
// the bounds and is refused for its kind.
ConfigValue SettingsStore::validate(const ConfigValue& value, const Setting& setting) {
    refuseUnsafeText(value, setting.id, setting.title);
    // Written so that NaN, which lies within no bounds, is refused too.
    if (const auto number = isNumber(value) ? value.doubleValue() : std::nullopt;
        number && ((setting.min && !(*number >= *setting.min)) || (setting.max && !(*number <= *setting.max))))
        throw WriteError::outOfRange(setting.id);
    if (!isAccepted(value, setting)) throw WriteError::notAccepted(setting);
    // librime reads an integer setting only from an integer's text: 4.0 is
    // written as 4. Past 2^53 a double no longer tells whole numbers apart.
    if (setting.type == SettingCatalog::Kind::Int && value.kind() == ConfigValue::Kind::Double &&
        std::fabs(*value.doubleValue()) < 9007199254740992.0)
        return ConfigValue(static_cast<long long>(*value.doubleValue()));
    return value;
}

void SettingsStore::refuseUnsafeText(const ConfigValue& value, std::string id, std::string_view title) {
    if (holdsUnsafeText(value)) throw WriteError::unsafeText(std::move(id), title);
}

// Tells whether set() would find a place to write to. The value serves only to recognise a list
// toggle; whether its kind and bounds fit is left to validate().
bool SettingsStore::canWrite(const ConfigValue& value, const Setting& setting, const SchemaID& schemaID) const {
    const auto target = this->target(setting, schemaID);
    if (!target) return false;
    if (setting.id == languageModelSettingID) return true;
    // The same condition under which writeListToggle() knows the current list; without it that
    // method throws UnknownList.
    if (setting.listItems() && value.kind() == ConfigValue::Kind::Bool)
        return built(*target).has_value() || generatedValue(*target, setting.keypath).has_value();
    return resolve(setting.keypath, *target).has_value();
}

void SettingsStore::set(const ConfigValue& given, const Setting& setting, const SchemaID& schemaID) const {
    // Comes before anything is written, so a refused value leaves the layers as they were.
    const ConfigValue value = validate(given, setting);
    if (setting.id == languageModelSettingID) {
        // isAccepted() lets a value of whatever kind through for a language model, so the text is
        // checked here before it is taken out.
        if (value.kind() != ConfigValue::Kind::String) throw WriteError::outOfRange(setting.id);
        setLanguageModel(*value.stringValue(), schemaID);
        return;
    }

    const auto target = this->target(setting, schemaID);
    if (!target) throw WriteError::unknownTarget(setting.id);

    const auto items = setting.listItems();
    if (items && value.kind() == ConfigValue::Kind::Bool) {
        writeListToggle(setting, *items, *target, *value.boolValue());
    } else {
        const auto keypath = resolve(setting.keypath, *target);
        if (!keypath) throw WriteError::unknownTarget(setting.id);
        layers_.setGenerated(*target, *keypath, value);
    }
    // Runs after the write, so that a failed write doesn't also change the setting that would have
    // yielded. It may call set() for another setting.
    yieldBracketKeys(setting, value, schemaID);
}

// Switches the toggle's items in or out and stores the whole resulting list, since the generated
// entry replaces the built list. Elements that belong to no toggle are carried over.
void SettingsStore::writeListToggle(const Setting& setting, const std::vector<ConfigValue>& items,
                                    const ConfigTarget& target, bool on) const {
    // Serves as the starting list when the generated layer has none yet; the generated entry goes
    // first if there is one.
    const std::optional<ConfigValue> configuration = built(target);
    // The current list is read inside the layer's update, so that a concurrent
    // writer's change to the same list is kept.
    layers_.updateGenerated(target, [&](ConfigLayers::Entries& entries) {
        const auto hasKey = [&](const ConfigValue::Entry& entry) { return canonicallyEqual(entry.key, setting.keypath); };
        const auto generated = std::find_if(entries.begin(), entries.end(), hasKey);
        // With neither a generated entry nor a built configuration the current
        // list is unknown: the toggle's items alone would replace the whole list
        // (every spelling rule of a schema) at the next deploy.
        if (generated == entries.end() && !configuration) throw WriteError::unknownList(setting.id);
        // Read from the last entry with the key, as every read does; written to the first.
        const ConfigValue* stored = generated != entries.end()
                                        ? &std::find_if(entries.rbegin(), entries.rend(), hasKey)->value
                                        : configuration->valueAt(setting.keypath);
        std::vector<ConfigValue> current = stored && stored->listValue() ? *stored->listValue() : ConfigValue::List();
        // Done when switching on as well, so that items already present, or only some of them,
        // don't end up in the list twice.
        std::erase_if(current, [&](const ConfigValue& element) { return contains(items, element); });
        if (on) {
            // Computed after the removal, because the position counts in the shortened list.
            const auto position = current.begin() + static_cast<std::ptrdiff_t>(insertionPoint(items, current));
            current.insert(position, items.begin(), items.end());
        }
        ConfigValue list(relocatingMisplacedVariants(current, setting.keypath, catalog_));
        if (generated != entries.end()) generated->value = std::move(list);
        else entries.emplace_back(setting.keypath, std::move(list));
    });
}

void SettingsStore::reset(const Setting& setting, const SchemaID& schemaID) const {
    if (setting.id == languageModelSettingID) {
        resetLanguageModel(schemaID);
        return;
    }

    const auto target = this->target(setting, schemaID);
    if (!target) return;
    const auto keypath = resolve(setting.keypath, *target);
    if (!keypath) return;
    // Passing no value takes the entry out. For a list toggle the entry is the whole list, so what
    // other toggles wrote to the same list goes with it.
    layers_.setGenerated(*target, *keypath, std::nullopt);

    if (!containsText(selectCharacterKeys, setting.id)) return;
    // A lower layer may bring a bracket key back into force once the generated entry is gone.
    // value() can't tell, because the built file may still hold the earlier value until the next
    // deploy; hence the layers are read directly.
    if (const auto below = valueBelowGenerated(setting, *target, *keypath))
        yieldBracketKeys(setting, *below, schemaID);
}

// Finds what holds once the generated entry is gone, from the defaults and imported layers, else
// from the catalogue. An entry with the key itself is preferred, the last one first; failing that,
// the path is followed into an entry that holds a map.
std::optional<ConfigValue> SettingsStore::valueBelowGenerated(const Setting& setting, const ConfigTarget& target,
                                                              const std::string& keypath) const {
    const auto composed = ConfigLayers::compose({ConfigLayers::patchEntries(layers_.defaultsURL(target)),
                                                 ConfigLayers::patchEntries(layers_.importedURL(target))});
    for (auto entry = composed.rbegin(); entry != composed.rend(); ++entry)
        if (canonicallyEqual(entry->key, keypath)) return entry->value;
    if (const ConfigValue* nested = ConfigValue::map(composed).valueAt(keypath)) return *nested;
    return setting.defaultValue;
}

// Keeps the brackets from doing two jobs, and the setting just written wins. Turning on paging
// clears the select-character settings that use a bracket; choosing a bracket for one of those
// turns paging off. The nested set() comes back here with false for paging, which meets neither
// test, so the two don't chase each other.
void SettingsStore::yieldBracketKeys(const Setting& setting, const ConfigValue& value,
                                     const SchemaID& schemaID) const {
    if (setting.id == pagingBracketSettingID && value.boolValue() == true) {
        for (std::string_view id : selectCharacterKeys) {
            const auto selectCharacter = catalog_.setting(id);
            if (!selectCharacter) continue;
            // Asks for the value in force, so a bracket that comes from the built file or the
            // catalogue default is overridden too.
            const auto current = this->value(*selectCharacter, schemaID);
            if (current && isBracketKey(*current)) set(ConfigValue(""), *selectCharacter, schemaID);
        }
    } else if (containsText(selectCharacterKeys, setting.id) && isBracketKey(value)) {
        const auto paging = catalog_.setting(pagingBracketSettingID);
        if (paging && this->value(*paging, schemaID) == ConfigValue(true)) set(ConfigValue(false), *paging, schemaID);
    }
}

// librime applies spelling rules in order, and xform and xlit rewrite the spelling, so a variant
// placed behind them would miss the form it expects. Other items go before the first abbrev, xform
// or xlit rule: for erase, derive, abbrev, xform that is 2. Abbreviations go before the first
// abbreviation. Without such a rule the result is the list's size, which is still valid for an
// insert.
size_t SettingsStore::insertionPoint(const std::vector<ConfigValue>& items, const std::vector<ConfigValue>& list) {
    const bool abbreviations = std::any_of(items.begin(), items.end(), isAbbreviation);
    const auto anchor = std::find_if(list.begin(), list.end(), [&](const ConfigValue& element) {
        return abbreviations ? isAbbreviation(element) : startsWithAny(element, {"abbrev/", "xform/", "xlit/"});
    });
    return static_cast<size_t>(anchor - list.begin());
}

// Moves the catalogue's variant rules that stand behind the first xform or xlit rule to a place
// before it. With derive/c known as a variant, [erase/a, xform/b, derive/c] becomes [erase/a,
// derive/c, xform/b]. Rules the catalogue doesn't know keep their order among themselves.
std::vector<ConfigValue> SettingsStore::relocatingMisplacedVariants(const std::vector<ConfigValue>& list,
                                                                    std::string_view keypath,
                                                                    const SettingCatalog& catalog) {
    std::vector<ConfigValue> variants;
    // Gathers the items of all toggles on this list, not just the one being switched, so each
    // write also puts the others' variants in place. Toggles with an abbreviation among their
    // items are left out, as those may stand after the rewriting rules.
    for (const Setting& setting : catalog.settings()) {
        if (!canonicallyEqual(setting.keypath, keypath)) continue;
        const auto items = setting.listItems();
        if (!items || std::any_of(items->begin(), items->end(), isAbbreviation)) continue;
        variants.insert(variants.end(), items->begin(), items->end());
    }

    const auto boundary = std::find_if(list.begin(), list.end(),
                                       [](const ConfigValue& element) { return startsWithAny(element, {"xform/", "xlit/"}); });
    std::vector<ConfigValue> misplaced;
    std::vector<ConfigValue> remainder(list.begin(), boundary);
    for (auto element = boundary; element != list.end(); ++element)
        (contains(variants, *element) ? misplaced : remainder).push_back(*element);
    if (misplaced.empty()) return list;

    // Counted in the remainder, from which the misplaced rules are already gone; they go in as one
    // block and keep their order.
    const auto position = remainder.begin() + static_cast<std::ptrdiff_t>(insertionPoint(misplaced, remainder));
    remainder.insert(position, misplaced.begin(), misplaced.end());
    return remainder;
}

} // namespace tovi
