/*
 * Locates the core's data files and the running program's own folder or bundle. The short lookup
 * takes the executable's folder from the kernel's /proc link, turns it into a list of search
 * folders and passes that to the longer lookup, which returns the first hit. File-system failures
 * come back as nothing, not as exceptions.
 */
#include "TOVICore/Support/CoreResources.h"

#include <string>

namespace tovi::CoreResources {

namespace fs = std::filesystem;

std::optional<fs::path> url(std::string_view resource, std::string_view extension,
                            const std::vector<fs::path>& folders) {
    std::string fileName(resource);
    // The dot is added here, so callers pass "json", not ".json".
    if (!extension.empty()) fileName += "." + std::string(extension);
    for (const fs::path& folder : folders) {
        const fs::path bundle = folder / bundleName;
        std::error_code error;
        if (!fs::is_directory(bundle, error)) continue;
        const fs::path candidate = bundle / fileName;
        if (fs::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> url(std::string_view resource, std::string_view extension) {
    const auto folder = executableFolder();
    if (!folder) return std::nullopt;
    return url(resource, extension, searchFolders(*folder));
}

std::vector<fs::path> searchFolders(const fs::path& programFolder) {
    // The ".." is resolved as text: /opt/x/bin gives /opt/x/Resources.
    return {programFolder, (programFolder / ".." / "Resources").lexically_normal()};
}

std::optional<fs::path> executableFolder() {
    std::error_code error;
    const fs::path executable = fs::canonical("/proc/self/exe", error);
    if (error) return std::nullopt;
    return executable.parent_path();
}

std::optional<fs::path> mainBundle() {
    const auto folder = executableFolder();
    if (!folder) return std::nullopt;
    const fs::path bundle = folder->parent_path().parent_path();
    // All three names must match: /A/X.app/Contents/MacOS gives /A/X.app, while /usr/bin gives
    // /usr/bin.
    const bool inBundle = folder->filename() == "MacOS" && folder->parent_path().filename() == "Contents" &&
                          bundle.extension() == ".app";
    return inBundle ? bundle : *folder;
}

} // namespace tovi::CoreResources
