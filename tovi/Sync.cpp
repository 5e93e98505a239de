#include "tovi/Sync.h"

#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "TOVICore/Maintenance/UserDictionaryError.h"
#include "TOVICore/Support/DiskFullError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/Workspace.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// The folders librime will sync with: the sync folder and, when the
// installation id is known yet, this installation's folder inside it. librime
// joins both to the working directory unless they are what is checked here.
std::vector<fs::path> syncFolders(const Workspace::InstallationRecord& record, const TOVIPaths& paths) {
    const fs::path file = paths.userDataDir / "installation.yaml";
    fs::path syncDir = paths.userDataDir / "sync";
    if (const auto& configured = record.syncDir) {
        if (!fs::path(*configured).is_absolute())
            throw ValidationError("sync_dir in " + file.string() + " must be an absolute path, not \"" +
                                  escapingControlCharacters(*configured) + "\"");
        syncDir = *configured;
    }
    // The record's reading has refused an id that names no folder of its own.
    std::vector<fs::path> folders{syncDir};
    if (const auto& id = record.installationID) folders.push_back(syncDir / *id);
    return folders;
}

// Creates the folder and writes a probe file into it, so that a folder that
// can't be created or written, or a full disk, stops the sync before librime
// starts it.
void checkWritable(const fs::path& folder) {
    const auto refuse = [&](const std::error_code& error) {
        DiskFullError::throwIfDiskFull(error, folder);
        throw ValidationError("cannot write the sync folder " + escapingControlCharacters(folder.string()) + ": " +
                              error.message());
    };
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) refuse(error);
    std::string probe = (folder / ".tovi-sync-probe-XXXXXX").string();
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0) refuse(std::error_code(errno, std::generic_category()));
    const bool written = ::write(descriptor, "\n", 1) == 1 && ::fsync(descriptor) == 0;
    const int writeError = errno;
    ::close(descriptor);
    ::unlink(probe.c_str());
    if (!written) refuse(std::error_code(writeError, std::generic_category()));
}

