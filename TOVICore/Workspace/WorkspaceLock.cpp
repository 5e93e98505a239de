/*
 * Locks a workspace by holding flock on an open lock file whose descriptor has one owner at a
 * time: acquire hands it to the returned value, a move passes it on and leaves -1 behind, and the
 * last owner unlocks and closes it.
 */
#include "TOVICore/Workspace/WorkspaceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tovi {

std::optional<WorkspaceLock> WorkspaceLock::acquire(const TOVIPaths& paths, bool wait) {
    std::error_code ignored;
    return acquire(paths, wait, ignored);
}

std::optional<WorkspaceLock> WorkspaceLock::acquire(const TOVIPaths& paths, bool wait, std::error_code& error) {
    error.clear();
    std::error_code folderError;  // reported only when the open below fails too
    std::filesystem::create_directories(paths.toviDir(), folderError);
    // Close on exec: a child process must not keep the workspace locked.
    const int fd = ::open((paths.toviDir() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = folderError ? folderError : std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    int result;
    // A signal can interrupt a waiting flock, which then fails with EINTR without having the lock,
    // so the call is repeated.
    do {
        result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno != EWOULDBLOCK) error = std::error_code(errno, std::generic_category());
        ::close(fd);
        return std::nullopt;
    }
    return WorkspaceLock(fd);
}

WorkspaceLock::WorkspaceLock(WorkspaceLock&& other) noexcept : descriptor_(other.descriptor_) {
    // Without this the destructor of the moved-from value would close the descriptor the new owner
    // relies on.
    other.descriptor_ = -1;
}

WorkspaceLock& WorkspaceLock::operator=(WorkspaceLock&& other) noexcept {
    if (this != &other) {
        // Gives up the lock held so far, whose descriptor would otherwise be overwritten and leak.
        release();
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
    }
    return *this;
}

WorkspaceLock::~WorkspaceLock() { release(); }

void WorkspaceLock::release() noexcept {
    if (descriptor_ < 0) return;
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace tovi
