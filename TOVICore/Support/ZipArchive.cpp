/*
 * Unpacks zip archives into a folder within set limits and packs a folder tree into a zip, both
 * through libarchive. Extraction pulls one header at a time, checks its name and type, and lets
 * writeEntry stream that entry's data before the next header is read; one running byte total is
 * shared across the entries. Packing goes through ZipWriter, which must be constructed, given its
 * items and then finished before the temporary file is closed and renamed into place. Both
 * directions hold a UTF8Names for as long as they use libarchive. Failures leave as exceptions,
 * with disk-full errors tested for first.
 */
#include "TOVICore/Support/ZipArchive.h"
#include "TOVICore/Support/DiskFullError.h"
#include "TOVICore/Support/FileDescriptor.h"
#include "TOVICore/Support/SharedLibrary.h"

#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/Url.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tovi {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    // errno is copied before anything else runs, since the disk check below may make calls that
    // overwrite it.
    const std::error_code code(errno, std::generic_category());
    DiskFullError::throwIfDiskFull(code, path.parent_path());
    throw fs::filesystem_error(what, path, code);
}

// libarchive gives a null message when it recorded no error, so the fallback keeps the string from
// being built from null. The result is a copy and outlives the archive.
std::string messageOf(struct archive* archive, const char* fallback) {
    const char* message = TOVI_LIBRARY_FUNCTION(archive, archive_error_string)(archive);
    return message ? message : fallback;
}

// libarchive converts member names between UTF-8 and the locale's character
// set; in the C or POSIX locale it refuses Chinese names and writes them without
// the zip's UTF-8 flag. While one lives, this thread's character set is UTF-8.
class UTF8Names {
public:
    // newlocale gives null when the system lacks this locale; the thread then keeps the one it
    // has, and the destructor has nothing to undo.
    UTF8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {
        if (utf8_) previous_ = ::uselocale(utf8_);
    }
    ~UTF8Names() {
        // The previous locale goes back in place before this one is freed, because freeing a
        // locale the thread still uses is undefined.
        if (!utf8_) return;
        ::uselocale(previous_);
        ::freelocale(utf8_);
    }
    // A copy would restore and free the same locale a second time.
    UTF8Names(const UTF8Names&) = delete;
    UTF8Names& operator=(const UTF8Names&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

// MARK: Reading

using Reader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

ZipError unsafeEntry(const std::string& name) {
    return ZipError(ZipError::Kind::unsafeEntry, "unsafe path in archive: " + name, name);
}

ZipError tooLarge(uint64_t limit) {
    return ZipError(ZipError::Kind::tooLarge, "archive unpacks to more than " + std::to_string(limit) + " bytes", "");
}

// The entry's path below the folder; a name that could leave it is refused.
fs::path entryPath(const std::string& name) {
    const auto parts = pathSegments(name);
    // The comparison is with whole segments, so "a/../b" is refused while "a..b" passes as an
    // ordinary name.
    if (name.starts_with("/") || std::find(parts.begin(), parts.end(), "..") != parts.end()) throw unsafeEntry(name);
    fs::path path;
    for (const std::string& part : parts)
        if (part != ".") path /= part;
    // Segments of "." are dropped: "./a/b.txt" becomes "a/b.txt", and "./" becomes an empty path,
    // which extract passes over.
    return path;
}

// The mode an unpacked file gets: the archive's, never writable by others,
// and always readable and writable by its owner (an entry without a mode, as
// some zip tools write them, included).
mode_t unpackedMode(archive_entry* entry) {
    // The mask also drops set-user-ID, set-group-ID and sticky bits. For example 0777 becomes
    // 0755, 0444 becomes 0644, and a missing mode of 0 becomes 0600.
    return (TOVI_LIBRARY_FUNCTION(archive, archive_entry_perm)(entry) & 0755) | S_IRUSR | S_IWUSR;
}

// Copies the data of the entry whose header was read last. `bytes` is the total over the whole
// extraction, raised here and never above maxBytes.
void writeEntry(struct archive* archive, const fs::path& file, mode_t mode, uint64_t& bytes, uint64_t maxBytes) {
    // Private until its mode is set: a file the archive keeps private never is readable by others.
    const FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) throwErrno("create", file);
    // Unlike the mode given to open, fchmod is not filtered by the umask, and it also applies to a
    // file that was already there.
    if (::fchmod(fd.get(), mode) != 0) throwErrno("chmod", file);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const la_ssize_t count =
            TOVI_LIBRARY_FUNCTION(archive, archive_read_data)(archive, buffer.data(), buffer.size());
        // Zero means the end of the entry and a negative count is a status. Even a warning is
        // negative, so here it ends the extraction, whereas extract accepts one on a header.
        if (count < 0)
            throw ZipError(ZipError::Kind::unreadable, messageOf(archive, "unreadable zip archive"),
                           messageOf(archive, "unreadable zip archive"));
        if (count == 0) return;
        // Subtracting from the limit can't wrap, as bytes <= maxBytes holds, while adding the
        // count to the total might. With a limit of 100 and 90 bytes unpacked, 10 more pass and 11
        // throw before this block is written.
        if (static_cast<uint64_t>(count) > maxBytes - bytes) throw tooLarge(maxBytes);
        bytes += static_cast<uint64_t>(count);
        // write may accept only part of the block, so the loop goes on from what was taken; a call
        // interrupted by a signal is repeated.
        for (la_ssize_t written = 0; written < count;) {
            const ssize_t n = ::write(fd.get(), buffer.data() + written, static_cast<size_t>(count - written));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throwErrno("write", file);
            written += n;
        }
    }
}

