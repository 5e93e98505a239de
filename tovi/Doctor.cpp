/*
 * Prints a report on the installation and the workspace, one finding per line, from the program
 * and librime versions down to an importable RIME folder. Each step asks its own source, such as
 * the frontend detection, the settings store, the configuration layers or the package manager, and
 * missing things are mostly worded as part of the line instead of ending the run. The paths
 * resolved at the start are shared by the steps that look into the workspace.
 */
#include "tovi/Doctor.h"

#include "RimeKit/RimeEngine.h"
#include "TOVICore/Maintenance/ImportSource.h"
#include "TOVICore/Packages/DictionaryRegistry.h"
#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "tovi/InputMethodStatus.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace tovi {

namespace {

std::string joinedBySpaces(const std::vector<std::string>& items) {
    std::string text;
    // The separator goes in front of an item once there is text, so "a" and "b" give "a b" with no
    // space at either end.
    for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
    return text;
}

} // namespace

void Doctor::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Doctor>();
    CLI::App* app = root.add_subcommand("doctor", "Check installation, directories and plugins.");
    command->workspace.attach(*app);
    commands.push_back({app, &command->workspace, [command] { command->run(); }});
}

// Each line goes out as soon as it is known, so a slow step holds back only
// the lines after it.
void Doctor::run() const {
    const TOVIPaths paths = workspace.paths();
    const RimeEngine& engine = RimeEngine::shared();

    std::cout << "tovi " << TOVICommand::version << " · librime " << engine.version() << std::endl;
    std::cout << "user dir: " << paths.userDataDir.string() << (itemExists(paths.userDataDir) ? "" : " (missing)")
              << std::endl;
    // The shared directory is optional, so its absence is reported here and the remaining lines
    // still follow.
    std::cout << "shared dir: " << (paths.sharedDataDir ? paths.sharedDataDir->string() : "NOT FOUND") << std::endl;
    const FrontendStatus frontend = FrontendStatus::detect();
    // Empty when there is no frontend or no particular reason, and the "chosen as" part is then
    // dropped.
    const std::string reason = inputMethodReasonText(frontend);
    std::cout << "input method: " << inputMethodStatusText(frontend) << (reason.empty() ? "" : "; chosen as " + reason)
              << std::endl;

    const std::vector<std::string> plugins = engine.availablePlugins();
    std::cout << "plugins: " << (plugins.empty() ? "none found" : joinedBySpaces(plugins)) << std::endl;

    const std::vector<std::string> schemas = SettingsStore(paths, SettingCatalog::bundled()).enabledSchemas();
    // An empty list is shown with the command that fills it in, not as a blank.
    std::cout << "deployed schemas: " << (schemas.empty() ? "none (run `tovi deploy`)" : joined(schemas)) << std::endl;

    std::vector<std::string> managed;
    for (const ConfigTarget& target : ConfigLayers(paths).managedTargets()) managed.push_back(target.configID());
    std::cout << "managed configs: " << joined(managed) << std::endl;

    std::vector<std::string> packages;
    for (const InstalledPackage& package : PackageManager(paths, DictionaryRegistry::bundled()).installedPackages())
        packages.push_back(package.id + "@" + package.version);
    std::cout << "packages: " << (packages.empty() ? "none" : joined(packages)) << std::endl;

    // The same lookup picks the source of `tovi import-squirrel` when --from is not given, so the
    // folder named here is the one that command would take. Without a match the line is left out.
    if (const auto source = ImportSource::first(paths))
        std::cout << source->program << " config: " << source->folder.string()
                  << " (importable with `tovi import-squirrel`)" << std::endl;
}

} // namespace tovi
