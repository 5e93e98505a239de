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
    // librime's own sync of the workspace, in this process: every user
    // dictionary merged with the snapshots of the sync folder and written out
    // as this installation's snapshot there; returns that folder. For user
    // dictionaries no running input method holds; the caller holds the
    // workspace lock or is the first writer of the folder.
    static std::string throughLibrime(const RimeTraits& traits, const TOVIPaths& paths);
};

} // namespace tovi
