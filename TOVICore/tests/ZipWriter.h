#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovi::test {

// One entry of a zip archive made in a test: a file (with its contents), a
// folder (name ending in "/") or a symbolic link (with its target).
struct ZipEntry {
    std::string name;
    std::string contents;
    std::string symlinkTarget;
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
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
        }
        archive_write_header(zip, entry);
        if (!item.contents.empty()) archive_write_data(zip, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

} // namespace tovi::test
