/*
 * Derives folders from where the running executable lies. mainBundleURL() recognises a bundle by
 * its path names alone, inputMethodApp() climbs from there to an enclosing bundle or falls back to
 * the installed copies, and sharedSupport() builds on that result before it tries the environment.
 */
#include "TOVI_Settings/Model/Locations.h"

#include "TOVICore/Maintenance/TOVIInstallations.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/CoreResources.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <cstdlib>

namespace tovi::Locations {

namespace fs = std::filesystem;

fs::path mainBundleURL() {
    const fs::path folder = CoreResources::executableFolder().value_or(fs::path());
    const fs::path contents = folder.parent_path();
    const fs::path bundle = contents.parent_path();
    if (folder.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app")
        return bundle;
    return folder;
}

std::optional<fs::path> inputMethodApp() {
    // From "/opt/TOVI.app/Contents/Applications/TOVI Settings.app" the three steps give
    // "Applications", "Contents" and "/opt/TOVI.app".
    const fs::path enclosing = mainBundleURL().parent_path().parent_path().parent_path();
    std::error_code error;
    // With the error_code overload a path that can't be examined counts as absent instead of
    // throwing.
    if (enclosing.extension() == ".app" && fs::exists(enclosing / "Contents" / "Helpers" / "tovi", error))
        return enclosing;
    const TOVIInstallations installations(TOVIInstallations::userURL(BaseDirectories::home()),
                                          TOVIInstallations::systemURL());
    if (const auto install = installations.preferred()) return install->url;
    return std::nullopt;
}

std::optional<fs::path> sharedSupport() {
    if (const auto app = inputMethodApp()) return *app / "Contents" / "SharedSupport";
    if (const char* value = std::getenv("TOVI_SHARED_DIR"); value && *value) return fs::path(value);
    return std::nullopt;
}

} // namespace tovi::Locations
