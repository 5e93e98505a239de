#pragma once

#include <filesystem>
#include <optional>

// Where the input method bundle TOVI.app and its shared data are. The settings
// application ships inside the bundle as "Contents/Applications/TOVI Settings.app";
// otherwise the installed copies in "~/.local/lib/tovi" and "/usr/lib/tovi"
// are looked up. Every call looks afresh.
namespace tovi::Locations {

// The running program's bundle: "X.app" when the executable lies in
// "X.app/Contents/MacOS", else the executable's folder.
std::filesystem::path mainBundleURL();

// The bundle three levels above the main bundle when it is an ".app" holding
// "Contents/Helpers/tovi", else the preferred installed copy; nothing without one.
std::optional<std::filesystem::path> inputMethodApp();

// The input method's "Contents/SharedSupport", else TOVI_SHARED_DIR when set
// and not empty, else nothing.
std::optional<std::filesystem::path> sharedSupport();

} // namespace tovi::Locations
