#pragma once

#include "TOVICore/Workspace/TOVIPaths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// A schema as listed for the user.
struct SchemaInfo {
    std::string id;
    std::string name;     // the id when the schema names none
    std::string author;   // the authors joined with ", "
    std::string summary;  // the trimmed description
    bool fromUserDir = false;

    bool operator==(const SchemaInfo&) const = default;
};

// Finds the schema files of a workspace. Only the "schema" block within the
// first 16384 bytes of a file is read, so listing stays cheap for large files.
namespace SchemaDiscovery {

// The shipped full-pinyin schema, Simplified Chinese. Debian's RIME data has no
// rime_ice, the full-pinyin schema TOVI ships elsewhere; luna_pinyin_simp
// stands in for it.
inline constexpr std::string_view fullPinyinSchema = "luna_pinyin_simp";

// Every "*.schema.yaml" of the shared, then the user data directory (the user
// copy wins per id), sorted by id.
std::vector<SchemaInfo> available(const TOVIPaths& paths);

// The folders librime builds schemas from, the first holding a schema's source
// winning: the user data directory, the shared data directory, the system's
// RIME data folder.
std::vector<std::filesystem::path> sourceFolders(const TOVIPaths& paths);

// Whether a file "<id>.schema.yaml" lies in one of the source folders: a schema
// librime can build. One look-up per folder.
bool exists(const TOVIPaths& paths, std::string_view id);
// One schema file; nothing when it can't be read or has no scalar schema_id.
std::optional<SchemaInfo> read(const std::filesystem::path& file, bool fromUserDir);

} // namespace SchemaDiscovery

} // namespace tovi
