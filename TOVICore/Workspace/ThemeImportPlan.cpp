/*
 * Decides how a theme enters the frontend's generated entries and then rewrites those entries in
 * place. The constructor classifies the theme as new, as a replacement or as built in, and apply()
 * acts on that result, so the entries passed to apply() should be in the state the constructor
 * saw. Values are replaced by removing the old entries and appending new ones at the end.
 */
#include "TOVICore/Workspace/ThemeImportPlan.h"

#include <algorithm>

namespace tovi {

namespace {

std::string schemeKey(const ThemePackage& package) { return "preset_color_schemes/" + package.id; }

void removeEntries(ConfigValue::Map& entries, const std::function<bool(const std::string&)>& matches) {
    std::erase_if(entries, [&](const ConfigValue::Entry& entry) { return matches(entry.key); });
}

} // namespace

std::optional<ThemeImportPlan::Target> ThemeImportPlan::Target::fromRawValue(std::string_view rawValue) {
    for (Target target : allCases())
        if (target.rawValue() == rawValue) return target;
    return std::nullopt;
}

const std::array<ThemeImportPlan::Target, 3>& ThemeImportPlan::Target::allCases() {
    static const std::array<Target, 3> cases{light, dark, both};
    return cases;
}

std::string ThemeImportPlan::Target::rawValue() const {
    switch (value_) {
        case light: return "light";
        case dark: return "dark";
        case both: return "both";
    }
    return {};
}

std::vector<std::string> ThemeImportPlan::Target::activationKeys() const {
    switch (value_) {
        case light: return {"style/color_scheme"};
        case dark: return {"style/color_scheme_dark"};
        case both: return {"style/color_scheme", "style/color_scheme_dark"};
    }
    return {};
}

// The generated layer is searched first. An earlier import may also show up in the frontend
// configuration, and would otherwise pass for a built-in scheme that apply() leaves alone.
ThemeImportPlan::ThemeImportPlan(ThemePackage package, const ConfigValue& frontend, const ConfigValue::Map& generatedPatch)
    : package(std::move(package)), isBuiltIn(false) {
    const std::string key = schemeKey(this->package);
    const auto stored = std::find_if(generatedPatch.begin(), generatedPatch.end(),
                                     [&](const ConfigValue::Entry& entry) { return entry.key == key; });
    if (stored == generatedPatch.end()) {
        isBuiltIn = frontend.valueAt(key) != nullptr;
        return;
    }
    const ConfigValue* name = stored->value.entries() ? stored->value["name"] : nullptr;
    const auto storedName = name ? name->stringValue() : std::nullopt;
    // A stored scheme without a text name still counts as replaced, and is shown by its id.
    replaces = storedName.value_or(this->package.id);
}

void ThemeImportPlan::apply(ConfigValue::Map& entries, bool activate, Target target, bool adoptLayout) const {
    if (adoptLayout && package.layout) {
        for (const auto& layoutKey : ThemePackage::layoutKeys()) {
            const auto value = package.layout->find(std::string(layoutKey.key));
            // A layout key the theme doesn't set keeps its current entry.
            if (value == package.layout->end()) continue;
            const std::string key = "style/tovi/" + std::string(layoutKey.key);
            removeEntries(entries, [&](const std::string& entryKey) { return entryKey == key; });
            entries.emplace_back(key, ConfigValue(value->second));
        }
    }
    if (!isBuiltIn) {
        const std::string key = schemeKey(package);
        // Entries below the scheme go as well, or old values would linger beside the new map. For
        // the id "ink", "preset_color_schemes/ink/name" is removed and "preset_color_schemes/ink2"
        // stays.
        removeEntries(entries, [&](const std::string& entryKey) {
            return entryKey == key || (entryKey.starts_with(key) && entryKey.size() > key.size() && entryKey[key.size()] == '/');
        });
        entries.emplace_back(key, package.schemeValue());
    }
    if (activate) {
        const auto keys = target.activationKeys();
        // Only the target's own keys are replaced: selecting for light leaves the dark selection
        // alone.
        removeEntries(entries, [&](const std::string& entryKey) {
            return std::find(keys.begin(), keys.end(), entryKey) != keys.end();
        });
        for (const auto& key : keys) entries.emplace_back(key, ConfigValue(package.id));
    }
}

} // namespace tovi
