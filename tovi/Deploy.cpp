/*
 * Compiles the workspace, or tries the pending changes on a throwaway copy, and turns the outcome
 * into output and an exit status. Parsing fills a shared command object, which the registered
 * callback then runs. A real run holds the workspace lock, deploys, prints the result and throws
 * on failure; the reload requests to the frontend come last, so they follow only a successful real
 * deploy.
 */
#include "tovi/Deploy.h"

#include "TOVICore/Support/DistributedNotification.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/Workspace.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tovi {

namespace {

std::string secondsText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
    return buffer;
}

} // namespace

void Deploy::attach(CLI::App& root, CommandRegistrations& commands) {
    // The callbacks below capture this pointer, which keeps the fields the parser writes into
    // alive after attach returns.
    auto command = std::make_shared<Deploy>();
    CLI::App* app = root.add_subcommand("deploy", "Compile the workspace (like Squirrel's 重新部署).");
    command->workspace.attach(*app);
    app->add_flag("--dry-run", command->dryRun,
                  "Validate pending changes in a throwaway copy; the real workspace is untouched.");
    // The last entry is a function because the value of --dry-run is known only after parsing.
    commands.push_back({app, &command->workspace, [command] { command->run(); },
                        [command] { return !command->dryRun; }});
}

void Deploy::run() const {
    const TOVIPaths paths = workspace.paths();
    std::optional<WorkspaceLock> lock;
    // Held until run returns, so the reload at the end still happens under the lock. A dry run
    // leaves it empty.
    if (!dryRun) lock = WorkspaceOptions::lockWithoutWaiting(paths);

    const Workspace::DeployResult result =
        dryRun ? Workspace::dryRun(workspace) : Workspace::deploy(workspace.traits(std::nullopt), paths);
    // The throwaway copy's backups are gone with it; the real deploy will make them.
    if (!dryRun) Workspace::reportSavedHandEdits();

    std::cout << (dryRun ? "dry-run" : "deploy") << ": " << (result.succeeded ? "ok" : "FAILED") << " in "
              << secondsText(result.seconds) << "s\n";
    std::cout << "schemas: " << joined(result.schemas) << "\n" << std::flush;
    // With a full disk or a librime crash signal in the result, the list of schemas is left out.
    if (!result.failedSchemas.empty() && !result.diskFull && result.librimeCrashSignal == 0) {
        std::cerr << "schemas that failed to build: " << joined(result.failedSchemas) << "\n";
        std::cerr << "see librime logs in " << paths.logDir.string() << "\n";
    }
    Workspace::reportFailure(result, paths);
    // Thrown after all the output, and before anything asks a frontend to reload.
    if (!result.succeeded) throw FailureExit{};
    if (dryRun) return;
    // Only the default workspace is the one a running input method serves.
    if (!workspace.userDir && !std::getenv("TOVI_USER_DIR")) postDistributedNotification("app.brelt.tovi.reload");
    Workspace::reloadFrontend(paths);
}

} // namespace tovi
