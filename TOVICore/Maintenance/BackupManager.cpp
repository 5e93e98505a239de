/*
 * Gathers the user's configuration, phrases, learned words and optional statistics and packs them
 * into a zip archive with a manifest of SHA-256 hashes. plan maps member paths such as "rime/..."
 * and "stats/..." to source files, and isAllowedFile has the last word on each path. create then
 * copies the planned files to a staging folder, hashes the copies, adds the manifest, checks the
 * tree against the limits and writes the archive. The manifest's counts are worked out from the
 * member paths alone, so those path forms must stay in step with plan.
 */
#include "TOVICore/Maintenance/BackupManager.h"

#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/JSONEncoding.h"
#include "TOVICore/Support/SHA256.h"
#include "TOVICore/Support/TemporaryDirectory.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Support/ZipArchive.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace tovi {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace JSONDecoding;

namespace {

using Plan = std::vector<std::pair<std::string, fs::path>>;

fs::file_type typeOf(const fs::path& item) {
    std::error_code error;
    // Links are not followed, so a symbolic link is neither a regular file nor a directory to the
    // callers. That keeps a backup from pulling in files elsewhere or looping through a linked
    // folder.
    const auto status = fs::symlink_status(item, error);
    return error ? fs::file_type::none : status.type();
}

// The folder's entries sorted by name; nothing when it can't be listed.
std::vector<fs::path> sortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // A failure halfway also discards the entries gathered so far.
    if (error) return {};
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return entries;
}

// Adds a file, or a folder's files at any depth, under the member path given: "lua" passed as
// "rime/lua" yields "rime/lua/a.lua". A missing item or a link adds nothing, so callers needn't
// check first. Hidden entries are skipped below the starting item, whose own name is not tested.
void addTree(Plan& plan, const fs::path& item, const std::string& relative) {
    switch (typeOf(item)) {
    case fs::file_type::regular: plan.emplace_back(relative, item); break;
    case fs::file_type::directory:
        for (const fs::path& entry : sortedEntries(item)) {
            const std::string name = entry.filename().string();
            if (!name.starts_with(".")) addTree(plan, entry, relative + "/" + name);
        }
        break;
    default: break;
    }
}

// Empty parts are kept: "rime//a" gives "rime", "" and "a", and a trailing slash adds a final "".
// isAcceptableComponent can then refuse such paths, which it couldn't if they were silently
// dropped.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        parts.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// The leading-dot rule covers "." and ".." as well as hidden names, so no accepted path can climb
// out of its root. Names are compared in lower case, so "Build" and "LOCK" are refused too.
bool isAcceptableComponent(const std::string& component) {
    const std::string lower = lowercasedASCII(component);
    return !lower.empty() && !lower.starts_with(".") && lower.find('\\') == std::string::npos &&
           lower.find('\0') == std::string::npos && lower != "build" && lower != "lock" &&
           !lower.ends_with(".userdb") && !lower.ends_with(".lock");
}

// These are the entries of toviEntries that are folders; the others there are single files. A new
// folder must be added to both lists, or isAllowedFile accepts a path of exactly three parts for
// it and drops the files inside.
const std::vector<std::string>& toviFolderEntries() {
    static const std::vector<std::string> entries{"generated", "imported", "subscriptions", "packages"};
    return entries;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

int countKeys(const std::map<std::string, std::string>& files, const std::function<bool(const std::string&)>& counted) {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [&](const auto& entry) { return counted(entry.first); }));
}

Date createdDate(const json& value, std::string_view key) {
    const auto date = parseISO8601(text(value, key));
    if (!date) invalid(key);
    return *date;
}

constexpr const char* wholeFolderName = "wholeFolder";

BackupManager::Contents contentsValue(const json& value, std::string_view key) {
    // Only the whole-folder name is valid here. The other kind is expressed by leaving the key
    // out, so its name written in full would be refused.
    if (text(value, key) != wholeFolderName) invalid(key);
    return BackupManager::Contents::wholeFolder;
}

