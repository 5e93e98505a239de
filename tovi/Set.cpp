#include "tovi/Set.h"

#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/Workspace.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

namespace tovi {

void Set::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Set>();
    CLI::App* app = root.add_subcommand("set", "Change a catalog setting in the generated layer.");
    command->workspace.attach(*app);
    app->add_option("id", command->id)->required();
    app->add_option("value", command->value, "New value (YAML scalar/list), or `--reset`.")->check(utf8Refusal);
    app->add_flag("--reset", command->reset);
    app->add_flag("--deploy", command->deploy, "Deploy after writing.");
    commands.push_back({app, &command->workspace, [command] { command->run(); }});
}

void Set::run() const {
    const SettingCatalog& catalog = SettingCatalog::bundled();
    const SettingsStore store(workspace.paths(), catalog);
    const std::optional<SettingCatalog::Setting> setting = catalog.setting(id);
    if (!setting) throw ValidationError("unknown setting '" + id + "'");

    if (reset) {
        store.reset(*setting);
    } else {
        if (!value) throw ValidationError("missing value");
        store.set(ConfigValue::parse(*value), *setting);
    }
    std::cout << id << " → " << (reset ? "reset" : *value) << "\n" << std::flush;
    Workspace::reportSavedHandEdits();
    if (!deploy) return;

    const WorkspaceLock lock = WorkspaceOptions::lockWithoutWaiting(workspace.paths());
    const RimeTraits traits = workspace.traits(std::nullopt);
    const bool succeeded = Workspace::deploy(traits, workspace.paths()).succeeded;
    Workspace::reportSavedHandEdits();
    std::cout << "deploy: " << (succeeded ? "ok" : "FAILED") << "\n";
    if (!succeeded) throw FailureExit{};
}

} // namespace tovi
