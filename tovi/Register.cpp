#include "tovi/Register.h"

#include "tovi/InputSourceRegistrar.h"
#include "tovi/TOVIIdentity.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace tovi {

void Register::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Register>();
    command->app = TOVIIdentity::installedApp().string();
    CLI::App* app = root.add_subcommand("register", "Register (and optionally enable) TOVI as an input source.");
    app->add_option("--app", command->app, "Path to TOVI.app.");
    app->add_flag("--enable", command->enable, "Also enable the input source.");
    commands.push_back({app, nullptr, [command] { command->run(); }});
}

void Register::run() const {
    std::error_code noCurrentFolder;
    std::filesystem::path bundle = std::filesystem::absolute(app, noCurrentFolder);
    if (noCurrentFolder) bundle = app;
    InputSourceRegistry registry = InputSourceRegistrar::registry();
    const int32_t status = registry.registerBundle(bundle);
    std::cout << "register " << app << ": " << (status == 0 ? "ok" : "error " + std::to_string(status)) << "\n";
    if (status == InputSourceRegistry::unreadable && registry.keptCopy)
        std::cerr << registry.file.string() << " could not be read; it was kept as " << registry.keptCopy->string()
                  << " and a new one is started at the next register\n";
    else if (status == InputSourceRegistry::unreadable)
        std::cerr << registry.file.string() << " could not be read, nor moved aside; nothing was registered\n";
    else if (status == InputSourceRegistry::invalidText)
        std::cerr << "the bundle's identifiers or path are not UTF-8 text; nothing was registered\n";
    if (enable)
        std::cout << "enable: "
                  << (InputSourceRegistrar::enable() ? "ok" : "not yet listed — log out and back in, then retry")
                  << "\n";
    std::cout << "input source: " << InputSourceRegistrar::status() << "\n";
}

} // namespace tovi