std::map<std::string, std::string> textMap(const json& value, std::string_view key) {
    if (!value.is_object()) invalid(key);
    std::map<std::string, std::string> map;
    for (const auto& [name, item] : value.items()) map[name] = text(item, key);
    return map;
}

} // namespace

// MARK: Tables and errors

const std::set<std::string>& BackupManager::excludedRootDirectories() {
    // These names are barred at the top of the user folder for a workspace-data backup only. The
    // wanted parts of "tovi" and "sync" get in through branches of their own in plan and
    // isAllowedFile.
    static const std::set<std::string> names{"tovi", "build", "sync", "trash", "logs"};
    return names;
}

const std::vector<std::string>& BackupManager::toviEntries() {
    static const std::vector<std::string> entries{"generated",     "imported",      "subscriptions",      "packages",
                                                  "features.json", "snippets.json", "subscriptions.json", "app-recommendations.json"};
    return entries;
}

const std::vector<std::string>& BackupManager::replacementDirectories() {
    static const std::vector<std::string> folders{"rime/tovi/generated", "rime/tovi/imported", "rime/tovi/subscriptions"};
    return folders;
}

BackupManager::BackupError::BackupError(Kind kind, std::string description, std::string payload)
    : Error(std::move(description)), kind_(kind), payload_(std::move(payload)) {}

BackupManager::BackupError BackupManager::BackupError::damaged(const std::string& path) {
    return BackupError(Kind::damaged, "备份文件已损坏（" + path + " 校验不一致），未做任何改动", path);
}

BackupManager::BackupError BackupManager::BackupError::archiveFailed(const std::string& output) {
    return BackupError(Kind::archiveFailed, "压缩或解压失败：" + output, output);
}

BackupManager::BackupError BackupManager::BackupError::unsafePath(const std::string& path) {
    return BackupError(Kind::unsafePath, "备份包含不安全的文件或恢复路径：" + path, path);
}

BackupManager::BackupError BackupManager::BackupError::rollbackFailed(const std::string& setAside) {
    return BackupError(Kind::rollbackFailed, "恢复失败且未能完全回滚，恢复前的文件保留在：" + setAside, setAside);
}

BackupManager::BackupError BackupManager::BackupError::notABackup() {
    return BackupError(Kind::notABackup, "这不是托维输入法的备份文件");
}

BackupManager::BackupError BackupManager::BackupError::resourceLimit() {
    // The limits are spelled out in the text, so a change to maximumMembers or maximumBytes has to
    // be repeated here.
    return BackupError(Kind::resourceLimit, "备份超过限制（最多 20000 个成员、展开后最多 512 MB）");
}

// MARK: Manifest

int BackupManager::Manifest::settingsCount() const {
    return countKeys(files, [](const std::string& key) { return key.starts_with("rime/tovi/"); });
}

int BackupManager::Manifest::phraseCount() const {
    return countKeys(files, [](const std::string& key) {
        return key.starts_with("rime/") && key.ends_with(".txt") && key.find("custom_phrase") != std::string::npos;
    });
}

int BackupManager::Manifest::frequencyCount() const {
    // Counts snapshot files, not words, and one dictionary with snapshots from two installations
    // counts twice.
    return countKeys(files, [](const std::string& key) { return key.ends_with(".userdb.txt"); });
}

int BackupManager::Manifest::statsCount() const {
    return countKeys(files, [](const std::string& key) { return key.starts_with("stats/"); });
}

BackupManager::Manifest BackupManager::Manifest::fromJSON(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("a manifest is not a JSON object");
    return {
        .format = requiredValue(object, "format", text),
        .version = requiredValue(object, "version", integer),
        .created = requiredValue(object, "created", createdDate),
        .appVersion = optionalValue(object, "appVersion", text),
        .includesStats = requiredValue(object, "includesStats", boolean),
        .files = requiredValue(object, "files", textMap),
        .directories = optionalValue(object, "directories", textList),
        .contents = optionalValue(object, "contents", contentsValue).value_or(Contents::workspaceData),
    };
}

