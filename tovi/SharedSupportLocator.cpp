#include "tovi/SharedSupportLocator.h"

#include <cstdlib>
#include <system_error>

namespace tovi {

namespace fs = std::filesystem;

std::optional<fs::path> SharedSupportLocator::locate() {
    if (const char* value = std::getenv("TOVI_SHARED_DIR"); value && *value) return fs::path(value);
    // The running image, not argv[0]: a bare "tovi" found on PATH or a relative
    // argv[0] would otherwise search from the wrong folder.
    std::error_code error;
    const fs::path executable = fs::canonical("/proc/self/exe", error);
    if (error) return std::nullopt;
    return locate(executable.parent_path());
}

std::optional<fs::path> SharedSupportLocator::locate(const fs::path& executableFolder) {
    fs::path folder = executableFolder;
    for (int level = 0; level < 8; ++level) {
        for (const fs::path& candidate : {(folder / "../SharedSupport").lexically_normal(),
                                          (folder / "build/SharedSupport").lexically_normal()}) {
            std::error_code error;
            if (fs::exists(candidate / "default.yaml", error)) return candidate;
        }
        folder = folder.parent_path();
    }
    return std::nullopt;
}

} // namespace tovi