struct FileStamp {
    ino_t inode;
    off_t size;
    timespec modified;
    bool operator==(const FileStamp& other) const {
        return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// The regular files directly inside the folder, as they are now.
std::map<fs::path, FileStamp> stamps(const fs::path& folder) {
    std::map<fs::path, FileStamp> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files.emplace(it->path(), FileStamp{info.st_ino, info.st_size, info.st_mtim});
    }
    return files;
}

// A failed sync may have stopped in the middle of a copy (a full disk leaves
// empty ones): every file it wrote is removed, so that no other installation
// merges, and no restore takes, a copy that may be partial. The workspace
// still holds everything; the next sync writes them anew.
void removeCopiesOfFailedSync(const fs::path& folder, const std::map<fs::path, FileStamp>& before) {
    for (const auto& [file, stamp] : stamps(folder)) {
        const auto earlier = before.find(file);
        if (earlier != before.end() && earlier->second == stamp) continue;
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

// What a failed sync couldn't read: the live user dictionaries whose
// snapshot it didn't write anew, and the snapshots of the sync folder's other
// installations that can't be read as files.
UserDictionaryError unreadUserData(const TOVIPaths& paths, const fs::path& snapshots,
                                   const std::map<fs::path, FileStamp>& before) {
    const auto now = stamps(snapshots);
    std::vector<std::string> dictionaries;
    std::error_code error;
    for (fs::directory_iterator it(paths.userDataDir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".userdb") || !it->is_directory(error)) continue;
        const auto snapshot = now.find(snapshots / (name + ".txt"));
        const auto earlier = snapshot == now.end() ? before.end() : before.find(snapshot->first);
        if (snapshot == now.end() || (earlier != before.end() && earlier->second == snapshot->second))
            dictionaries.push_back(name);
    }
    std::vector<fs::path> unreadable;
    for (fs::directory_iterator folder(snapshots.parent_path(), error), end; !error && folder != end; folder.increment(error)) {
        if (folder->path() == snapshots || !folder->is_directory(error)) continue;
        std::error_code inner;
        for (fs::directory_iterator file(folder->path(), inner); !inner && file != end; file.increment(inner)) {
            if (!file->path().filename().string().ends_with(".userdb.txt")) continue;
            const int descriptor = ::open(file->path().c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) unreadable.push_back(file->path());
            if (descriptor >= 0) ::close(descriptor);
        }
    }
    std::sort(dictionaries.begin(), dictionaries.end());
    std::sort(unreadable.begin(), unreadable.end());
    return UserDictionaryError(paths.userDataDir, std::move(dictionaries), std::move(unreadable), paths.logDir);
}

// The program holding a user dictionary (librime's LevelDB folders
// "<name>.userdb" lock their "LOCK" file), as "<program>, pid <pid>"; nothing
// when no other process holds one.
std::optional<std::pair<std::string, std::string>> userDictionaryHolder(const fs::path& userDataDir) {
    std::error_code error;
    for (fs::directory_iterator it(userDataDir, error), end; !error && it != end; it.increment(error)) {
        const fs::path folder = it->path();
        if (folder.extension() != ".userdb") continue;
        const int descriptor = ::open((folder / "LOCK").c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        const bool held = ::fcntl(descriptor, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
        ::close(descriptor);
        if (!held) continue;
        std::string program = readFileIfPresent(fs::path("/proc") / std::to_string(query.l_pid) / "comm").value_or("");
        while (!program.empty() && program.back() == '\n') program.pop_back();
        const std::string who = (program.empty() ? "" : program + ", ") + "pid " + std::to_string(query.l_pid);
        return std::pair(folder.filename().string(), who);
    }
    return std::nullopt;
}

// The sync folders, checked: librime replaces a record it can't read, and
// would sync into a folder of its own choosing instead of the configured one.
std::vector<fs::path> checkedSyncFolders(const RimeTraits& traits, const TOVIPaths& paths) {
    const std::vector<fs::path> folders = syncFolders(Workspace::checkInstallationRecord(traits, paths), paths);
    for (const fs::path& folder : folders) checkWritable(folder);
    return folders;
}

} // namespace

void Sync::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Sync>();
    CLI::App* app =
        root.add_subcommand("sync", "Sync user dictionaries with the sync directory (installation.yaml sync_dir).");
    command->workspace.attach(*app);
    commands.push_back({app, &command->workspace, [command] { command->run(); }, writesOnEveryRun});
}

void Sync::run() const {
    const TOVIPaths paths = workspace.paths();
    // Another program holding a lock is no mistake on the command line: the
    // refusals below say who holds it, without a usage text.
    std::optional<WorkspaceLock> lock;
    try {
        lock = WorkspaceOptions::lockWithoutWaiting(paths);
    } catch (const ValidationError& error) {
        throw Error(error.description());
    }
    const RimeTraits traits = workspace.traits(std::nullopt);

    // The running frontend keeps the user dictionaries open: it syncs them
    // itself once it has been asked, writing the snapshots as it goes.
    const std::optional<RimeFrontend> frontend = RimeFrontend::owning(paths.userDataDir);
    if (frontend && frontend->isRunning()) {
        const std::vector<fs::path> folders = checkedSyncFolders(traits, paths);
        frontend->sync(folders.front());
        std::cout << "asked " << frontend->name() << " to sync with " << escapingControlCharacters(folders.back().string())
                  << "\n";
        return;
    }
    const std::string syncedWith = throughLibrime(traits, paths);
    // The folder is the user's own text: shown, not obeyed by the terminal.
    std::cout << "synced with " << escapingControlCharacters(syncedWith) << "\n";
}

std::string Sync::throughLibrime(const RimeTraits& traits, const TOVIPaths& paths) {
    const std::vector<fs::path> folders = checkedSyncFolders(traits, paths);
    if (const auto holder = userDictionaryHolder(paths.userDataDir))
        throw Error("sync failed: the user dictionary " + holder->first + " is in use by another program (" +
                    holder->second + "); quit it, or let it sync");
    const auto before = stamps(folders.back());
    // Once librime syncs, it runs to the end: a copy stopped half-way would be
    // merged by the other installations.
    throwIfInterrupted();

    RimeEngine& engine = RimeEngine::shared();
    auto syncFailed = std::make_shared<bool>(false);
    engine.notificationHandler = [syncFailed](const RimeNotification& notification) {
        if (notification.is<RimeNotification::DeployFailed>()) *syncFailed = true;
    };
    engine.initialize(traits);

    if (!engine.syncUserData()) throw ValidationError("sync could not start");
    engine.joinMaintenance();
    // The sync's notifications were posted from librime's maintenance thread;
    // serve the main queue briefly so they reach the handler before it is read.
    MainQueue::shared().pump(std::chrono::milliseconds(50));
    if (*syncFailed) {
        const fs::path written = engine.userDataSyncDir();
        const UserDictionaryError unread = unreadUserData(paths, folders.back(), before);
        removeCopiesOfFailedSync(written, written == folders.back() ? before : decltype(before){});
        if (!unread.dictionaries().empty() || !unread.snapshots().empty()) throw unread;
        throw ValidationError("sync failed; user dictionaries in use or unreadable (see the librime log)");
    }
    return engine.userDataSyncDir();
}

} // namespace tovi
