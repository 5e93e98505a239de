#pragma once

#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

namespace tovi {

// "tovi sync": has librime merge the user dictionaries with the sync folder
// named by installation.yaml, under the workspace lock.
struct Sync {
    WorkspaceOptions workspace;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;
};

} // namespace tovi
