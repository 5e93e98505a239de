/*
 * Turns the listing of a source folder into an ordered list of actions, changing nothing on disk.
 * plan() takes the names from sortedEntryNames() and a configured sync folder from
 * customSyncDir(), then sends each name down a chain of tests in which the first match decides.
 * Tests on the name alone come before the one that looks at the entry itself. execute() later
 * works through the actions in the order set here.
 */
#include "TOVICore/Maintenance/SquirrelImporter.h"

#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tovi {

namespace fs = std::filesystem;

namespace {

struct SkippedName {
    std::string_view name;
    std::string_view reason;
};

// Names match exactly, case included. Without its row, weasel.custom.yaml would be planned as the
// patch of a schema called "weasel", because of its ending.
constexpr std::array<SkippedName, 10> skippedNames = {{
    {"build", "compiled output; TOVI rebuilds it"},
    {"installation.yaml", "per-installation identity"},
    {"user.yaml", "per-installation state"},
    {"squirrel.yaml", "Squirrel frontend defaults; TOVI ships tovi.yaml"},
    {"weasel.yaml", "Windows frontend"},
    {"weasel.custom.yaml", "Windows frontend"},
    {"trash", "librime trash folder"},
    {".git", "version control metadata"},
    {".DS_Store", "Finder metadata"},
    // An old TOVI workspace (or a folder synced with one) would otherwise
    // replace this workspace's layers, manifests, backups and lock.
    {"tovi", "TOVI workspace folder; kept as it is"},
}};

constexpr std::array<std::string_view, 8> repositoryNames = {
    "README", "LICENSE", "go.work", "go.work.sum", "Makefile", "others", "node_modules", "package.json"};

constexpr std::string_view customSuffix = ".custom.yaml";

std::optional<std::string_view> skipReason(std::string_view name) {
    for (const SkippedName& skipped : skippedNames)
        if (skipped.name == name) return skipped.reason;
    return std::nullopt;
}

// Why an entry that would be copied or adopted as a patch is left alone: its
// name can't be written into the report, it's a link to anything but a regular
// file (a copied link would lead out of the workspace), or it's neither a
// regular file nor a folder (reading a FIFO would wait forever).
std::optional<std::string_view> unimportableReason(const fs::path& entry) {
    const std::string name = entry.filename().string();
    if (!isValidUTF8(name)) return "file name is not UTF-8 text";
    std::error_code error;
    // The first status describes the entry itself, the second what a link leads to. With the
    // error_code overloads a dangling link doesn't throw: its followed status is "not found",
    // which the regular-file test below turns into a reason.
    const fs::file_status own = fs::symlink_status(entry, error);
    const fs::file_status followed = fs::status(entry, error);
    if (fs::is_symlink(own)) {
        if (fs::is_directory(followed)) return "symbolic link to a folder; not followed";
        if (!fs::is_regular_file(followed)) return "symbolic link that leads to no regular file";
    } else if (!fs::is_regular_file(own) && !fs::is_directory(own)) {
        return "special file (FIFO, socket or device), not Rime data";
    }
    // Folders pass the tests above, so one named "x.custom.yaml" has to be caught here, before
    // plan() takes it for a patch.
    if (name.ends_with(customSuffix) && !fs::is_regular_file(followed)) return "folder, not a patch file";
    return std::nullopt;
}

// The name must end in customSuffix, which plan() checks first. "luna.custom.yaml" has 16
// characters, the suffix 12, so the remaining 4 give the schema "luna". The base can't be empty
// here, since a bare ".custom.yaml" is already skipped as hidden.
ConfigTarget targetOfCustomFile(std::string_view name) {
    const std::string base(name.substr(0, name.size() - customSuffix.size()));
    if (base == "default") return ConfigTarget::defaultConfig();
    if (base == "squirrel") return ConfigTarget::frontend();
    return ConfigTarget::schema(base);
}

} // namespace