// MARK: Writing

using Writer = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

// Streams a zip to a descriptor it borrows: neither finish nor the destructor closes it. The
// destination serves error messages and the disk check only, as the bytes go to the temporary
// file.
class ZipWriter {
public:
    ZipWriter(int fd, fs::path destination)
        : zip_(TOVI_LIBRARY_FUNCTION(archive, archive_write_new)(), TOVI_LIBRARY_FUNCTION(archive, archive_write_free)),
          destination_(std::move(destination)) {
        // The null test comes first, so no call gets a null archive; fail copes with that case
        // itself.
        if (!zip_ || TOVI_LIBRARY_FUNCTION(archive, archive_write_set_format_zip)(zip_.get()) != ARCHIVE_OK ||
            TOVI_LIBRARY_FUNCTION(archive, archive_write_open_fd)(zip_.get(), fd) != ARCHIVE_OK)
            fail();
    }

    // The item and, for a folder, its tree in name order.
    void add(const fs::path& item, const std::string& name) {
        struct stat info {};
        // lstat doesn't follow links, so a symbolic link is neither folder nor regular file here
        // and is left out, even when it points to one.
        if (::lstat(item.c_str(), &info) != 0) throwErrno("read attributes", item);
        if (S_ISDIR(info.st_mode)) {
            // An empty name stands for the top folder without its parent: it gets no entry, and
            // its children start at "a.txt" instead of "data/a.txt". The trailing slash marks a
            // folder in a zip.
            if (!name.empty()) writeHeader(name + "/", info, 0);
            // Directory order is unspecified, so the children are collected and sorted to give a
            // repeatable entry order. The iterator is also finished before the recursion, which
            // keeps deep trees from holding a directory open per level.
            std::vector<fs::path> children;
            for (const auto& entry : fs::directory_iterator(item)) children.push_back(entry.path());
            std::sort(children.begin(), children.end(),
                      [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
            for (const fs::path& child : children)
                add(child, name.empty() ? child.filename().string() : name + "/" + child.filename().string());
        } else if (S_ISREG(info.st_mode)) {
            writeHeader(name, info, info.st_size);
            writeData(item);
        }
    }

    // Closing writes the zip's central directory, without which the file is incomplete. Leaving it
    // to the destructor would lose the error.
    void finish() {
        if (TOVI_LIBRARY_FUNCTION(archive, archive_write_close)(zip_.get()) != ARCHIVE_OK) fail();
    }

private:
    [[noreturn]] void fail() {
        // Needs the archive's error still in place, so it has to be called right after the failed
        // call. Without an archive there is no error to ask for, and the message is fixed.
        if (zip_)
            DiskFullError::throwIfDiskFull(
                std::error_code(TOVI_LIBRARY_FUNCTION(archive, archive_errno)(zip_.get()), std::generic_category()),
                destination_.parent_path());
        const std::string message = zip_ ? messageOf(zip_.get(), "could not write the zip archive") : "out of memory";
        throw ZipError(ZipError::Kind::unwritable, message + ": " + destination_.string(), message);
    }

    void writeHeader(const std::string& name, const struct stat& info, off_t size) {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            TOVI_LIBRARY_FUNCTION(archive, archive_entry_new)(), TOVI_LIBRARY_FUNCTION(archive, archive_entry_free));
        TOVI_LIBRARY_FUNCTION(archive, archive_entry_set_pathname_utf8)(entry.get(), name.c_str());
        TOVI_LIBRARY_FUNCTION(archive, archive_entry_set_filetype)(entry.get(),
                                                                   S_ISDIR(info.st_mode) ? AE_IFDIR : AE_IFREG);
        TOVI_LIBRARY_FUNCTION(archive, archive_entry_set_perm)(entry.get(), info.st_mode & 0777);
        TOVI_LIBRARY_FUNCTION(archive, archive_entry_set_mtime)(entry.get(), info.st_mtim.tv_sec,
                                                                info.st_mtim.tv_nsec);
        TOVI_LIBRARY_FUNCTION(archive, archive_entry_set_size)(entry.get(), size);
        // The size announced here precedes the data, so writeHeader must come before writeData for
        // the same file. A warning counts as failure too.
        if (TOVI_LIBRARY_FUNCTION(archive, archive_write_header)(zip_.get(), entry.get()) != ARCHIVE_OK) fail();
    }

    void writeData(const fs::path& file) {
        // If the file was replaced by a link since lstat looked at it, O_NOFOLLOW makes the open
        // fail.
        const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) throwErrno("open", file);
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) throwErrno("read", file);
            if (count == 0) return;
            const auto writeData = TOVI_LIBRARY_FUNCTION(archive, archive_write_data);
            // A short count is an error as well: libarchive takes no more than the size in the
            // header, so a file that grew meanwhile ends up here.
            if (writeData(zip_.get(), buffer.data(), static_cast<size_t>(count)) != count) fail();
        }
    }

    Writer zip_;
    fs::path destination_;
};

} // namespace

