/*
 * Resolves where a RIME workspace lives. standard() tries the folder named by the environment,
 * then that of the frontend in use, then TOVI's own data folder; the first match decides the log
 * folder too.
 */
#include "TOVICore/Workspace/TOVIPaths.h"

#include "TOVICore/Support/BaseDirectories.h"

#include <cstdlib>

namespace tovi {

namespace fs = std::filesystem;

// The log fallback reads the member through this->, because the parameter of the same name has
// already been moved from. This relies on userDataDir being declared before logDir.
TOVIPaths::TOVIPaths(fs::path userDataDir, std::optional<fs::path> logDir,
                     std::optional<fs::path> sharedDataDir)
    : userDataDir(std::move(userDataDir)),
      logDir(logDir ? std::move(*logDir) : this->userDataDir / "logs"),
      sharedDataDir(std::move(sharedDataDir)) {}

std::optional<fs::path> TOVIPaths::namedUserDir() {
    const char* userDir = std::getenv("TOVI_USER_DIR");
    if (!userDir || !*userDir) return std::nullopt;
    fs::path dir = fs::absolute(BaseDirectories::expandingTilde(userDir));
    if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();  // "dir/" is dir
    return dir;
}

TOVIPaths TOVIPaths::standard() {
    if (auto named = namedUserDir()) return TOVIPaths(std::move(*named));
    const fs::path logDir = BaseDirectories::toviLogs();
    if (const auto frontend = RimeFrontend::inUse()) return TOVIPaths(frontend->userDataDir(), logDir);
    return TOVIPaths(BaseDirectories::toviData() / "rime", logDir);
}

fs::path TOVIPaths::rimeDataDir() { return TOVI_RIME_DATA_DIR; }

fs::path TOVIPaths::squirrelUserDir() { return BaseDirectories::home() / "Library/Rime"; }

fs::path TOVIPaths::builtConfig(std::string_view configID) const {
    return stagingDir() / (std::string(configID) + ".yaml");
}

} // namespace tovi
