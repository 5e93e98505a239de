#include "tovi/Set.h"

#include "RimeKit/RimeEngine.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Support/TemporaryDirectory.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/Get.h"
#include "tovi/Workspace.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

namespace tovi {

namespace {

// A list toggle rewrites its whole list, starting from the generated one or
// the built one. Before the first deploy there is neither: librime compiles
// the configuration as the next deploy will (the shipped file, its includes
// and the pending patch) into a throwaway folder, and that list becomes the
// generated one the toggle starts from.
void startListBeforeFirstDeploy(const WorkspaceOptions& workspace, const SettingsStore& store,
                                const SettingCatalog::Setting& setting) {
    const auto target = setting.target(store.primarySchema());
    if (!target || store.built(*target) || store.layers().generatedValue(*target, setting.keypath)) return;

    store.layers().installShim(*target);
    std::optional<ConfigValue> configuration;
    {
        const TemporaryDirectory staging("tovi-set-");
        RimeEngine& engine = RimeEngine::shared();
        engine.initialize(workspace.traits(staging.path()));
        const std::string file = target->configID() + ".yaml";
        if (engine.deployConfigFile(file, "config_version")) configuration = ConfigValue::loadIfReadable(staging.path() / file);
        engine.finalize();
    }
    throwIfInterrupted();
    const ConfigValue* list = configuration ? configuration->valueAt(setting.keypath) : nullptr;
    if (!list || !list->listValue()) return;
    // Another toggle may have started the list meanwhile, and toggled it since:
    // the list is started only where there is none yet, under the layer lock
    // that every toggle's read-modify-write holds.
    store.layers().updateGenerated(*target, [&](ConfigLayers::Entries& entries) {
        if (!ConfigLayers::lastValue(entries, setting.keypath)) entries.emplace_back(setting.keypath, *list);
    });
}

} // namespace

void Set::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Set>();
    CLI::App* app = root.add_subcommand("set", "Change a catalog setting in the generated layer.");
    command->workspace.attach(*app);
    app->add_option("id", command->id)->required();
    app->add_option("value", command->value, "New value (YAML scalar/list), or `--reset`.")->check(utf8Refusal);
    app->add_flag("--reset", command->reset);
    app->add_flag("--deploy", command->deploy, "Deploy after writing.");
    commands.push_back({app, &command->workspace, [command] { command->run(); }, writesOnEveryRun});
}

void Set::run() const {
    const SettingCatalog& catalog = SettingCatalog::bundled();
    const SettingsStore store(workspace.paths(), catalog);
    const std::optional<SettingCatalog::Setting> setting = catalog.setting(id);
    if (!setting) throw ValidationError("unknown setting '" + id + "'");
    // The write and its deploy take a folder over together or not at all.
    if (deploy) Workspace::checkAdoptable(workspace.paths());

    std::string shown = "reset";
    if (reset) {
        store.reset(*setting);
    } else {
        if (!value) throw ValidationError("missing value");
        // libyaml refuses most control characters in its own words; the store
        // has one message for all of them. Line breaks fold into spaces.
        if (containsUnsafeControl(*value, true) || value->find('\t') != std::string::npos)
            throw SettingsStore::WriteError::unsafeText(setting->id, setting->title);
        const ConfigValue stored = SettingsStore::validate(ConfigValue::parse(*value), *setting);
        throwIfInterrupted();
        // A list started for the toggle is toggled at once: stopped in between,
        // the setting would read as changed by the user with its old value.
        if (setting->listItems() && stored.kind() == ConfigValue::Kind::Bool)
            startListBeforeFirstDeploy(workspace, store, *setting);
        store.set(stored, *setting);
        shown = Get::describe(stored);
    }
    std::cout << id << " → " << shown << "\n" << std::flush;
    Workspace::reportSavedHandEdits();
    if (!deploy) return;
    throwIfInterrupted();

    const WorkspaceLock lock = WorkspaceOptions::lockWithoutWaiting(workspace.paths());
    const RimeTraits traits = workspace.traits(std::nullopt);
    const Workspace::DeployResult result = Workspace::deploy(traits, workspace.paths());
    Workspace::reportSavedHandEdits();
    std::cout << "deploy: " << (result.succeeded ? "ok" : "FAILED") << "\n" << std::flush;
    Workspace::reportFailure(result, workspace.paths());
    if (!result.succeeded) throw FailureExit{};
    Workspace::reloadFrontend(workspace.paths());
}

} // namespace tovi
