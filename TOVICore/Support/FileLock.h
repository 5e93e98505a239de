#pragma once

#include <filesystem>

namespace tovi {

// An exclusive advisory lock (flock) on a file, waited for and held while the
// value lives; the file (0600) and its folder are created when missing. Other
// processes taking the same lock wait, and so would a second lock of this
// process on the same file: never nest two. Throws
// std::filesystem::filesystem_error naming the file when it can't be opened or
// locked.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int descriptor_;
};

} // namespace tovi
