/*
 * Finds folders from which an existing RIME setup can be imported. The list from candidates is the
 * common base: first walks it in order and tests each folder with a trial import plan, while named
 * only compares paths. Both comparisons of folders go through resolved, so links and trailing
 * slashes don't matter.
 */
#include "TOVICore/Maintenance/ImportSource.h"

#include "TOVICore/Maintenance/SquirrelImporter.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/RimeFrontend.h"

#include <algorithm>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// Links resolved as far as the path exists; "dir/" is dir.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path folder = fs::weakly_canonical(path, error);
    // A path that can't be resolved is still tidied as text, so it can be compared.
    if (error) folder = path.lexically_normal();
    // "a/b/" has an empty file name and becomes "a/b"; the second test leaves the root "/" alone.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

bool sameFolder(const fs::path& a, const fs::path& b) { return resolved(a) == resolved(b); }

// Only builds the plan and looks at its actions; a single one that isn't a skip is enough. A
// failure counts as no data, so the search goes on to the next candidate.
bool holdsRimeData(const TOVIPaths& workspace, const fs::path& folder) {
    try {
        const auto actions = SquirrelImporter(workspace, folder).plan().actions;
        return std::any_of(actions.begin(), actions.end(), [](const SquirrelImporter::Action& action) {
            return action.kind != SquirrelImporter::Action::Kind::skip;
        });
    } catch (const std::exception&) {
        return false;  // missing or unreadable
    }
}

} // namespace

std::vector<ImportSource> ImportSource::candidates(const TOVIPaths& workspace) {
    std::vector<ImportSource> frontends;
    for (const auto kind : {RimeFrontend::Kind::fcitx5, RimeFrontend::Kind::ibus}) {
        const RimeFrontend frontend{kind};
        frontends.push_back({frontend.userDataDir(), std::string(frontend.name())});
    }
    // These three are listed whether or not their folders exist.
    frontends.push_back({BaseDirectories::configHome() / "fcitx/rime", "Fcitx 4"});

    std::vector<ImportSource> sources;
    for (ImportSource& source : frontends)
        if (!sameFolder(source.folder, workspace.userDataDir)) sources.push_back(std::move(source));
    std::error_code error;
    if (fs::is_directory(TOVIPaths::squirrelUserDir(), error)) sources.push_back({TOVIPaths::squirrelUserDir(), "鼠须管"});
    return sources;
}

std::optional<ImportSource> ImportSource::first(const TOVIPaths& workspace) {
    for (ImportSource& source : candidates(workspace))
        if (holdsRimeData(workspace, source.folder)) return std::move(source);
    return std::nullopt;
}

// Builds no import plan, so an empty folder of a known program still matches.
std::optional<ImportSource> ImportSource::named(const TOVIPaths& workspace, const fs::path& folder) {
    for (ImportSource& source : candidates(workspace))
        if (sameFolder(source.folder, folder)) return std::move(source);
    return std::nullopt;
}

} // namespace tovi
