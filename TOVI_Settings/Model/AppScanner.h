#pragma once

#include "TOVICore/Workspace/AppRecommendations.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tovi {

// Finds the application bundles installed in the application folders, for the
// smart per-application setup. Blocking: the model runs it on the thread pool.
class AppScanner {
public:
    using InstalledApp = AppRecommendations::InstalledApp;
    // Called on the scanning thread after each application added, with the
    // share of the bundles examined so far.
    using Progress = std::function<void(double fraction, const InstalledApp& app)>;

    AppScanner() = delete;

    // The pause after each added application.
    static constexpr std::chrono::milliseconds pause{6};

    // "/Applications", "/System/Applications" and the home folder's "Applications".
    static std::vector<std::filesystem::path> roots();

    // The ".app" entries of each root and of its sub-folders (one level deep),
    // in listing order, hidden entries left out; a folder that can't be listed
    // gives nothing.
    static std::vector<std::filesystem::path> applicationURLs(const std::vector<std::filesystem::path>& roots =
                                                                  AppScanner::roots());
    // Nothing unless the path is a folder whose "Contents/Info.plist" reads and
    // names a bundle identifier.
    static std::optional<InstalledApp> describe(const std::filesystem::path& url);
    // One application per bundle identifier, the first found keeping it, in
    // discovery order.
    static std::vector<InstalledApp> scan(const Progress& progress,
                                          const std::vector<std::filesystem::path>& roots = AppScanner::roots());
};

} // namespace tovi
