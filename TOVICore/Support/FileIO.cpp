/*
 * Reads, writes, names, copies and moves files so that a failure doesn't leave half-made results
 * under the final name. Writes go to a temporary file that is renamed into place; new names are
 * claimed by creating the item itself; copies refuse an existing destination and remove what a
 * failed attempt left. Failed system calls pass through one helper that tells a full disk apart
 * from other errors. Moves try a rename first and fall back on the copy.
 */
#include "TOVICore/Support/FileIO.h"

#include "TOVICore/Support/DiskFullError.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

std::optional<std::string> readFileIfPresent(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    // An empty file sets the fail bit on the output stream only, so it still yields an empty
    // string and not nothing.
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

namespace {

// Takes the error number as an argument, because clean-up calls made before it can overwrite
// errno. A full disk is reported with the containing folder, other errors with the path itself.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    const std::error_code code(error, std::generic_category());
    DiskFullError::throwIfDiskFull(code, path.parent_path());
    throw fs::filesystem_error(what, path, code);
}

void writeAll(int fd, std::string_view data, const fs::path& path) {
    while (!data.empty()) {
        // One write may take only part of the data: if 4 of 10 bytes are accepted, the loop goes
        // on with the remaining 6. An interrupted call is simply repeated.
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", path, errno);
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

void writeFileAtomically(const fs::path& path, std::string_view data, mode_t permissions) {
    writeFileAtomically(path, [data](const FileWriter& write) { write(data); }, permissions);
}

void writeFileAtomically(const fs::path& path, const std::function<void(const FileWriter& write)>& produce,
                         mode_t permissions) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::create_directories(folder);
    // The temporary file lies in the target's own folder so that the rename stays within one file
    // system. mkstemp replaces the six X's in place, which is why the string must be writable.
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) fail("create temporary file", path, errno);
    try {
        // The writer refers to this call's descriptor and name, so the producer must not keep it
        // after returning. An exception from the producer takes the same clean-up path as a failed
        // write.
        produce([&](std::string_view chunk) { writeAll(fd, chunk, temporary); });
        // Readers see the old or the new file thanks to the rename; no fsync, which
        // costs tens of milliseconds per file on some file systems.
        if (::fchmod(fd, permissions) != 0) fail("chmod", temporary, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // Closing can report a write error that was held back, so it is checked before the rename. It
    // stands outside the try block, whose handler would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("close", temporary, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, since unlink may change errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("rename", path, error);
    }
}

void createDirectories(const fs::path& path, mode_t permissions) {
    std::error_code ignored;
    if (path.empty() || fs::is_directory(path, ignored)) return;
    const fs::path parent = path.parent_path();
    // Missing parents are made first, each with the same permissions; for /a/b/c with only /a
    // present, b comes before c. The root is its own parent, which ends the recursion.
    if (parent != path) createDirectories(parent, permissions);
    if (::mkdir(path.c_str(), permissions) != 0) {
        const int error = errno;
        if (error == EEXIST && fs::is_directory(path, ignored)) return;  // made meanwhile
        fail("mkdir", path, error);
    }
    // mkdir leaves out what the umask forbids; the folder gets exactly these.
    if (::chmod(path.c_str(), permissions) != 0) fail("chmod", path, errno);
}

// Accepts a single path component only: "a..b" passes, while "..", "a/b" and an empty name don't.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Number 1 is left out: "log" and ".txt" give "log.txt", then "log 2.txt". The extension brings
// its own dot.
std::string numberedName(std::string_view stem, std::string_view extension, int number) {
    std::string name(stem);
    if (number > 1) name += " " + std::to_string(number);
    return name.append(extension);
}

// Creating the item is the test for a free name, so two programs can't both claim the same one.
// The caller gets the path of an empty file or folder that now exists and has to fill or remove
// it.
fs::path claimUnusedName(const fs::path& folder, std::string_view stem, std::string_view extension, KeptItem item) {
    createDirectories(folder, 0700);
    for (int number = 1;; ++number) {
        const fs::path candidate = folder / numberedName(stem, extension, number);
        if (item == KeptItem::folder) {
            if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
        } else if (const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                   fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a taken name leads to the next number; other errors would repeat for each candidate
        // and loop forever.
        if (errno != EEXIST) fail("claim a name", candidate, errno);
    }
}

bool itemExists(const fs::path& path) {
    std::error_code error;
    // Looks at the link itself, so a link whose target is gone still counts as an item.
    return fs::exists(fs::symlink_status(path, error));
}

namespace {

// Removes what a failed copy left at the destination, after asking whether
// the disk was full: the partial copy's room counts in the answer.
[[noreturn]] void failCopy(const fs::filesystem_error& failure, const fs::path& to) {
    const bool diskFull = DiskFullError::isDiskFull(failure);
    std::error_code ignored;
    // Both callers run refuseExisting beforehand, so what is removed here is meant to be the
    // copy's own remains.
    fs::remove_all(to, ignored);
    if (diskFull) throw DiskFullError(to.has_parent_path() ? to.parent_path() : to);
    throw failure;
}

void refuseExisting(const fs::path& from, const fs::path& to) {
    if (itemExists(to)) throw fs::filesystem_error("copy", from, to, std::make_error_code(std::errc::file_exists));
}

} // namespace

void copyFile(const fs::path& from, const fs::path& to) {
    refuseExisting(from, to);
    std::error_code error;
    fs::copy_file(from, to, error);
    if (error) failCopy(fs::filesystem_error("copy", from, to, error), to);
}

void copyItemKeepingLinks(const fs::path& from, const fs::path& to) {
    refuseExisting(from, to);
    std::error_code error;
    // Links inside the tree are recreated as links; following them would copy their targets
    // instead.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) failCopy(fs::filesystem_error("copy", from, to, error), to);
}

void moveItem(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return;
    // Only a move between file systems is worth retrying as a copy.
    if (error != std::errc::cross_device_link) throw fs::filesystem_error("move", from, to, error);
    copyItemKeepingLinks(from, to);
    // Reached only after the copy succeeded, since a failed one throws and leaves the source
    // whole.
    fs::remove_all(from);
}

} // namespace tovi
