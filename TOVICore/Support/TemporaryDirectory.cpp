/*
 * Creates a uniquely named folder for a value's lifetime; the destructor deletes it with its
 * contents unless keep() ran first.
 */
#include "TOVICore/Support/TemporaryDirectory.h"

#include "TOVICore/Support/UUID.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace tovi {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory(std::string_view prefix)
    : path_(fs::temp_directory_path() / (std::string(prefix) + randomUUIDString())) {
    // mkdir fails on an existing path, so a folder someone else made is never taken over and later
    // deleted.
    if (::mkdir(path_.c_str(), 0700) != 0)
        throw fs::filesystem_error("create folder", path_, std::error_code(errno, std::generic_category()));
}

TemporaryDirectory::~TemporaryDirectory() {
    if (kept_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path TemporaryDirectory::keep() {
    kept_ = true;
    return path_;
}

} // namespace tovi
