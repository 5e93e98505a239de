#pragma once

#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

namespace tovi {

// "tovi deploy": compiles the workspace under the workspace lock, or checks
// pending changes on a throwaway copy with --dry-run.
struct Deploy {
    WorkspaceOptions workspace;
    bool dryRun = false;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;
};

} // namespace tovi
