#pragma once

#include "TOVICore/Support/Error.h"

#include <exception>
#include <filesystem>
#include <string>

namespace tovi {

// A file or folder the system couldn't read or write, told in the user's words:
// which file or folder, what stands in the way and what to do about it. Made
// from the file system errors that the standard library and the core's file
// helpers throw, where such an error is about to be shown. A full disk is no
// FileError: DiskFullError tells it, and userFacingDescription picks that.
class FileError : public Error {
public:
    enum class Kind {
        fileInPlaceOfFolder,  // a file stands where a folder is needed
        folderInPlaceOfFile,  // a folder stands where a file is needed
        notPermitted,         // permissions, or a file or folder locked against changes
        readOnlyDisk,
        missing,
        notUTF8,
        diskFailure,          // EIO: the disk or its connection failed
        nameTooLong,
        inUse,                // busy, or a program being run
        alreadyThere,
        other,
    };

    static FileError from(const std::filesystem::filesystem_error& error);
    // The same for an operating-system error met on the path.
    static FileError from(const std::error_code& error, const std::filesystem::path& path);

    Kind kind() const { return kind_; }
    // The file or folder the description names.
    const std::filesystem::path& path() const { return path_; }

private:
    FileError(Kind kind, std::filesystem::path path, std::string description);

    Kind kind_;
    std::filesystem::path path_;
};

// The text shown to the user for an error: a tovi::Error's description, a file
// system error (or an operating system's error without a path) as FileError
// tells it, a full disk as DiskFullError does, any other error's what().
std::string userFacingDescription(const std::exception& error);

} // namespace tovi
