#pragma once

#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

namespace tovi {

// "tovi doctor": a short read-only report on the installation and the
// workspace. Creates nothing, takes no lock, never initialises librime, and
// exits 0 whatever it finds.
struct Doctor {
    WorkspaceOptions workspace;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;
};

} // namespace tovi
