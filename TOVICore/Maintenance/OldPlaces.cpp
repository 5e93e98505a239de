#include "TOVICore/Maintenance/OldPlaces.h"

#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

enum class Outcome { moved, taken, failed };

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Across file systems an item is copied under a hidden name beside the
// target and renamed into place only once complete, then the original goes.
// A move stopped half-way leaves that copy, made again from the start next
// time, and never a partial item under the target's name; stopped after the
// rename, the next start finds the item in both places and keeps the old one
// aside.
Outcome copyAcross(const fs::path& from, const fs::path& to) {
    const fs::path copy = to.parent_path() / (".tovi-moving-" + to.filename().string());
    std::error_code error;
    fs::remove_all(copy, error);
    try {
        copyItemKeepingLinks(from, copy);
    } catch (const std::exception&) {
        fs::remove_all(copy, error);
        return Outcome::failed;
    }
    if (!renameWithoutReplacing(copy, to)) {
        const bool taken = errno == EEXIST || errno == ENOTEMPTY;
        fs::remove_all(copy, error);
        return taken ? Outcome::taken : Outcome::failed;
    }
    fs::remove_all(from, error);
    return Outcome::moved;
}

// A rename that never replaces what stands at the target, also when another
// process (the app and the tool it runs start together) moves the same item.
Outcome moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (renameWithoutReplacing(from, to)) return Outcome::moved;
    if (errno == EEXIST || errno == ENOTEMPTY) return Outcome::taken;
    if (errno != EXDEV) return Outcome::failed;
    if (itemExists(to)) return Outcome::taken;
    return copyAcross(from, to);
}

// Whether the item is the folder or lies in it.
bool isWithin(const fs::path& item, const fs::path& folder) {
    std::error_code error;
    return (fs::weakly_canonical(item, error).string() + "/").starts_with(fs::weakly_canonical(folder, error).string() + "/");
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

// The old path as it reads below the home folder ("Library/Logs/TOVI/x.log"),
// or from the root when it lies elsewhere.
fs::path belowHome(const fs::path& path) {
    const fs::path relative = path.lexically_relative(BaseDirectories::home());
    if (relative.empty() || *relative.begin() == "..") return path.relative_path();
    return relative;
}

void keepAside(const fs::path& item, std::vector<fs::path>& keptAside) {
    const fs::path aside = OldPlaces::keptAsideFolder() / belowHome(item);
    try {
        createDirectories(aside.parent_path(), 0700);
    } catch (const std::exception&) {
        return;
    }
    if (moveWithoutReplacing(item, aside) == Outcome::moved) keptAside.push_back(aside);
}

void merge(const fs::path& from, const fs::path& to, const std::vector<fs::path>& kept,
           std::vector<fs::path>& keptAside) {
    const auto within = [&](const fs::path& item, bool orAround) {
        return std::any_of(kept.begin(), kept.end(), [&](const fs::path& folder) {
            return isWithin(item, folder) || (orAround && isWithin(folder, item));
        });
    };
    if (!isFolder(from) || within(from, false)) return;
    try {
        createDirectories(to, 0700);
    } catch (const std::exception&) {
        return;
    }
    std::error_code error;
    std::vector<fs::path> items;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
        items.push_back(it->path());
    for (const fs::path& item : items) {
        if (item.filename().string().starts_with(".tovi-moving-") || within(item, true)) continue;
        const fs::path target = to / item.filename();
        if (moveWithoutReplacing(item, target) != Outcome::taken) continue;
        if (isFolder(item) && isFolder(target)) merge(item, target, kept, keptAside);
        else keepAside(item, keptAside);
    }
    fs::remove(from, error);  // only when emptied
}

} // namespace

std::vector<OldPlaces::Place> OldPlaces::places() {
    const fs::path library = BaseDirectories::home() / "Library";
    const fs::path data = BaseDirectories::toviData();
    std::vector<Place> places{
        {library / "Application Support/TOVI/Stats", data / "stats"},
        {library / "Application Support/TOVI", data},
        {library / "TOVI/Rime", data / "rime"},
        {library / "TOVI/Backups", data / "backups"},
        {library / "TOVI", data},
        {library / "Logs/TOVI", BaseDirectories::toviLogs()},
    };
    for (const auto kind : {RimeFrontend::Kind::fcitx5, RimeFrontend::Kind::ibus})
        places.push_back({RimeFrontend{kind}.userDataDir().parent_path() / "Backups", data / "backups"});
    return places;
}

fs::path OldPlaces::keptAsideFolder() { return BaseDirectories::toviData() / "old-places"; }

std::vector<fs::path> OldPlaces::moveAll(const std::optional<fs::path>& namedWorkspace) {
    std::vector<fs::path> kept;
    for (const auto& folder : {namedWorkspace, TOVIPaths::namedUserDir()})
        if (folder) kept.push_back(fs::absolute(*folder));
    std::vector<fs::path> keptAside;
    bool found = false;
    for (const Place& place : places()) {
        found = found || isFolder(place.from);
        merge(place.from, place.to, kept, keptAside);
    }
    if (!found) return keptAside;
    // The parents the old places made, when nothing else of the user's is in them.
    const fs::path library = BaseDirectories::home() / "Library";
    std::error_code error;
    for (const fs::path& folder : {library / "Application Support", library / "Logs", library})
        if (isFolder(folder)) fs::remove(folder, error);
    return keptAside;
}

std::optional<std::string> OldPlaces::notice(const std::vector<fs::path>& keptAside) {
    if (keptAside.empty()) return std::nullopt;
    // As short as the places allow: the app's banner shows two lines.
    return "TOVI 的文件已从旧位置移到 " + BaseDirectories::abbreviatingHome(BaseDirectories::toviData()) + " 和 " +
           BaseDirectories::abbreviatingHome(BaseDirectories::toviLogs()) + "；其中 " +
           std::to_string(keptAside.size()) + " 个在新位置已有同名文件，两份都保留了，旧的那份在 " +
           BaseDirectories::abbreviatingHome(keptAsideFolder()) + "。";
}

} // namespace tovi
