#include "TOVICore/Support/StaleTemporaries.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// The names the core and the tool give their temporary files and folders.
constexpr std::array<std::string_view, 7> temporaryPrefixes = {
    "tovi-download-", "tovi-pkg-", "tovi-set-", "tovi-dry-run-", "tovi-backup-", "tovi-restore-", "tovi-diagnostics-",
};

constexpr std::chrono::hours staleAge{24};

// A file or folder (never followed through a link) of this user, last changed
// before the limit.
bool isStale(const fs::path& item, std::chrono::system_clock::time_point limit) {
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return false;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return false;
    return std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) < limit;
}

// Whether a program holds the lock of a LevelDB database folder.
bool isLocked(const fs::path& database) {
    const int descriptor = ::open((database / "LOCK").c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    const bool held = ::fcntl(descriptor, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    ::close(descriptor);
    return held;
}

} // namespace

void removeStaleTemporaries(const std::optional<fs::path>& userDataDir, std::chrono::system_clock::time_point now) {
    const auto limit = now - staleAge;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (!error) {
        for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            const bool ours = std::any_of(temporaryPrefixes.begin(), temporaryPrefixes.end(),
                                          [&](std::string_view prefix) { return name.starts_with(prefix); });
            std::error_code ignored;
            if (ours && isStale(it->path(), limit)) fs::remove_all(it->path(), ignored);
        }
    }
    if (!userDataDir) return;
    const fs::path scratch = *userDataDir / ".temp.userdb";
    std::error_code ignored;
    if (isStale(scratch, limit) && !isLocked(scratch)) fs::remove_all(scratch, ignored);
}

} // namespace tovi
