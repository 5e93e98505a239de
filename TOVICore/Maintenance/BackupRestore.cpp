/*
 * Puts an opened backup in place of the workspace's data. restore() first checks every target,
 * then saves the current state as an automatic backup, and only then starts to change the
 * workspace. From there on a Replacement moves old items into a hidden folder beside the automatic
 * backup and journals each move, so that undo() can walk the journal backwards. That folder is
 * deleted after success or a full undo, and stays when the undo was incomplete.
 */
#include "TOVICore/Maintenance/BackupManager.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UUID.h"

#include <algorithm>

namespace tovi {

namespace fs = std::filesystem;

namespace {

using BackupError = BackupManager::BackupError;

// The closing slash makes a prefix test stop at a whole name: "/a/rime-old" begins with "/a/rime"
// but not with "/a/rime/".
std::string withSlash(const fs::path& folder) {
    std::string text = folder.string();
    if (!text.ends_with('/')) text += '/';
    return text;
}

// Compares text only, so both paths must already be in the same normal form. A folder isn't inside
// itself.
bool isInside(const fs::path& path, const fs::path& folder) { return path.string().starts_with(withSlash(folder)); }

fs::path standardized(const fs::path& path) {
    fs::path normal = fs::absolute(path).lexically_normal();
    // A path such as "/a/b/" has an empty last name, which would make parent_path() return "/a/b"
    // instead of "/a"; the trailing slash is dropped here. The root "/" stays as it is.
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

// The path with its symbolic links resolved as far as it exists.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    const fs::path result = fs::weakly_canonical(path, error);
    return error ? standardized(path) : standardized(result);
}

// Where a member goes: the statistics folder for "stats/", else the user data folder.
struct Target {
    std::string key;
    fs::path root;
    fs::path path;
};

Target targetOf(const BackupManager& manager, const std::string& key) {
    const auto slash = key.find('/');
    // "stats/x" becomes "x" in the statistics folder and "rime/tovi/y" becomes "tovi/y" in the
    // user data folder. In a key without a slash, npos + 1 wraps to 0 and the whole key is kept.
    const fs::path root = key.starts_with("stats/") ? manager.statsDirectory : manager.paths.userDataDir;
    return {key, root, root / key.substr(slash + 1)};
}

// The members the programs write readable by their owner alone (the AI
// provider's extra request fields, the snippets, the usage statistics): never
// wider after a restore, whatever the archive says.
bool isPrivateMember(const std::string& key) {
    return key == "rime/tovi/features.json" || key == "rime/tovi/snippets.json" || key.starts_with("stats/");
}

// The replacement of a restore: every change is journalled so that a failure
// can put back what was there before.
class Replacement {
public:
    Replacement(fs::path setAside, std::vector<fs::path> replacedFolders)
        : setAside_(std::move(setAside)), replacedFolders_(std::move(replacedFolders)) {}

    // Moves the item at the target (if any) aside and journals it.
    void setAside(const fs::path& target, const fs::path& root) {
        std::optional<fs::path> saved;
        if (itemExists(target)) {
            // Saved items are named by their journal position, "0", "1" and so on, so two items
            // with the same file name don't collide.
            saved = setAside_ / std::to_string(journal_.size());
            moveItem(target, *saved);
        }
        // Journalled after the move, so a move that throws leaves no entry and undo() won't delete
        // at that target. An entry without a saved item means that nothing was there before.
        journal_.push_back({target, root, saved});
    }

    // Collects the missing folders from the inside out and creates them from the outside in: for
    // "/w/a/b/f" with only "/w" present, first "/w/a", then "/w/a/b".
    void createParents(const fs::path& item) {
        std::vector<fs::path> missing;
        for (fs::path folder = item.parent_path(); !itemExists(folder) && folder != folder.parent_path();
             folder = folder.parent_path())
            missing.push_back(folder);
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
            fs::create_directory(*folder);
            // Folders in a replaced folder needn't be recorded, as undo() removes that whole
            // folder at once.
            const bool insideReplaced = std::any_of(replacedFolders_.begin(), replacedFolders_.end(), [&](const fs::path& replaced) {
                return *folder == replaced || isInside(*folder, replaced);
            });
            if (!insideReplaced) created_.push_back(*folder);
        }
    }

    // Puts everything back; false when some step failed.
    bool undo() {
        bool complete = true;
        for (auto entry = journal_.rbegin(); entry != journal_.rend(); ++entry) {
            try {
                // Checked again because the tree may have changed since the move, and a link on
                // the way would send the deletion elsewhere. Such an entry is skipped and the
                // others are still put back.
                BackupManager::validateTarget(entry->target, entry->root);
            } catch (const BackupError&) {
                complete = false;
                continue;
            }
            std::error_code error;
            if (itemExists(entry->target)) {
                fs::remove_all(entry->target, error);
                if (error) {
                    complete = false;
                    continue;
                }
            }
            if (!entry->saved) continue;
            try {
                moveItem(*entry->saved, entry->target);
            } catch (const fs::filesystem_error&) {
                complete = false;
            }
        }
        // Innermost folders come first, since they were created last. One that holds something by
        // now is left in place and doesn't count as a failure.
        for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
            std::error_code error;
            const bool empty = fs::is_empty(*folder, error);
            if (!error && empty) fs::remove(*folder, error);
            if (error) complete = false;
        }
        return complete;
    }

private:
    struct Entry {
        fs::path target;
        fs::path root;
        std::optional<fs::path> saved;
    };

