#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tovi {

// Before a file is replaced: when it exists but its bytes don't decode, they
// are kept beside it as "<name>.unreadable" (0600), so nothing the user had is
// lost to a rewrite. A file that exists but can't be read at all throws, since
// its bytes couldn't be kept. Throws std::filesystem::filesystem_error.
void keepUndecodableBytes(const std::filesystem::path& file, const std::function<bool(const std::string&)>& decodes);
// Where keepUndecodableBytes keeps a file's bytes.
std::filesystem::path undecodableCopyPath(const std::filesystem::path& file);

} // namespace tovi
