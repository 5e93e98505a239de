/*
 * Saves a damaged file's bytes under a numbered name beside it before the caller overwrites it.
 * keepUndecodableBytes reads the file, asks the caller's function whether the bytes decode, and
 * writes a copy only when keptCopy finds no identical one.
 */
#include "TOVICore/Support/UndecodableFiles.h"

#include "TOVICore/Support/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view extension = ".unreadable";

[[noreturn]] void failToRead(const fs::path& path, int error) {
    throw fs::filesystem_error("read", path, std::error_code(error, std::generic_category()));
}

} // namespace

std::optional<fs::path> keepUndecodableBytes(const fs::path& file,
                                             const std::function<bool(const std::string&)>& decodes) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // Nothing there (a dangling link included), or a folder the write will refuse anyway.
    if (!fs::exists(status) || fs::is_directory(status)) return std::nullopt;
    // Opened only to learn from errno why the file can't be read; an empty result of the read
    // below carries no cause, hence EIO there.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failToRead(file, errno);
    ::close(fd);
    const auto bytes = readFileIfPresent(file);
    if (!bytes) failToRead(file, EIO);
    if (decodes(*bytes)) return std::nullopt;

    if (auto earlier = keptCopy(file, *bytes)) return earlier;
    const fs::path kept = claimUnusedName(file.parent_path(), file.filename().string(), extension);
    writeFileAtomically(kept, *bytes, 0600);
    return kept;
}

std::optional<fs::path> keptCopy(const fs::path& file, const std::string& bytes) {
    // Numbers are tried from 1 until a name is free, so the search ends at the first gap: with
    // copies 1 and 3 left, copy 3 isn't found.
    for (int number = 1;; ++number) {
        const fs::path kept = file.parent_path() / numberedName(file.filename().string(), extension, number);
        if (!itemExists(kept)) return std::nullopt;
        if (readFileIfPresent(kept) == bytes) return kept;
    }
}

} // namespace tovi