    fs::path setAside_;
    std::vector<fs::path> replacedFolders_;
    std::vector<Entry> journal_;
    std::vector<fs::path> created_;
};

// Removes the opened backup's staging folder however the restore ends.
struct Spent {
    const BackupManager::Opened& opened;
    ~Spent() { BackupManager::close(opened); }
};

} // namespace

fs::path BackupManager::restore(const Opened& opened, Date now) const {
    const Spent spent{opened};

    // Time may have passed since open(), so the staged tree is checked again before it is used.
    validateTree(opened.staging, maximumMembers, maximumBytes);
    std::vector<Target> targets;
    for (const auto& [key, hash] : opened.manifest.files) {
        if (!isAllowedFile(key, opened.manifest.contents)) throw BackupError::unsafePath(key);
        targets.push_back(targetOf(*this, key));
        // All targets are checked before the first change, so a bad path ends the restore with the
        // workspace untouched.
        validateTarget(targets.back().path, targets.back().root);
    }
    std::vector<std::string> replaced;
    for (const std::string& folder : replacementDirectories()) {
        const bool listed = std::any_of(opened.manifest.files.begin(), opened.manifest.files.end(),
                                        [&](const auto& file) { return file.first.starts_with(folder + "/"); });
        // A version 2 backup replaces every one of these folders, so one that is empty in the
        // backup ends up empty in the workspace. A version 1 backup replaces just those for which
        // it lists a file.
        if (opened.manifest.version >= 2 || listed) replaced.push_back(folder);
    }
    std::vector<fs::path> replacedTargets;
    for (const std::string& folder : replaced) {
        replacedTargets.push_back(targetOf(*this, folder).path);
        validateTarget(replacedTargets.back(), paths.userDataDir);
    }

    const fs::path automatic =
        claimUnusedName(safetyDirectory, "恢复前自动备份 " + stamp(now), std::string(".") + fileExtension);
    try {
        create(automatic, opened.manifest.includesStats, std::nullopt, now, opened.manifest.contents);
    } catch (...) {
        std::error_code ignored;
        // Takes away what was begun under the claimed name, so that no incomplete backup stays in
        // the safety folder. The workspace needs no undo yet.
        fs::remove(automatic, ignored);
        throw;
    }
    const fs::path setAside = safetyDirectory / (".restore-" + randomUUIDString());
    fs::create_directories(setAside);

    Replacement replacement(setAside, replacedTargets);
    try {
        for (const fs::path& folder : replacedTargets) {
            // Checked a second time, as making the automatic backup may have taken a while.
            validateTarget(folder, paths.userDataDir);
            replacement.setAside(folder, paths.userDataDir);
            replacement.createParents(folder);
            // The folder is made at once, because the loop below creates parents only for listed
            // files and would leave out an empty folder.
            fs::create_directory(folder);
        }
        for (const Target& listed : targets) {
            const Target target = targetOf(*this, listed.key);
            validateTarget(target.path, target.root);
            const bool inReplacedFolder = std::any_of(replaced.begin(), replaced.end(), [&](const std::string& folder) {
                return target.key.starts_with(folder + "/");
            });
            // A file in a replaced folder has nothing left to set aside: the old one went away
            // with its folder, and undo() removes the new one the same way.
            if (!inReplacedFolder) replacement.setAside(target.path, target.root);
            replacement.createParents(target.path);
            // The copy takes the staged file's mode from its creation on.
            const fs::path staged = opened.content / target.key;
            if (isPrivateMember(target.key))
                fs::permissions(staged, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove);
            copyFile(staged, target.path);
        }
    } catch (...) {
        // The set-aside folder is kept here, since it may hold items that couldn't be put back;
        // the error carries its path.
        if (!replacement.undo()) throw BackupError::rollbackFailed(setAside.string());
        std::error_code ignored;
        fs::remove_all(setAside, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(setAside, ignored);
    return automatic;
}

// Tests the target twice. First its parent, with links resolved, must be the resolved root or lie
// in it. Then the plain path must lie below the plain root, with no link between them.
void BackupManager::validateTarget(const fs::path& target, const fs::path& root) {
    const fs::path resolvedRoot = resolved(root);
    const fs::path resolvedParent = resolved(standardized(target).parent_path());
    if (resolvedParent != resolvedRoot && !isInside(resolvedParent, resolvedRoot))
        throw BackupError::unsafePath(target.string());

    const fs::path plainTarget = standardized(target);
    const fs::path plainRoot = standardized(root);
    if (!isInside(plainTarget, plainRoot)) throw BackupError::unsafePath(target.string());
    // Walks from the target up to the root, which isn't tested itself and so may be a link: for
    // root "/w" and target "/w/a/b" it looks at "/w/a/b" and "/w/a". Items that don't exist yet
    // pass.
    for (fs::path item = plainTarget; item != plainRoot && isInside(item, plainRoot); item = item.parent_path()) {
        std::error_code error;
        if (fs::symlink_status(item, error).type() == fs::file_type::symlink && !error)
            throw BackupError::unsafePath(target.string());
    }
}

} // namespace tovi
