#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tovi::CoreResources {

// The folder of the core's own data files (settings catalogue, package registry).
inline constexpr std::string_view bundleName = "TOVIKit_TOVICore.bundle";

// The resource name + "." + extension in the first of the given folders whose
// bundle folder holds it; bundles that are missing or lack it are passed over.
std::optional<std::filesystem::path> url(std::string_view resource, std::string_view extension,
                                         const std::vector<std::filesystem::path>& folders);

// The same, looking beside the running executable (see executableFolder).
std::optional<std::filesystem::path> url(std::string_view resource, std::string_view extension);

// Where a program keeps its bundle: its own folder, then "../Resources" next to it.
std::vector<std::filesystem::path> searchFolders(const std::filesystem::path& programFolder);

// The folder of the running executable, with symbolic links resolved. Taken from
// the kernel, never from argv[0]: a path from the command line could make a
// bundle in the current folder supply the package registry.
std::optional<std::filesystem::path> executableFolder();

// The running program's bundle: X.app when the executable lies in
// "X.app/Contents/MacOS", else the executable's folder.
std::optional<std::filesystem::path> mainBundle();

} // namespace tovi::CoreResources