json BackupManager::Manifest::toJSON() const {
    json object = {{"format", format},
                   {"version", version},
                   {"created", iso8601String(created)},
                   {"includesStats", includesStats},
                   {"files", json(files)}};
    if (appVersion) object["appVersion"] = *appVersion;
    if (directories) object["directories"] = *directories;
    if (contents == Contents::wholeFolder) object["contents"] = wholeFolderName;
    return object;
}

// MARK: Creation

BackupManager::BackupManager(TOVIPaths paths, fs::path statsDirectory, std::optional<fs::path> safetyDirectory)
    : paths(std::move(paths)), statsDirectory(std::move(statsDirectory)),
      safetyDirectory(safetyDirectory ? std::move(*safetyDirectory) : defaultSafetyDirectory()) {}

fs::path BackupManager::defaultSafetyDirectory() { return BaseDirectories::toviData() / "backups"; }

std::optional<fs::path> BackupManager::snapshotFolder(const TOVIPaths& paths) {
    const auto record = ConfigValue::loadIfReadable(paths.userDataDir / "installation.yaml");
    const ConfigValue* id = record ? (*record)["installation_id"] : nullptr;
    const auto name = id ? id->stringValue() : std::nullopt;
    // The identifier becomes a folder name below, so a value that would lead to another folder,
    // such as ".." or one with a slash, gives no snapshot folder at all.
    if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos)
        return std::nullopt;
    const ConfigValue* configured = (*record)["sync_dir"];
    const auto syncDir = configured ? configured->stringValue() : std::nullopt;
    // A relative sync_dir is ignored in favour of "sync" in the user folder. With sync_dir
    // "/d/cloud" and the identifier "mac" the result is "/d/cloud/mac".
    return (syncDir && fs::path(*syncDir).is_absolute() ? fs::path(*syncDir) : paths.userDataDir / "sync") / *name;
}

namespace {

// A patch file the programs compose from the layers: the layers are backed up,
// the file is written anew by the next deploy.
bool isManagedPatchFile(const fs::path& file) {
    if (!file.filename().string().ends_with(".custom.yaml")) return false;
    const auto head = readFileIfPresent(file);
    // The name alone is not enough: a patch file written by hand lacks the marker at its start and
    // is therefore backed up. So is one that is absent on reading, since no marker was seen.
    return head && head->starts_with(ConfigLayers::shimMarker);
}

// The snapshots of this installation in a sync folder the user keeps outside
// the user data folder: they hold the learned words as well.
void addSnapshotsKeptElsewhere(Plan& plan, const TOVIPaths& paths) {
    const auto folder = BackupManager::snapshotFolder(paths);
    if (!folder) return;
    // Worked out from the path text alone. For user folder "/d/rime", "/d/rime/sync" gives "sync"
    // and counts as inside, while "/d/cloud" gives "../cloud" and counts as outside.
    const fs::path relative = folder->parent_path().lexically_relative(paths.userDataDir);
    if (!relative.empty() && *relative.begin() != "..") return;  // inside: taken with the folder
    std::error_code error;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".userdb.txt") || typeOf(it->path()) != fs::file_type::regular) continue;
        const std::string member = "rime/sync/" + folder->filename().string() + "/" + name;
        // The user folder's own "sync" may hold a snapshot with the same member path. It gives way
        // to the one in the configured folder, so that a member never has two sources.
        std::erase_if(plan, [&](const auto& item) { return item.first == member; });
        plan.emplace_back(member, it->path());
    }
}

} // namespace