// Works on the text alone: "/a/b/../c/" becomes "/a/c/", then "/a/c". The root "/" has no relative
// part and stays as it is. execute() compares two source paths in this form, so a trailing slash
// doesn't count as a mismatch.
fs::path SquirrelImporter::standardized(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

SquirrelImporter::Action SquirrelImporter::Action::copy(std::string name) {
    return {Kind::copy, std::move(name), std::nullopt, {}};
}

SquirrelImporter::Action SquirrelImporter::Action::importCustom(std::string name, ConfigTarget target) {
    return {Kind::importCustom, std::move(name), std::move(target), {}};
}

SquirrelImporter::Action SquirrelImporter::Action::importSnapshots(std::string folder) {
    return {Kind::importSnapshots, std::move(folder), std::nullopt, {}};
}

SquirrelImporter::Action SquirrelImporter::Action::skip(std::string name, std::string reason) {
    return {Kind::skip, std::move(name), std::nullopt, std::move(reason)};
}

std::vector<std::string> SquirrelImporter::Plan::copies() const {
    std::vector<std::string> names;
    for (const Action& action : actions)
        if (action.kind == Action::Kind::copy) names.push_back(action.name);
    return names;
}

// Dereferencing the target relies on importCustom actions being built by their factory, which
// always sets it.
std::vector<std::pair<std::string, ConfigTarget>> SquirrelImporter::Plan::customs() const {
    std::vector<std::pair<std::string, ConfigTarget>> pairs;
    for (const Action& action : actions)
        if (action.kind == Action::Kind::importCustom) pairs.emplace_back(action.name, *action.target);
    return pairs;
}

// A directory iterator gives no fixed order; sorting makes the plan repeatable. Names with equal
// NFC forms are ordered by their own bytes. The name as found on disk is returned, not the key,
// because callers build paths from it.
std::vector<std::string> SquirrelImporter::sortedEntryNames(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> keyed;  // (NFC form, name)
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // std::move is just a cast here: the name is emptied inside emplace_back, after
        // canonicalForm has read it.
        keyed.emplace_back(canonicalForm(name), std::move(name));
    }
    // UTF-8 bytes sort in code-point order.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> names;
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
    return names;
}

std::optional<fs::path> SquirrelImporter::customSyncDir() const {
    const auto installation = ConfigValue::loadIfReadable(source / "installation.yaml");
    if (!installation) return std::nullopt;
    const ConfigValue* value = (*installation)["sync_dir"];
    const auto text = value ? value->stringValue() : std::nullopt;
    // A blank value counts as unset, so plan() falls back to the "sync" entry. Trimming serves
    // this test alone; the path is built from the untrimmed text.
    if (!text || trimmingWhitespace(*text).empty()) return std::nullopt;
    const fs::path expanded = BaseDirectories::expandingTilde(*text);
    // A relative value is taken from the source folder: "backup" in "/home/u/Rime" gives
    // "/home/u/Rime/backup".
    return standardized(expanded.is_absolute() ? expanded : source / expanded);
}

SquirrelImporter::Plan SquirrelImporter::plan() const {
    const std::vector<std::string> names = sortedEntryNames(source);
    const std::optional<fs::path> syncDir = customSyncDir();

    Plan plan{source, {}};
    for (const std::string& name : names) {
        // This lookup runs before the general tests, so ".git" gets its own reason instead of the
        // one for hidden files.
        if (const auto reason = skipReason(name)) {
            plan.actions.push_back(Action::skip(name, std::string(*reason)));
        } else if (name.starts_with('.')) {
            plan.actions.push_back(Action::skip(name, "hidden file or folder, not Rime data"));
        } else if (std::ranges::find(repositoryNames, name) != repositoryNames.end() || name.ends_with(".md")) {
            plan.actions.push_back(Action::skip(name, "repository file, not Rime data"));
        } else if (name.ends_with(".userdb")) {
            plan.actions.push_back(Action::skip(name, "live LevelDB; merged through sync snapshots instead"));
        } else if (name == "sync") {
            // A plan holds at most one importSnapshots action: either this one or the one appended
            // after the loop. With neither, execute() warns that there is no sync folder.
            plan.actions.push_back(syncDir ? Action::skip(name, "installation.yaml selects a different sync directory")
                                           : Action::importSnapshots(name));
        } else if (const auto reason = unimportableReason(source / name)) {
            plan.actions.push_back(Action::skip(name, std::string(*reason)));
        } else if (name.ends_with(customSuffix)) {
            plan.actions.push_back(Action::importCustom(name, targetOfCustomFile(name)));
        } else {
            // Whatever no test above has claimed is copied, folders and unknown file types
            // included.
            plan.actions.push_back(Action::copy(name));
        }
    }
    if (syncDir) plan.actions.push_back(Action::importSnapshots(syncDir->string()));
    return plan;
}

} // namespace tovi
