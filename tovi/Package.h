#pragma once

#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <optional>
#include <string>

namespace tovi {

// "tovi package": lists, installs and uninstalls the packages of the registry.
// The writing commands hold the workspace lock; none of them deploys.
struct Package {
    struct List {
        WorkspaceOptions workspace;
        void run() const;
    };

    struct Install {
        WorkspaceOptions workspace;
        std::string id;
        std::optional<std::string> fromFile;
        void run() const;
    };

    struct Uninstall {
        WorkspaceOptions workspace;
        std::string id;
        void run() const;
    };

    static void attach(CLI::App& root, CommandRegistrations& commands);

    // The text padded with spaces, or cut, to `width` UTF-16 units.
    static std::string fitted(const std::string& text, size_t width);
};

} // namespace tovi