// Collects candidates from the fixed entries under "tovi", the top of the user folder, the sync
// snapshots and the statistics, then filters them all by path. Files that can't be listed or are
// links are left out without an error. A rule changed here usually needs the same change in
// isAllowedFile, or the filter at the end removes the new files again.
Plan BackupManager::plan(bool includeStats, Contents contents, const std::vector<std::string>& unreadableDictionaries) const {
    Plan plan;
    const fs::path& user = paths.userDataDir;
    const bool wholeFolder = contents == Contents::wholeFolder;
    // typeOf judges only the last component of a path, so "tovi" itself is tested here; if it were
    // a link, the entries below would be reached through it.
    if (typeOf(user / "tovi") == fs::file_type::directory)
        for (const std::string& name : toviEntries()) addTree(plan, user / "tovi" / name, "rime/tovi/" + name);

    for (const fs::path& entry : sortedEntries(user)) {
        const std::string name = entry.filename().string();
        // "tovi" was handled above by its own list, so its other contents stay out of a
        // whole-folder backup as well.
        if (name.starts_with(".") || name == "tovi") continue;
        if (wholeFolder ? name == "build" : excludedRootDirectories().contains(name)) continue;
        const auto type = typeOf(entry);
        // Dictionary databases are not copied as they stand: learned words travel as ".userdb.txt"
        // snapshots, and unreadable databases are added further down under another name.
        if (type == fs::file_type::directory && !name.ends_with(".userdb")) addTree(plan, entry, "rime/" + name);
        else if (type == fs::file_type::regular && (wholeFolder || (isRootFile(name) && !isManagedPatchFile(entry))))
            plan.emplace_back("rime/" + name, entry);
    }

    // The loop above skipped "sync" for this kind of backup, so the snapshots are picked out here,
    // exactly one folder deep and for each installation found. A whole-folder backup already has
    // them from addTree.
    if (!wholeFolder && typeOf(user / "sync") == fs::file_type::directory) {
        std::error_code error;
        for (fs::directory_iterator folders(user / "sync", error), end; !error && folders != end; folders.increment(error)) {
            if (typeOf(folders->path()) != fs::file_type::directory) continue;
            // A separate error code lets the outer loop go on to the next installation when one
            // folder can't be read.
            std::error_code inner;
            for (fs::directory_iterator files(folders->path(), inner); !inner && files != end; files.increment(inner)) {
                const std::string name = files->path().filename().string();
                if (name.ends_with(".userdb.txt") && typeOf(files->path()) == fs::file_type::regular)
                    plan.emplace_back("rime/sync/" + folders->path().filename().string() + "/" + name, files->path());
            }
        }
    }

    if (wholeFolder) {
        addSnapshotsKeptElsewhere(plan, paths);
        for (const std::string& name : unreadableDictionaries)
            if (name.ends_with(".userdb") && isPlainFileName(name))
                addTree(plan, user / name, "rime/" + name + ".unreadable");
    }
    if (includeStats) addTree(plan, statsDirectory, "stats");
    // The loops test names such as "build" only at the top level; this applies the component rules
    // at every depth, so "rime/lua/build/x.lua" is dropped here.
    std::erase_if(plan, [&](const auto& item) { return !isAllowedFile(item.first, contents); });
    return plan;
}

namespace {

// An archive its own opening would refuse is refused before anything is
// copied: the plan's files alone, without the folders and the manifest.
void refuseOversizedPlan(const Plan& plan) {
    // A plan of exactly maximumMembers files passes here but can still be refused by validateTree
    // in create, once folders and the manifest are added.
    if (plan.size() > BackupManager::maximumMembers) throw BackupManager::BackupError::resourceLimit();
    uint64_t bytes = 0;
    for (const auto& [relative, source] : plan) {
        std::error_code error;
        bytes += fs::file_size(source, error);
        if (bytes > BackupManager::maximumBytes) throw BackupManager::BackupError::resourceLimit();
    }
}

} // namespace

