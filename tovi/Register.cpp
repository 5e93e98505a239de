/*
 * Prints which RIME frontend the desktop has and in what state, after trying to add its engine
 * when --enable asks for it. attach binds the flag and the run to one shared Register object. run
 * detects the status once, the enable step amends that same status in place, and the closing line
 * prints it, so the report shows the state after the attempt. A FrontendError from the attempt
 * becomes text on the "enable:" line.
 */
#include "tovi/Register.h"

#include "tovi/InputMethodStatus.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace tovi {

void Register::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Register>();
    CLI::App* app = root.add_subcommand(
        "register", "Show the input method (the desktop's RIME frontend) and optionally enable its RIME engine.");
    app->add_flag("--enable", command->enable,
                  "Also add the RIME engine to the running framework's current input methods.");
    // The null workspace makes TOVICommand::main pass over --user-dir and the backup for this
    // command. The lambda's shared pointer keeps alive the object the parser writes the flag into.
    commands.push_back({app, nullptr, [command] { command->run(); }});
}

void Register::run() const {
    FrontendStatus status = FrontendStatus::detect();
    using State = FrontendStatus::State;
    bool restartNeeded = false;
    if (enable) {
        std::string outcome = "ok";
        // notInstalled with a framework: it runs without its RIME engine, and says so.
        const bool running = status.frontend && status.state != State::notRunning;
        if (running) {
            try {
                status.frontend->enableEngine();
                // Asked again of the same framework: its answer is what the status says.
                const std::optional<RimeFrontend::Engine> engine = status.frontend->engine();
                // Without an answer the state detected at the start stands; likewise an empty name
                // keeps the earlier one.
                if (engine) status.state = FrontendStatus::stateOf(*engine);
                if (engine && !engine->name.empty()) status.engineName = engine->name;
                if (status.state != State::engineEnabled)
                    outcome = std::string(status.frontend->name()) + " 的输入法列表里还没有 RIME 引擎";
            } catch (const FrontendError& error) {
                outcome = error.description();
                // Whatever its lists say, the engine can't type before then.
                if (error.kind() == FrontendError::Kind::needsRestart) restartNeeded = true;
            }
        } else {
            outcome = "no input method is running (start Fcitx 5 or IBus, then retry)";
        }
        std::cout << "enable: " << outcome << std::endl;
    }
    if (restartNeeded) {
        // The flag is set only inside the branch that has checked status.frontend, so it can be
        // dereferenced here.
        const std::string name(status.frontend->name());
        std::cout << "input method: " << name << " (" << status.frontend->userDataDir().string()
                  << "), engine not loaded until " << name << " restarts" << std::endl;
        return;
    }
    std::cout << "input method: " << inputMethodStatusText(status) << std::endl;
}

} // namespace tovi
