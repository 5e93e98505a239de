#pragma once

#include "TOVICore/Workspace/TOVIPaths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// Where the shipped base dictionary came from: "tovi/dictionary-metadata.json"
// in the shared data directory, written by the build of the shared data.
struct DictionaryMetadata {
    struct SourceFile {
        std::string path;  // relative to the dictionary folder, "/"-separated
        std::string dictionary;
        std::string version;
        std::string sha256;
        int64_t rawRows = 0;
        std::vector<std::string> importTables;

        bool operator==(const SourceFile&) const = default;
    };

    int64_t version = 0;
    std::string schema;
    std::string dictionary;
    std::string packageID;
    std::string sourceVersion;
    std::string sourceURL;
    std::string sourceSHA256;
    std::string license;
    int64_t rawRows = 0;
    std::string rawRowsDescription;
    std::vector<SourceFile> sourceFiles;

    // The record when the file exists, holds 1 to 262143 bytes, decodes and is
    // complete and consistent; nothing otherwise, without a reason.
    static std::optional<DictionaryMetadata> load(const TOVIPaths& paths);

    static constexpr uintmax_t maxFileSize = 0x3FFFF;

    bool operator==(const DictionaryMetadata&) const = default;

private:
    bool isValid() const;
};

} // namespace tovi
