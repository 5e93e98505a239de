/*
 * Keeps an exclusive lock on a file for as long as an object lives: the constructor opens the file
 * and waits, the destructor unlocks and closes.
 */
#include "TOVICore/Support/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tovi {

FileLock::FileLock(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    // Close on exec: a child process must not keep the file locked.
    descriptor_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor_ < 0) throw std::filesystem::filesystem_error("open", file, std::error_code(errno, std::generic_category()));
    int result;
    do {
        // A signal can end the wait with EINTR and no lock held, so it is asked for again.
        result = ::flock(descriptor_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved first, since close() may change errno.
        const int error = errno;
        ::close(descriptor_);
        throw std::filesystem::filesystem_error("lock", file, std::error_code(error, std::generic_category()));
    }
}

FileLock::~FileLock() {
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

} // namespace tovi
