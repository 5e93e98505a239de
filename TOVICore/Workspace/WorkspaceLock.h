#pragma once

#include "TOVICore/Workspace/TOVIPaths.h"

#include <optional>
#include <system_error>

namespace tovi {

// Exclusive advisory lock of a workspace ("tovi/.lock" in the user data
// directory), held for as long as the value lives. Only one deploy or import
// runs on a workspace at a time; a process that ends drops its lock.
class WorkspaceLock {
public:
    // Nothing when the lock can't be had: another holder (without waiting) or a
    // folder or file that can't be made. A holder must not ask again.
    static std::optional<WorkspaceLock> acquire(const TOVIPaths& paths, bool wait);
    // The same, telling the failures apart: `error` stays clear when another
    // process holds the lock, and holds the reason when the folder or the lock
    // file can't be made or opened, or the lock call itself failed.
    static std::optional<WorkspaceLock> acquire(const TOVIPaths& paths, bool wait, std::error_code& error);

    WorkspaceLock(WorkspaceLock&& other) noexcept;
    WorkspaceLock& operator=(WorkspaceLock&& other) noexcept;
    WorkspaceLock(const WorkspaceLock&) = delete;
    WorkspaceLock& operator=(const WorkspaceLock&) = delete;
    ~WorkspaceLock();

    int descriptor() const { return descriptor_; }

private:
    explicit WorkspaceLock(int descriptor) : descriptor_(descriptor) {}
    void release() noexcept;

    int descriptor_;
};

} // namespace tovi
