#pragma once

#include "RimeKit/RimeTraits.h"
#include "TOVICore/Workspace/ConfigTarget.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

struct WorkspaceOptions;

// The tool's deploy pipeline: prepare the layered configuration, have librime
// compile it, and check what was built.
struct Workspace {
    struct DeployResult {
        bool succeeded = false;
        std::vector<std::string> schemas;
        std::vector<std::string> failedSchemas;
        double seconds = 0;
    };

    // Default and frontend, then one schema per "tovi/defaults/<id>.yaml" shipped.
    static std::vector<ConfigTarget> shippedTargets(const std::optional<std::filesystem::path>& shared);
    static DeployResult deploy(const RimeTraits& traits, const TOVIPaths& paths);
    // Deploys a throwaway copy of the workspace and removes it on every path.
    static DeployResult dryRun(const WorkspaceOptions& options);
};

} // namespace tovi
