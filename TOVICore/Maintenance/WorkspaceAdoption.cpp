#include "TOVICore/Maintenance/WorkspaceAdoption.h"

#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/RimeFrontend.h"

namespace tovi {

namespace fs = std::filesystem;

bool WorkspaceAdoption::isForeign(const TOVIPaths& paths) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(paths.toviDir(), error)) || !RimeFrontend::owning(paths.userDataDir))
        return false;
    return fs::directory_iterator(paths.userDataDir, error) != fs::directory_iterator();
}

std::optional<fs::path> WorkspaceAdoption::backUpIfForeign(const TOVIPaths& paths, Date now) {
    if (!isForeign(paths)) return std::nullopt;
    const BackupManager backups(paths, fs::path());
    const fs::path archive = claimUnusedName(backups.safetyDirectory, "接管前自动备份 " + BackupManager::stamp(now),
                                             std::string(".") + BackupManager::fileExtension);
    // The archive counts only once tovi/ marks the folder as taken over: a folder
    // that can't be written would otherwise get one more archive per attempt.
    try {
        backups.create(archive, false, std::nullopt, now, BackupManager::Contents::wholeFolder);
        fs::create_directory(paths.toviDir());
    } catch (...) {
        std::error_code ignored;
        fs::remove(archive, ignored);
        throw;
    }
    return archive;
}

std::string WorkspaceAdoption::notice(const TOVIPaths& paths, const fs::path& archive) {
    return "首次写入 " + paths.userDataDir.string() + " 前，已把其中原有的文件备份到 " + archive.string();
}

} // namespace tovi
