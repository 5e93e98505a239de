#pragma once

#include "TOVICore/Workspace/AppRecommendations.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tovi {

// Finds the installed applications for the smart per-application setup: the
// application bundles of the macOS application folders and the desktop entries
// of the freedesktop.org "applications" folders. Blocking: the model runs it on
// the thread pool.
class AppScanner {
public:
    using InstalledApp = AppRecommendations::InstalledApp;
    // Called on the scanning thread after each application added, with the
    // share of the bundles and entries examined so far.
    using Progress = std::function<void(double fraction, const InstalledApp& app)>;

    AppScanner() = delete;

    // The pause after each added application.
    static constexpr std::chrono::milliseconds pause{6};

    // "/Applications", "/System/Applications" and the home folder's "Applications".
    static std::vector<std::filesystem::path> roots();
    // The "applications" folders of desktop entries, in the order a desktop
    // looks an entry up: under $XDG_DATA_HOME (else ~/.local/share), then under
    // each $XDG_DATA_DIRS folder (else /usr/local/share, /usr/share and
    // flatpak's exports, the user's and the system's).
    static std::vector<std::filesystem::path> desktopEntryFolders();

    // The ".app" entries of each root and of its sub-folders (one level deep),
    // in listing order, hidden entries left out; a folder that can't be listed
    // gives nothing. Then the ".desktop" files below the desktop entry folders,
    // each desktop file id once, from the first folder that has it (a later
    // folder's entry of the same id is shadowed, as on the desktop).
    static std::vector<std::filesystem::path> applicationURLs(
        const std::vector<std::filesystem::path>& roots = AppScanner::roots(),
        const std::vector<std::filesystem::path>& desktopFolders = AppScanner::desktopEntryFolders());
    // Nothing unless the path is a folder whose "Contents/Info.plist" reads and
    // names a bundle identifier, or a desktop entry of an application shown on
    // this desktop: its desktop file id, Chinese name and main category.
    static std::optional<InstalledApp> describe(const std::filesystem::path& url);
    // One application per bundle identifier, the first found keeping it, in
    // discovery order.
    static std::vector<InstalledApp> scan(
        const Progress& progress, const std::vector<std::filesystem::path>& roots = AppScanner::roots(),
        const std::vector<std::filesystem::path>& desktopFolders = AppScanner::desktopEntryFolders());
};

} // namespace tovi