// The destination is written last, so a plan over the limit, a failed copy or a refused tree
// leaves it untouched. The returned manifest is the one stored in the archive.
BackupManager::Manifest BackupManager::create(const fs::path& destination, bool includeStats,
                                              std::optional<std::string> appVersion, Date now,
                                              Contents contents,
                                              const std::vector<std::string>& unreadableDictionaries) const {
    const Plan taken = plan(includeStats, contents, unreadableDictionaries);
    refuseOversizedPlan(taken);
    const TemporaryDirectory staging("tovi-backup-");
    const fs::path root = staging.path() / rootFolder;
    std::map<std::string, std::string> hashes;
    for (const auto& [relative, source] : taken) {
        const fs::path copy = root / relative;
        fs::create_directories(copy.parent_path());
        copyFile(source, copy);
        // The copy is hashed, not the source, so the hash matches the archived bytes even if the
        // source changes meanwhile.
        hashes[relative] = SHA256::ofFile(copy);
    }
    Manifest manifest{
        .format = format,
        .version = 2,
        .created = now,
        .appVersion = std::move(appVersion),
        .includesStats = includeStats,
        .files = std::move(hashes),
        .directories = replacementDirectories(),
        .contents = contents,
    };
    // The manifest lists these folders as its directories, so they are created even when no
    // planned file lies in them.
    for (const std::string& folder : replacementDirectories()) fs::create_directories(root / folder);
    // Written after the hashes are complete, and not listed among them, since a file can't contain
    // its own hash.
    writeFileAtomically(root / "manifest.json", encodeJSON(manifest.toJSON()));
    // With its folders and manifest, judged as its opening will judge it.
    validateTree(staging.path(), maximumMembers, maximumBytes);
    try {
        ZipArchive::write(root, destination, true);
    } catch (const ZipError& error) {
        throw BackupError::archiveFailed(error.subject());
    }
    return manifest;
}

// Dots stand between hours, minutes and seconds because a colon is not allowed in file names on
// every system. Two stamps within the same second are identical.
std::string BackupManager::stamp(Date now) { return localDateString(now, "%Y-%m-%d %H.%M.%S"); }

std::string BackupManager::suggestedName(Date now) {
    return "托维输入法备份 " + stamp(now) + "." + fileExtension;
}

bool BackupManager::isRootFile(std::string_view name) {
    // Every configuration and text a deploy may read (a setup's own
    // default.yaml, the files its schemas include, phrase tables), and
    // scripts; not librime's record of this installation and its state.
    if (name == "installation.yaml" || name == "user.yaml") return false;
    return name.ends_with(".yaml") || name.ends_with(".txt") || name.ends_with(".lua");
}

// Judges a member by its path alone, without touching the disk. The order of the tests matters,
// since each branch relies on the ones before it having returned.
bool BackupManager::isAllowedFile(std::string_view path, Contents contents) {
    const auto parts = components(path);
    if (parts.size() < 2 || !std::all_of(parts.begin(), parts.end(), isAcceptableComponent)) return false;
    if (parts[0] == "stats") return true;
    if (parts[0] != "rime") return false;
    if (parts[1] == "tovi") {
        // "rime/tovi" on its own looks up an empty name and is refused, which makes reading
        // parts[2] on the next line valid.
        if (!contains(toviEntries(), parts.size() > 2 ? parts[2] : "")) return false;
        // A folder entry needs something inside it and a file entry must end there:
        // "rime/tovi/generated/a.yaml" and "rime/tovi/features.json" pass, "rime/tovi/generated"
        // does not.
        return contains(toviFolderEntries(), parts[2]) ? parts.size() >= 4 : parts.size() == 3;
    }
    // Placed after the "tovi" rule, so that folder's list binds a whole-folder backup too.
    if (contents == Contents::wholeFolder) return true;
    // Must come before the excluded names, which contain "sync" and would refuse the snapshots.
    if (parts[1] == "sync") return parts.size() == 4 && parts[3].ends_with(".userdb.txt");
    if (excludedRootDirectories().contains(parts[1])) return false;
    // Inside a subfolder the extension doesn't matter: "rime/lua/notes.md" passes, while
    // "rime/notes.md" fails isRootFile.
    return parts.size() >= 3 || isRootFile(parts[1]);
}

} // namespace tovi
