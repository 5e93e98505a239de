#include "tovi/ImportSquirrel.h"

#include "RimeKit/RimeEngine.h"
#include "TOVICore/Maintenance/ImportSource.h"
#include "TOVICore/Maintenance/SquirrelImporter.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/Unicode.h"
#include "tovi/Workspace.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>

namespace tovi {

namespace fs = std::filesystem;
using Action = SquirrelImporter::Action;

namespace {

std::string padded(std::string word) {
    word.resize(std::max<size_t>(word.size(), 10), ' ');
    return word;
}

std::string planLine(const Action& action) {
    switch (action.kind) {
    case Action::Kind::copy:
        return padded("copy") + action.name;
    case Action::Kind::importCustom:
        return padded("layer") + action.name + " → tovi/imported/" + action.target->customName() + ".custom.yaml";
    case Action::Kind::importSnapshots:
        return padded("snapshots") + action.name + "/*/*.userdb.txt → sync/ (merged after deploy)";
    case Action::Kind::skip:
        return padded("skip") + action.name + " — " + action.reason;
    }
    return {};
}

// Adoption is all or nothing: a hand-written patch of the workspace that the
// import or the deploy it is made for would take in but can't stops the import
// before its first write, so that the refusal is all that happens. That holds
// with --no-deploy too: the settings app imports so and has the input method
// deploy right after, and any later deploy would refuse as well.
void checkAdoptable(const TOVIPaths& paths, const SquirrelImporter& importer, const SquirrelImporter::Plan& plan) {
    Workspace::checkAdoptable(paths);
    std::vector<ConfigTarget> targets;
    for (const Action& action : plan.actions)
        if (action.kind == Action::Kind::importCustom) targets.push_back(*action.target);
    // The imported list becomes the enabled one, whose schemas the deploy
    // mounts the vocabulary tables into (only plain names name a schema file).
    const std::vector<std::string> importedList = SettingsStore::existingSchemaList(importer.source);
    if (!importedList.empty()) targets.push_back(ConfigTarget::defaultConfig());
    for (const std::string& id : importedList)
        if (isPlainFileName(id) && SubscriptionManager::canMount(id)) targets.push_back(ConfigTarget::schema(id));
    ConfigLayers(paths).checkAdoptable(targets);
}

} // namespace

void ImportSquirrel::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<ImportSquirrel>();
    CLI::App* app = root.add_subcommand("import-squirrel",
                                        "Import an existing Rime directory (read-only) into the TOVI workspace.");
    command->workspace.attach(*app);
    app->add_option("--from", command->from,
                    "Source Rime directory (default: the RIME folder of another frontend on this machine, "
                    "Fcitx 5, IBus or Fcitx 4, that is not the workspace and holds RIME data).");
    app->add_flag("--dry-run", command->dryRun, "Only print the plan.");
    app->add_flag("--no-deploy", command->noDeploy, "Skip deploying after the import.");
    commands.push_back({app, &command->workspace, [command] { command->run(); },
                        [command] { return !command->dryRun; }});
}

fs::path ImportSquirrel::source(const TOVIPaths& paths) const {
    if (from) return fs::absolute(BaseDirectories::expandingTilde(*from));
    if (const auto first = ImportSource::first(paths)) return first->folder;
    throw ValidationError("这台电脑上没有找到可导入的 RIME 目录（Fcitx 5、IBus、Fcitx 4 的 RIME 目录里都没有配置），"
                          "请用 --from 指定一个目录。");
}

void ImportSquirrel::run() const {
    const TOVIPaths paths = workspace.paths();
    std::optional<WorkspaceLock> lock;
    if (!dryRun) lock = WorkspaceOptions::lockWithoutWaiting(paths);

    const SquirrelImporter importer(paths, source(paths));
    const SquirrelImporter::Plan plan = importer.plan();
    // A name can hold a line break or a terminal's control sequence: printed escaped.
    for (const Action& action : plan.actions) std::cout << escapingControlCharacters(planLine(action)) << "\n";
    if (dryRun) return;
    checkAdoptable(paths, importer, plan);

    // Ctrl-C or SIGTERM ends the import between two chunks of a copy, which is removed.
    const SquirrelImporter::Report report = importer.execute(plan);
    throwIfInterrupted();
    std::cout << "imported " << report.copied.size() << " entries, " << report.customLayers.size()
              << " custom layers, " << report.snapshots.size() << " snapshots\n"
              << std::flush;
    for (const std::string& warning : report.warnings)
        std::cerr << "warning: " << escapingControlCharacters(warning) << "\n";
    if (!report.colorSchemesCarriedOver.empty())
        std::cout << "carried over color schemes: " << escapingControlCharacters(joined(report.colorSchemesCarriedOver))
                  << "\n";
    if (const auto kept = SettingsStore::existingSchemaList(importer.source); !kept.empty())
        std::cout << "kept the imported schema list: " << escapingControlCharacters(joined(kept)) << "\n";
    if (noDeploy) return;

    const Workspace::DeployResult result = Workspace::deploy(workspace.traits(std::nullopt), paths);
    std::cout << "deploy: " << (result.succeeded ? "ok" : "FAILED") << " (" << joined(result.schemas) << ")\n"
              << std::flush;
    Workspace::reportFailure(result, paths);
    if (!result.succeeded) throw FailureExit{};

    if (report.snapshots.empty()) return Workspace::reloadFrontend(paths);
    if (report.snapshots.size() > snapshotLimit)
        throw ValidationError("词频快照超过单次导入上限 256 份，请分批导入。");

    std::vector<std::string> failed;
    for (const std::string& snapshot : report.snapshots)
        if (!RimeEngine::shared().restoreUserDictionary(paths.userDataDir / "sync" / snapshot))
            failed.push_back(snapshot);
    std::cout << "merged user dictionary snapshots: " << report.snapshots.size() - failed.size() << "/"
              << report.snapshots.size() << "\n"
              << std::flush;
    Workspace::reloadFrontend(paths);
    if (failed.empty()) return;

    const int failedCount = static_cast<int>(failed.size());
    SquirrelImporter::Report::appendWarning(SquirrelImporter::Report::mergeFailed(failedCount), paths);
    throw ValidationError("词频快照合并失败 " + std::to_string(failedCount) + " 份（" + escapingControlCharacters(joined(failed)) +
                          "），配置已导入。");
}

} // namespace tovi
