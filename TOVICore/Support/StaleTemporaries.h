#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace tovi {

// What a run ended by SIGKILL (which can't be caught) leaves behind: the
// programs' own files and folders in the temporary folder ("tovi-download-…",
// "tovi-pkg-…", "tovi-set-…" and the like) and, in the workspace, the scratch
// database librime's sync merges a snapshot through (".temp.userdb") and the
// temporaries of the atomic writer (".<name>.XXXXXX") in the workspace and in
// its "tovi" folder. Removes
// those older than a day and owned by this user: a younger one may belong to
// a run still going, and another user's are not ours to touch. A scratch
// database whose lock a program holds stays. Failures are ignored.
void removeStaleTemporaries(const std::optional<std::filesystem::path>& userDataDir = std::nullopt,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace tovi
