#pragma once

#include "TOVICore/Support/Error.h"

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace tovi {

// A write that failed for want of space on the disk (or of the user's quota),
// named as such with the folder it went to and what to do:
// "磁盘空间不足：<folder>。请…".
class DiskFullError : public Error {
public:
    explicit DiskFullError(const std::filesystem::path& folder);

    // ENOSPC or EDQUOT.
    static bool isDiskFull(const std::error_code& error);
    // The same, or a copy's EIO while the destination's disk has less room left
    // than the source takes: a full tmpfs fails a copy that way. Asked before
    // a partial copy is removed, which gives its room back.
    static bool isDiskFull(const std::filesystem::filesystem_error& error);
    // Throws DiskFullError for the folder when the error is the disk's being full.
    static void throwIfDiskFull(const std::error_code& error, const std::filesystem::path& folder);
    // The text to show of any error: a file-system error for want of space
    // speaks of the disk and the folder of its path, not of "No space left on
    // device"; every other error keeps its own description.
    static std::string describe(const std::exception& error);
};

} // namespace tovi
