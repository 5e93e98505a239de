#pragma once

#include "TOVICore/Workspace/ConfigValue.h"
#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <optional>
#include <string>

namespace tovi {

// "tovi get [<id>]": prints the value in force of one catalogue setting, or of
// every setting in catalogue order.
struct Get {
    WorkspaceOptions workspace;
    std::optional<std::string> id;

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;

    // The value on one line: maps as their YAML with line breaks made spaces,
    // lists as "[a, b]", scalars as their text, null as "null".
    static std::string describe(const ConfigValue& value);
};

} // namespace tovi
