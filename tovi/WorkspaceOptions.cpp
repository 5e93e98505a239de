#include "tovi/WorkspaceOptions.h"

#include "tovi/SharedSupportLocator.h"
#include "tovi/Sync.h"
#include "tovi/TOVICommand.h"

#include "TOVICore/Maintenance/WorkspaceAdoption.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/DiskFullError.h"
#include "TOVICore/Support/FileError.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

void WorkspaceOptions::attach(CLI::App& command) {
    command.add_option("--user-dir", userDir, userDirHelp);
    command.add_option("--shared-dir", sharedDir, sharedDirHelp);
    command.add_flag("--verbose", verbose, verboseHelp);
}

const TOVIPaths& WorkspaceOptions::paths() const {
    if (paths_) return *paths_;
    TOVIPaths paths = userDir ? TOVIPaths(fs::absolute(BaseDirectories::expandingTilde(*userDir))) : TOVIPaths::standard();
    paths.sharedDataDir = sharedDir ? fs::path(BaseDirectories::expandingTilde(*sharedDir)) : SharedSupportLocator::locate();
    return paths_.emplace(std::move(paths));
}

void WorkspaceOptions::backUpForeignFolder() const {
    const TOVIPaths& workspace = paths();
    const auto writeSnapshots = [this](const TOVIPaths& paths) { Sync::throughLibrime(traits(std::nullopt), paths); };
    if (const auto archive = WorkspaceAdoption::backUpIfForeign(workspace, std::chrono::system_clock::now(), writeSnapshots)) {
        std::cerr << WorkspaceAdoption::notice(workspace, *archive) << "\n"
                  << WorkspaceAdoption::schemaListNotice(workspace) << "\n";
        if (const auto unreadable = WorkspaceAdoption::takeUnreadableNotice()) std::cerr << *unreadable << "\n";
    }
}

WorkspaceLock WorkspaceOptions::lockWithoutWaiting(const TOVIPaths& paths) {
    std::error_code error;
    auto lock = WorkspaceLock::acquire(paths, false, error);
    // Retrying doesn't help a workspace that can't be written: say why instead.
    if (error) {
        DiskFullError::throwIfDiskFull(error, paths.toviDir());
        throw FileError::from(error, paths.toviDir() / ".lock");
    }
    if (!lock) throw ValidationError("另一个部署/导入正在进行（输入法或其他 tovi 进程），请稍后重试。");
    return std::move(*lock);
}

namespace {

// librime's log files go where the failure hints point; without a folder they
// would pile up in the temporary folder. A log folder that can't be made or
// written (its base folder a file, or read-only) stops no command: librime then
// logs to standard error only, which is said once.
std::optional<fs::path> writableLogFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error && ::access(folder.c_str(), W_OK | X_OK) != 0) error = std::error_code(errno, std::generic_category());
    if (!error) return folder;
    static bool said = false;
    if (!said)
        std::cerr << "注意：无法使用日志文件夹。" << FileError::from(error, folder).description()
                  << "（librime 的消息这次只显示在终端上，命令照常进行。）\n";
    said = true;
    return std::nullopt;
}

} // namespace

RimeTraits WorkspaceOptions::traits(std::optional<fs::path> stagingDir) const {
    const TOVIPaths& workspacePaths = paths();
    // TOVI's shared data must exist, but librime compiles with the frontends'
    // data (the deploy places TOVI's own sources in the user data folder).
    if (!workspacePaths.sharedDataDir)
        throw ValidationError("Cannot find SharedSupport. Build the project (it assembles SharedSupport) or pass --shared-dir.");
    fs::create_directories(workspacePaths.userDataDir);
    const fs::path shared = TOVIPaths::rimeDataDir();
    RimeTraits traits;
    traits.sharedDataDir = shared;
    traits.userDataDir = workspacePaths.userDataDir;
    traits.logDir = writableLogFolder(workspacePaths.logDir);
    traits.stagingDir = std::move(stagingDir);
    traits.prebuiltDataDir = shared / "build";
    traits.appName = "rime.tovi";
    traits.distributionName = "TOVI";
    traits.distributionCodeName = "TOVI";
    traits.distributionVersion = TOVICommand::version;
    traits.minLogLevel = verbose ? 0 : 2;
    return traits;
}

} // namespace tovi
