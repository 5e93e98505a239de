#include "tovi/Register.h"

#include "tovi/InputSourceRegistrar.h"
#include "tovi/TOVIIdentity.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace tovi {

void Register::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Register>();
    command->app = TOVIIdentity::installedApp().string();
    CLI::App* app = root.add_subcommand("register", "Register (and optionally enable) TOVI as a macOS input source.");
    app->add_option("--app", command->app, "Path to TOVI.app.");
    app->add_flag("--enable", command->enable, "Also enable the input source.");
    commands.push_back({app, nullptr, [command] { command->run(); }});
}

void Register::run() const {
    std::error_code noCurrentFolder;
    std::filesystem::path bundle = std::filesystem::absolute(app, noCurrentFolder);
    if (noCurrentFolder) bundle = app;
    const int32_t status = InputSourceRegistrar::registry().registerBundle(bundle);
    std::cout << "register " << app << ": " << (status == 0 ? "ok" : "error " + std::to_string(status)) << "\n";
    if (enable)
        std::cout << "enable: "
                  << (InputSourceRegistrar::enable() ? "ok" : "not yet listed — log out and back in, then retry")
                  << "\n";
    std::cout << "input source: " << InputSourceRegistrar::status() << "\n";
}

} // namespace tovi
