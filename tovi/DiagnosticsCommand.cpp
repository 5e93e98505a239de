#include "tovi/DiagnosticsCommand.h"

#include "RimeKit/RimeEngine.h"
#include "TOVICore/Maintenance/Diagnostics.h"
#include "TOVICore/Support/BaseDirectories.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>

namespace tovi {

void DiagnosticsCommand::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<DiagnosticsCommand>();
    CLI::App* app =
        root.add_subcommand("diagnostics", "Export a privacy-filtered diagnostic zip (no input data or credentials).");
    command->workspace.attach(*app);
    app->add_option("--output", command->output, "Destination zip file.")->required();
    commands.push_back({app, &command->workspace, [command] { command->run(); }});
}

void DiagnosticsCommand::run() const {
    // The engine is asked for its version only: it is neither set up nor
    // initialised, and nothing is deployed.
    const Diagnostics diagnostics(workspace.paths(), RimeEngine::shared().version());
    diagnostics.exportTo(std::filesystem::absolute(BaseDirectories::expandingTilde(output)));
    std::cout << "诊断信息已导出。" << Diagnostics::disclosure << "\n";
}

} // namespace tovi
