#include "TOVICore/Support/UndecodableFiles.h"

#include "TOVICore/Support/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failToRead(const fs::path& path, int error) {
    throw fs::filesystem_error("read", path, std::error_code(error, std::generic_category()));
}

} // namespace

fs::path undecodableCopyPath(const fs::path& file) {
    fs::path copy = file;
    copy += ".unreadable";
    return copy;
}

void keepUndecodableBytes(const fs::path& file, const std::function<bool(const std::string&)>& decodes) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // Nothing there (a dangling link included), or a folder the write will refuse anyway.
    if (!fs::exists(status) || fs::is_directory(status)) return;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failToRead(file, errno);
    ::close(fd);
    const auto bytes = readFileIfPresent(file);
    if (!bytes) failToRead(file, EIO);
    if (!decodes(*bytes)) writeFileAtomically(undecodableCopyPath(file), *bytes, 0600);
}

} // namespace tovi
