#pragma once

#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <optional>
#include <string>

namespace tovi {

// "tovi subscribe": lists, adds, checks and removes vocabulary subscriptions.
// Adding, updating with changes and removing rebuild the generated tables at
// once; none of them deploys.
struct Subscribe {
    struct List {
        WorkspaceOptions workspace;
        void run() const;
    };

    struct Add {
        WorkspaceOptions workspace;
        std::string url;
        std::optional<std::string> name;
        void run() const;
    };

    struct Update {
        WorkspaceOptions workspace;
        bool force = false;
        void run() const;
    };

    struct Remove {
        WorkspaceOptions workspace;
        std::string id;
        void run() const;
    };

    static void attach(CLI::App& root, CommandRegistrations& commands);

    // Rewrites the generated tables and mounts them into the schemas the next
    // deploy enables; gives the number of entries written.
    static int rebuild(const WorkspaceOptions& workspace);
};

} // namespace tovi