void ZipArchive::extract(const fs::path& archivePath, const fs::path& folder, const Rules& rules) {
    const UTF8Names names;
    const Reader archive(TOVI_LIBRARY_FUNCTION(archive, archive_read_new)(),
                         TOVI_LIBRARY_FUNCTION(archive, archive_read_free));
    // Zip is the one format enabled, so an archive of another kind fails as unreadable.
    TOVI_LIBRARY_FUNCTION(archive, archive_read_support_format_zip)(archive.get());
    const auto unreadable = [&] {
        const std::string message = messageOf(archive.get(), "unreadable zip archive");
        return ZipError(ZipError::Kind::unreadable, message, message);
    };
    const auto openFile = TOVI_LIBRARY_FUNCTION(archive, archive_read_open_filename);
    if (openFile(archive.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) throw unreadable();
    // Resolves links in the folder's own path once, and throws if the folder doesn't exist.
    const fs::path base = fs::canonical(folder);
    uint64_t entries = 0;
    uint64_t bytes = 0;
    archive_entry* entry = nullptr;
    int status;
    const auto nextHeader = TOVI_LIBRARY_FUNCTION(archive, archive_read_next_header);
    while ((status = nextHeader(archive.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        throwIfInterrupted();
        // Counted before any filtering, so entries that are passed over use up the limit too. With
        // a limit of 2, the third header throws.
        if (++entries > rules.maxEntries)
            throw ZipError(ZipError::Kind::tooManyEntries,
                           "archive holds more than " + std::to_string(rules.maxEntries) + " entries", "");
        const char* rawName = TOVI_LIBRARY_FUNCTION(archive, archive_entry_pathname_utf8)(entry);
        if (!rawName) rawName = TOVI_LIBRARY_FUNCTION(archive, archive_entry_pathname)(entry);
        if (!rawName) throw unreadable();
        const std::string name(rawName);
        const fs::path relative = entryPath(name);
        // Only folders and regular files are unpacked: the folder never holds a
        // link that a later entry could be written through.
        const auto type = TOVI_LIBRARY_FUNCTION(archive, archive_entry_filetype)(entry);
        const bool folderEntry = type == AE_IFDIR;
        // A hard link can carry the regular file type, so the type alone doesn't rule it out.
        const bool fileEntry = type == AE_IFREG && !TOVI_LIBRARY_FUNCTION(archive, archive_entry_hardlink)(entry);
        if (!folderEntry && !fileEntry) {
            if (rules.refuseOtherEntries) throw unsafeEntry(name);
            continue;
        }
        if (relative.empty()) continue;
        const fs::path target = base / relative;
        if (folderEntry) {
            fs::create_directories(target);
            continue;
        }
        const la_int64_t size = TOVI_LIBRARY_FUNCTION(archive, archive_entry_size_is_set)(entry)
                                    ? TOVI_LIBRARY_FUNCTION(archive, archive_entry_size)(entry)
                                    : 0;
        // The declared size allows an early refusal before the file is created. It may be absent
        // or wrong, so writeEntry still counts the real bytes.
        if (size > 0 && static_cast<uint64_t>(size) > rules.maxBytes - bytes) throw tooLarge(rules.maxBytes);
        // A zip need not list a folder before the files in it.
        fs::create_directories(target.parent_path());
        writeEntry(archive.get(), target, unpackedMode(entry), bytes, rules.maxBytes);
    }
    // The loop also stops on errors; only the end-of-archive status means that every header was
    // read.
    if (status != ARCHIVE_EOF) throw unreadable();
}

void ZipArchive::write(const fs::path& folder, const fs::path& destination, bool keepParent) {
    // A bare file name has an empty parent, which stands for the current folder.
    const fs::path parent = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    // Staying in the destination's folder keeps the rename within one file system. "out/a.zip"
    // gives "out/.a.zip.XXXXXX", and mkstemp overwrites the X's in this string, so it then holds
    // the real name.
    std::string temporary = (parent / ("." + destination.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkstemp(temporary.data()));  // mode 0600
    if (fd.get() < 0) throwErrno("create temporary file", destination);
    try {
        const UTF8Names names;
        ZipWriter zip(fd.get(), destination);
        zip.add(folder, keepParent ? folder.filename().string() : "");
        zip.finish();
        // release gives up ownership first, so the destructor doesn't close the descriptor again.
        // The result is checked before the rename because close can report a write that failed
        // late.
        if (::close(fd.release()) != 0) throwErrno("close", temporary);
        if (::rename(temporary.c_str(), destination.c_str()) != 0) throwErrno("rename", destination);
    } catch (...) {
        ::unlink(temporary.c_str());
        // The original exception goes on to the caller once the temporary file is unlinked; a
        // failed unlink is ignored so it can't hide the cause.
        throw;
    }
}

} // namespace tovi
