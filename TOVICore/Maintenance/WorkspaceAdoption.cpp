#include "TOVICore/Maintenance/WorkspaceAdoption.h"

#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Maintenance/UserDictionaryError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/Workspace/SettingsStore.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tovi {

namespace fs = std::filesystem;

bool WorkspaceAdoption::isForeign(const TOVIPaths& paths) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(paths.toviDir(), error)) || !RimeFrontend::owning(paths.userDataDir))
        return false;
    return fs::directory_iterator(paths.userDataDir, error) != fs::directory_iterator();
}

namespace {

// librime's live user dictionaries: the "<name>.userdb" folders of the user folder.
std::vector<std::string> userDictionaries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.ends_with(".userdb") && it->is_directory(ignored)) names.push_back(name);
    }
    return names;
}

using Stamps = std::map<fs::path, std::pair<fs::file_time_type, std::uintmax_t>>;

// The regular files of the folder with their times and sizes.
Stamps stampsIn(const std::optional<fs::path>& folder) {
    Stamps stamps;
    if (!folder) return stamps;
    std::error_code error;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored))
            stamps[it->path()] = {it->last_write_time(ignored), it->file_size(ignored)};
    }
    return stamps;
}

constexpr auto snapshotWait = std::chrono::seconds(30);
// The engine writes each snapshot in one go; a folder this long unchanged holds whole ones.
constexpr auto quietTime = std::chrono::milliseconds(300);

// The frontend's engine syncs on a thread of its own and tells no one when it
// is done: done is a fresh snapshot of every user dictionary in its sync
// folder, and the folder quiet.
void syncThroughFrontend(const RimeFrontend& frontend, const TOVIPaths& paths,
                         const std::vector<std::string>& dictionaries) {
    const std::optional<fs::path> snapshots = BackupManager::snapshotFolder(paths);
    const Stamps before = stampsIn(snapshots);
    frontend.sync(snapshots ? snapshots->parent_path() : paths.userDataDir / "sync");
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    const auto end = clock() + snapshotWait;
    Stamps last;
    auto quietSince = clock();
    do {
        const std::optional<fs::path> folder = BackupManager::snapshotFolder(paths);
        const Stamps now = stampsIn(folder);
        const bool fresh = folder && std::all_of(dictionaries.begin(), dictionaries.end(), [&](const std::string& name) {
            const auto snapshot = now.find(*folder / (name + ".txt"));
            if (snapshot == now.end()) return false;
            const auto earlier = before.find(snapshot->first);
            return earlier == before.end() || earlier->second != snapshot->second;
        });
        if (now != last) {
            last = now;
            quietSince = clock();
        } else if (fresh && clock() - quietSince >= quietTime) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (clock() < end);
    throw FrontendError(FrontendError::Kind::unconfirmed, frontend.name(),
                        " 没有在 " + std::to_string(snapshotWait.count()) +
                            " 秒内写出用户词典的快照，接管前的备份会缺少学到的词，所以还没有写入 " +
                            paths.userDataDir.string() + "；请在 " + std::string(frontend.name()) +
                            " 的 RIME 菜单里点「同步」，稍候再试");
}

std::mutex unreadableMutex;
std::optional<std::string> lastUnreadableNotice;

struct Unreadable {
    std::vector<std::string> dictionaries;  // kept as they are on disk
    std::string reason;
};

// Brings the snapshots of the folder's user dictionaries up to date; returns
// those librime couldn't read (a damaged dictionary, a snapshot it can't
// merge), which the takeover archive then keeps as they are on disk.
Unreadable writeSnapshotsOf(const TOVIPaths& paths, const WorkspaceAdoption::SnapshotWriter& writeSnapshots) {
    const std::vector<std::string> dictionaries = userDictionaries(paths.userDataDir);
    if (dictionaries.empty()) return {};
    if (const auto frontend = RimeFrontend::owning(paths.userDataDir); frontend && frontend->isRunning()) {
        try {
            syncThroughFrontend(*frontend, paths, dictionaries);
            return {};
        } catch (const FrontendError& error) {
            // A framework that runs without its RIME engine holds no user dictionary.
            using Kind = FrontendError::Kind;
            if (error.kind() != Kind::noEngine && error.kind() != Kind::needsRestart && error.kind() != Kind::notRunning)
                throw;
        }
    }
    if (!writeSnapshots) return {};
    try {
        writeSnapshots(paths);
        return {};
    } catch (const UserDictionaryError& error) {
        // With none named (a snapshot of another installation it can't
        // merge), every dictionary is kept as it is.
        return {error.dictionaries().empty() ? dictionaries : error.dictionaries(), error.description()};
    }
}

} // namespace

