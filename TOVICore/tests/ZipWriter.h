#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tovi::test {

// One entry of a zip archive made in a test: a file (with its contents, or
// with that many zero bytes), a folder (name ending in "/") or a symbolic link
// (with its target).
struct ZipEntry {
    std::string name;
    std::string contents;
    std::string symlinkTarget;
    uint64_t zeroBytes = 0;
};

inline void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    struct archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    if (archive_write_open_filename(zip, file.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(zip));
    for (const ZipEntry& item : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        if (!item.symlinkTarget.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.symlinkTarget.c_str());
            archive_entry_set_perm(entry, 0777);
        } else if (item.name.ends_with("/")) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size() + item.zeroBytes));
        }
        archive_write_header(zip, entry);
        if (!item.contents.empty()) archive_write_data(zip, item.contents.data(), item.contents.size());
        const std::string zeros(1 << 20, '\0');
        for (uint64_t left = item.zeroBytes; left > 0;) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
            archive_write_data(zip, zeros.data(), chunk);
            left -= chunk;
        }
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

// The entries of a zip archive in order: (name, contents), folders with an
// empty text.
inline std::vector<std::pair<std::string, std::string>> zipEntries(const std::filesystem::path& file) {
    struct archive* zip = archive_read_new();
    archive_read_support_format_zip(zip);
    if (archive_read_open_filename(zip, file.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(zip));
    std::vector<std::pair<std::string, std::string>> entries;
    struct archive_entry* entry = nullptr;
    while (archive_read_next_header(zip, &entry) == ARCHIVE_OK) {
        std::string contents;
        char buffer[65536];
        for (la_ssize_t n; (n = archive_read_data(zip, buffer, sizeof buffer)) > 0;) contents.append(buffer, static_cast<size_t>(n));
        entries.emplace_back(archive_entry_pathname(entry), contents);
    }
    archive_read_free(zip);
    return entries;
}

} // namespace tovi::test
