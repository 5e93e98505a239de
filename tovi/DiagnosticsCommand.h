#pragma once

#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <string>

namespace tovi {

// "tovi diagnostics --output <zip>": writes the workspace's privacy-filtered
// diagnostics archive for a problem report.
struct DiagnosticsCommand {
    WorkspaceOptions workspace;
    std::string output;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;
};

} // namespace tovi
