#pragma once

#include "TOVICore/Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tovi {

// A zip archive that could not be read or written, or an entry refused while
// unpacking. The subject is libarchive's message or the entry's name.
class ZipError : public Error {
public:
    enum class Kind { unreadable, unwritable, unsafeEntry, tooManyEntries, tooLarge };

    ZipError(Kind kind, std::string description, std::string subject)
        : Error(std::move(description)), kind_(kind), subject_(std::move(subject)) {}

    Kind kind() const { return kind_; }
    const std::string& subject() const { return subject_; }

private:
    Kind kind_;
    std::string subject_;
};

// The core's zip archives, on libarchive: one writer and one reader that never
// writes outside its folder.
struct ZipArchive {
    // What an extraction accepts.
    struct Rules {
        uint64_t maxEntries;
        uint64_t maxBytes;  // of the unpacked files together
        // Entries that are neither folders nor regular files (links, devices):
        // refused as unsafe when set, else passed over.
        bool refuseOtherEntries;
    };

    // Unpacks the folders and regular files of the archive below `folder`, an
    // existing folder. An entry with a ".." component or an absolute name is
    // refused; the limits are enforced while unpacking, before the data is
    // written. Throws ZipError, std::filesystem::filesystem_error when a file
    // can't be created or written, or Interrupted between entries after Ctrl-C.
    static void extract(const std::filesystem::path& archive, const std::filesystem::path& folder, const Rules& rules);

    // Writes the folders and regular files below `folder` (in name order, other
    // items left out) as a zip at `destination`, named relative to the folder,
    // or with the folder's own name in front when `keepParent` is set. The zip
    // is written beside the destination with mode 0600 and renamed over it, so a
    // failure leaves an earlier file there as it was. Throws ZipError or
    // std::filesystem::filesystem_error.
    static void write(const std::filesystem::path& folder, const std::filesystem::path& destination, bool keepParent);
};

} // namespace tovi
