#include "tovi/Sync.h"

#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/WorkspaceLock.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <memory>

namespace tovi {

void Sync::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Sync>();
    CLI::App* app =
        root.add_subcommand("sync", "Sync user dictionaries with the sync directory (installation.yaml sync_dir).");
    command->workspace.attach(*app);
    commands.push_back({app, &command->workspace, [command] { command->run(); }});
}

void Sync::run() const {
    const WorkspaceLock lock = WorkspaceOptions::lockWithoutWaiting(workspace.paths());
    // librime replaces a record it can't read, and would sync into a folder of
    // its own choosing instead of the configured one.
    SettingsStore(workspace.paths(), SettingCatalog::bundled()).installationRecord();

    RimeEngine& engine = RimeEngine::shared();
    auto syncFailed = std::make_shared<bool>(false);
    engine.notificationHandler = [syncFailed](const RimeNotification& notification) {
        if (notification.is<RimeNotification::DeployFailed>()) *syncFailed = true;
    };
    engine.initialize(workspace.traits(std::nullopt));

    if (!engine.syncUserData()) throw ValidationError("sync could not start");
    engine.joinMaintenance();
    // The sync's notifications were posted from librime's maintenance thread;
    // serve the main queue briefly so they reach the handler before it is read.
    MainQueue::shared().pump(std::chrono::milliseconds(50));
    if (*syncFailed) throw ValidationError("sync failed; user dictionaries in use or unreadable (see the librime log)");

    std::cout << "synced with " << engine.userDataSyncDir() << "\n";
}

} // namespace tovi
