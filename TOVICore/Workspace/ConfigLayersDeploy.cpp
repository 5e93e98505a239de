// The preparation that runs before every deploy, and the configuration
// migrations it runs first.
#include "TOVICore/Workspace/ConfigLayers.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Log.h"
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>

namespace tovi {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view algebraKeypath = "speller/algebra";

ConfigLayers::Entries::iterator firstWithKey(ConfigLayers::Entries& entries, std::string_view key) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const ConfigValue::Entry& entry) { return canonicallyEqual(entry.key, key); });
}

bool hasKey(const ConfigLayers::Entries& entries, std::string_view key) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const ConfigValue::Entry& entry) { return canonicallyEqual(entry.key, key); });
}

// librime keeps a built file while its sources carry the times it recorded,
// in whole seconds, so a change written within the second of the previous
// build reaches none of the files that take it in (every schema takes in the
// default configuration's menu and keys). The built files that list a changed
// configuration's patch among their sources.
std::set<std::string> builtFilesTakingIn(const fs::path& builtFolder, const std::set<std::string>& ids) {
    constexpr std::string_view patchSuffix = ".custom";
    std::set<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it(builtFolder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".yaml") continue;
        const auto built = ConfigValue::loadIfReadable(it->path());
        const ConfigValue* sources = built ? built->valueAt("__build_info/timestamps") : nullptr;
        if (!sources || !sources->entries()) continue;
        for (const ConfigValue::Entry& source : *sources->entries()) {
            if (!source.key.ends_with(patchSuffix)) continue;
            const std::string_view customName(source.key.data(), source.key.size() - patchSuffix.size());
            if (ids.contains(ConfigTarget::fromCustomName(customName).configID())) {
                files.insert(it->path().filename().string());
                break;
            }
        }
    }
    return files;
}

} // namespace

std::vector<ConfigTarget> ConfigLayers::deployTargets(const std::vector<ConfigTarget>& extraTargets) const {
    std::vector<ConfigTarget> targets = managedTargets();
    for (const ConfigTarget& target : extraTargets)
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
    std::stable_sort(targets.begin(), targets.end(), [](const ConfigTarget& a, const ConfigTarget& b) {
        return a.configID() < b.configID();
    });
    return targets;
}

std::vector<ConfigTarget> ConfigLayers::deployWrittenTargets(const std::vector<ConfigTarget>& extraTargets) const {
    std::vector<ConfigTarget> targets = deployTargets(extraTargets);
    for (const std::string& id : SubscriptionManager(paths).schemasTakingTheTables()) {
        const ConfigTarget schema = ConfigTarget::schema(id);
        if (std::find(targets.begin(), targets.end(), schema) == targets.end()) targets.push_back(schema);
    }
    return targets;
}

std::vector<std::string> ConfigLayers::prepareForDeploy(const std::vector<ConfigTarget>& extraTargets,
                                                        const std::optional<fs::path>& builtFolder) const {
    checkAdoptable(deployWrittenTargets(extraTargets));
    migrateStyleOverrides(&SettingCatalog::bundled);
    migrateSpellingVariants(&SettingCatalog::bundled);
    // The vocabulary mounts change generated layers, so they run before the
    // regeneration and before the list of changed configurations is taken.
    try {
        SubscriptionManager(paths).ensureTables();
    } catch (const std::exception& error) {
        Log("vocabulary").error(std::string("vocabulary tables: ") + error.what());
    }

    for (const ConfigTarget& target : deployTargets(extraTargets)) installShim(target);

    const std::set<std::string> ids = dirtyTargets();
    // The pending list is deleted only once the hand-over holds it: losing both
    // would leave changed configurations out of every later deploy.
    try {
        writeIDList(deployingURL(), ids);
        std::error_code ignored;
        fs::remove(dirtyURL(), ignored);
    } catch (const std::exception&) {
    }
    const fs::path built = builtFolder ? *builtFolder : paths.stagingDir();
    // Nothing changed, nothing to look for: the built files are read only then.
    std::set<std::string> stale = ids.empty() ? std::set<std::string>() : builtFilesTakingIn(built, ids);
    for (const std::string& id : ids)
        if (isPlainFileName(id)) stale.insert(id + ".yaml");
    for (const std::string& file : stale) {
        std::error_code ignored;
        fs::remove(built / file, ignored);
    }
    return {ids.begin(), ids.end()};
}

void ConfigLayers::markDeployed() const noexcept {
    std::error_code ignored;
    fs::remove(deployingURL(), ignored);
}

void ConfigLayers::migrateStyleOverrides(const CatalogSource& catalog) const noexcept {
    constexpr std::string_view stylePrefix = "style/tovi/";
    const ConfigTarget frontend = ConfigTarget::frontend();
    try {
        const Entries entries = generatedPatch(frontend);
        if (std::none_of(entries.begin(), entries.end(), [&](const ConfigValue::Entry& entry) {
                return entry.key.starts_with("style/") && !entry.key.starts_with(stylePrefix);
            }))
            return;
        std::vector<std::pair<std::string, std::string>> renames;  // old key, new key
        for (const SettingCatalog::Setting& setting : catalog().settings())
            if (setting.file == "frontend" && setting.keypath.starts_with(stylePrefix))
                renames.emplace_back("style/" + setting.keypath.substr(stylePrefix.size()), setting.keypath);
        if (std::none_of(renames.begin(), renames.end(), [&](const auto& rename) { return hasKey(entries, rename.first); }))
            return;
        updateGenerated(frontend, [&](Entries& entries) {
            for (const auto& [oldKey, newKey] : renames) {
                const auto old = firstWithKey(entries, oldKey);
                if (old == entries.end()) continue;
                ConfigValue value = std::move(old->value);
                entries.erase(old);
                if (!hasKey(entries, newKey)) entries.emplace_back(newKey, std::move(value));
            }
        });
    } catch (const std::exception&) {
        // An unreadable layer stays as it is; the next preparation tries again.
    }
}

void ConfigLayers::migrateSpellingVariants(const CatalogSource& catalog) const noexcept {
    for (const ConfigTarget& target : managedTargets()) {
        if (target.kind() != ConfigTarget::Kind::Schema) continue;
        try {
            Entries entries = generatedPatch(target);
            const auto algebra = firstWithKey(entries, algebraKeypath);
            if (algebra == entries.end() || !algebra->value.listValue()) continue;
            const ConfigValue::List& rules = *algebra->value.listValue();
            ConfigValue::List relocated = SettingsStore::relocatingMisplacedVariants(rules, algebraKeypath, catalog());
            if (relocated == rules) continue;
            updateGenerated(target, [&](Entries& entries) {
                const auto current = firstWithKey(entries, algebraKeypath);
                if (current != entries.end()) current->value = ConfigValue(std::move(relocated));
            });
        } catch (const std::exception&) {
            // Left for the next preparation.
        }
    }
}

} // namespace tovi
