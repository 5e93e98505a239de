#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tovi {

// Before a file is replaced: when it exists but its bytes don't decode, they
// are kept beside it as "<name>.unreadable" (0600), or "<name> 2.unreadable"
// and so on when an earlier, different damaged copy holds that name, so that
// nothing the user had is lost to a rewrite. Gives where the bytes are kept
// (an earlier copy of the same bytes is not made again); nothing when the file
// decodes or is missing. A file that exists but can't be read at all throws,
// since its bytes couldn't be kept. Throws std::filesystem::filesystem_error.
std::optional<std::filesystem::path> keepUndecodableBytes(const std::filesystem::path& file,
                                                          const std::function<bool(const std::string&)>& decodes);
// The copy keepUndecodableBytes made of these bytes of the file, if it made one.
std::optional<std::filesystem::path> keptCopy(const std::filesystem::path& file, const std::string& bytes);

} // namespace tovi
