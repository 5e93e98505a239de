#pragma once

#include <filesystem>
#include <optional>

namespace tovi {

// Finds the shared data folder (shipped schemas and default layers) of the tool.
struct SharedSupportLocator {
    // TOVI_SHARED_DIR when set and non-empty; otherwise the first "../SharedSupport"
    // or "build/SharedSupport" holding "default.yaml" found within eight folder
    // levels upwards from the running executable's folder.
    static std::optional<std::filesystem::path> locate();
    static std::optional<std::filesystem::path> locate(const std::filesystem::path& executableFolder);
};

} // namespace tovi
