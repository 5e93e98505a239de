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

// The name writeFileAtomically and the archive writer give the file they
// write before it takes its place: "." + the file's name + "." + six letters
// or digits of mkstemp.
bool isAtomicWritersTemporary(std::string_view name) {
    constexpr size_t suffix = 7;  // ".XXXXXX"
    if (name.size() < 2 + suffix || name.front() != '.' || name[name.size() - suffix] != '.') return false;
    return std::all_of(name.end() - 6, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

void removeStaleAtomicWritersTemporaries(const fs::path& folder, std::chrono::system_clock::time_point limit) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (isAtomicWritersTemporary(it->path().filename().string()) && isStale(it->path(), limit) &&
            it->symlink_status(ignored).type() == fs::file_type::regular)
            fs::remove(it->path(), ignored);
    }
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
    // The files the programs write: the workspace's own and those of TOVI's folder in it.
    removeStaleAtomicWritersTemporaries(*userDataDir, limit);
    const fs::path toviFolder = *userDataDir / "tovi";
    if (fs::is_directory(fs::symlink_status(toviFolder, ignored))) {
        removeStaleAtomicWritersTemporaries(toviFolder, limit);
        std::error_code listError;
        for (fs::recursive_directory_iterator it(toviFolder, listError), end; !listError && it != end;
             it.increment(listError))
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) removeStaleAtomicWritersTemporaries(it->path(), limit);
    }
}

} // namespace tovi
