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
    commands.push_back({app, nullptr, [command] { command->run(); }});
}

void Register::run() const {
    if (enable) {
        std::string outcome = "ok";
        if (const std::optional<RimeFrontend> frontend = RimeFrontend::running()) {
            try {
                frontend->enableEngine();
            } catch (const FrontendError& error) {
                outcome = error.description();
            }
        } else {
            outcome = "no input method is running (start Fcitx 5 or IBus, then retry)";
        }
        std::cout << "enable: " << outcome << std::endl;
    }
    std::cout << "input method: " << inputMethodStatusText(FrontendStatus::detect()) << std::endl;
}

} // namespace tovi