std::optional<std::string> WorkspaceAdoption::takeUnreadableNotice() {
    const std::lock_guard lock(unreadableMutex);
    return std::exchange(lastUnreadableNotice, std::nullopt);
}

namespace {

// Removes what a takeover that failed made: its archive, and the folders
// and lock file of the schema list it kept, none of which held anything before.
void undoTakeover(const TOVIPaths& paths, const fs::path& archive) {
    std::error_code ignored;
    fs::remove(archive, ignored);
    fs::remove(ConfigLayers(paths).layerLockURL(), ignored);
    fs::remove(ConfigLayers(paths).generatedURL(ConfigTarget::defaultConfig()), ignored);
    fs::remove(paths.generatedDir(), ignored);
    fs::remove(paths.toviDir(), ignored);
}

} // namespace

std::optional<fs::path> WorkspaceAdoption::backUpIfForeign(const TOVIPaths& paths, Date now,
                                                           const SnapshotWriter& writeSnapshots) {
    if (!isForeign(paths)) return std::nullopt;
    const Unreadable unreadable = writeSnapshotsOf(paths, writeSnapshots);
    // A writer that runs the tool has it take the folder over as it syncs.
    if (!isForeign(paths)) return std::nullopt;
    const BackupManager backups(paths, fs::path());
    const fs::path archive = claimUnusedName(backups.safetyDirectory, "接管前自动备份 " + BackupManager::stamp(now),
                                             std::string(".") + BackupManager::fileExtension);
    // The archive counts only once tovi/ marks the folder as taken over: a folder
    // that can't be written would otherwise get one more archive per attempt.
    try {
        backups.create(archive, false, std::nullopt, now, BackupManager::Contents::wholeFolder,
                       unreadable.dictionaries);
        // The schemas the user types with stay the enabled ones: the shipped
        // list is only for a folder that lists none.
        SettingsStore(paths, SettingCatalog::bundled()).keepSchemaListOf(paths.userDataDir);
        fs::create_directory(paths.toviDir());
        if (!unreadable.dictionaries.empty()) {
            std::string names, kept;
            for (const std::string& name : unreadable.dictionaries) {
                names += (names.empty() ? "" : "、") + name;
                kept += (kept.empty() ? "" : "、") + name + ".unreadable";
            }
            const std::lock_guard lock(unreadableMutex);
            lastUnreadableNotice = "接管前的备份按磁盘上的原样保存了用户词典 " + names + "（在备份的 " + kept +
                                   " 里），没有它学到的词的快照。" + unreadable.reason;
        }
    } catch (const BackupManager::BackupError& error) {
        undoTakeover(paths, archive);
        if (error.kind() != BackupManager::BackupError::Kind::resourceLimit) throw;
        throw Error("无法接管 " + paths.userDataDir.string() + "：接管前要先备份其中原有的文件，但" +
                    error.description() + "，所以没有写入任何文件。请把不属于 RIME 配置的大文件或文件夹移出这个文件夹，"
                    "或用 TOVI_USER_DIR（或 --user-dir）另选一个文件夹，然后重试。");
    } catch (...) {
        undoTakeover(paths, archive);
        throw;
    }
    return archive;
}

std::string WorkspaceAdoption::notice(const TOVIPaths& paths, const fs::path& archive) {
    return "首次写入 " + paths.userDataDir.string() + " 前，已把其中原有的文件备份到 " + archive.string();
}

std::string WorkspaceAdoption::schemaListNotice(const TOVIPaths& paths) {
    const auto kept = ConfigLayers(paths).generatedValue(ConfigTarget::defaultConfig(), "schema_list");
    const std::vector<std::string> schemas =
        kept ? SettingsStore(paths, SettingCatalog::bundled()).pendingSchemas() : std::vector<std::string>{};
    if (schemas.empty()) return "这个文件夹没有自己的输入方案列表，启用托维默认的输入方案";
    std::string list;
    for (const std::string& id : schemas) list += (list.empty() ? "" : "、") + id;
    return "保留了这个文件夹原有的输入方案列表（" + std::to_string(schemas.size()) + " 个）：" + list;
}

} // namespace tovi
