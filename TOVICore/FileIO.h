#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// The whole file as bytes; nothing when it is missing or can't be read.
std::optional<std::string> readFileIfPresent(const std::filesystem::path& path);

// Writes through a temporary file in the same folder, then renames it over the
// target, so readers see the old or the new text and never a partial one.
// Creates missing parent folders. Throws std::filesystem::filesystem_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data);

} // namespace tovi
