#pragma once

#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <optional>
#include <string>

namespace tovi {

// "tovi set <id> [<value>] [--reset] [--deploy]": writes one catalogue setting
// into the generated layer (or removes it there) and optionally deploys.
struct Set {
    WorkspaceOptions workspace;
    std::string id;
    std::optional<std::string> value;
    bool reset = false;
    bool deploy = false;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;
};

} // namespace tovi
