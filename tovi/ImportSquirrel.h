#pragma once

#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovi {

// "tovi import-squirrel": prints the import plan of an existing RIME folder,
// imports it under the workspace lock, deploys, and merges the imported
// user-dictionary snapshots through librime.
struct ImportSquirrel {
    // Snapshots merged in one run at most.
    static constexpr size_t snapshotLimit = 256;

    WorkspaceOptions workspace;
    // Without one, the first RIME folder of this machine to import from (ImportSource::first).
    std::optional<std::string> from;
    bool dryRun = false;
    bool noDeploy = false;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;
    // The folder to import: "--from", else the first of this machine's; a
    // ValidationError when there is none.
    std::filesystem::path source(const TOVIPaths& paths) const;
};

} // namespace tovi
