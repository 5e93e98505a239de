#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tovi {

// The whole file as bytes; nothing when it is missing or can't be read.
std::optional<std::string> readFileIfPresent(const std::filesystem::path& path);

// Writes through a temporary file in the same folder, then renames it over the
// target, so readers see the old or the new text and never a partial one.
// Creates missing parent folders. The file gets `permissions`; the temporary
// file starts at 0600, so a private file is never readable by others, not even
// while it is written. Throws DiskFullError when the disk is full, else
// std::filesystem::filesystem_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t permissions = 0644);

// The same for a text too large to hold at once: `produce` hands it chunk by
// chunk to the writer it is given.
using FileWriter = std::function<void(std::string_view chunk)>;
void writeFileAtomically(const std::filesystem::path& path, const std::function<void(const FileWriter& write)>& produce,
                         mode_t permissions = 0644);

// Creates the folder and its missing parents, each with the given permissions;
// folders that exist keep theirs. Throws std::filesystem::filesystem_error.
void createDirectories(const std::filesystem::path& path, mode_t permissions);

// Whether a name that comes from outside may become one file name in a folder
// or one segment of an address: not empty, not "." or "..", without "/" or NUL.
bool isPlainFileName(std::string_view name);

// Where a file or folder is kept aside (a damaged copy, a backup) without
// replacing one kept earlier: claims the first name not taken among
// "<stem><extension>", "<stem> 2<extension>", "<stem> 3<extension>"… in the
// folder (made when missing) by creating an empty file (0600) or, for a
// folder, an empty folder (0700) there, never over anything that exists, so
// that two processes never pick the same name. The caller renames over the
// claimed item, writes it, or removes it. Throws DiskFullError or
// std::filesystem::filesystem_error.
enum class KeptItem { file, folder };
std::filesystem::path claimUnusedName(const std::filesystem::path& folder, std::string_view stem,
                                      std::string_view extension, KeptItem item = KeptItem::file);
// "<stem><extension>" for the first, "<stem> <number><extension>" for a later one.
std::string numberedName(std::string_view stem, std::string_view extension, int number);

// Whether anything, even a dangling link, stands at the path.
bool itemExists(const std::filesystem::path& path);

// Copies a file (through links) to a place where nothing is yet; a partial
// copy is removed again when copying fails. Throws DiskFullError when the
// destination's disk is full, also where a full tmpfs says EIO, else
// std::filesystem::filesystem_error.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to);
// The same for a file or a folder with everything in it, links copied as links.
void copyItemKeepingLinks(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames a file or folder; across file systems by copying and then removing
// the original, a partial copy removed again when copying fails. The target
// must not exist yet. Throws DiskFullError as copyItemKeepingLinks() does, else
// std::filesystem::filesystem_error.
void moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace tovi
