/*
 * Loads the JSON description of a dictionary from the shared data directory and accepts it only as
 * a whole. load checks the file's size, reads it and hands the parsed JSON to decode, which throws
 * on a missing or mistyped field. isValid then checks the values and how they agree with one
 * another. Each of these failures ends as an empty result, so a caller can't tell a missing file
 * from a refused one.
 */
#include "TOVICore/DictionaryMetadata.h"

#include "TOVICore/FileIO.h"
#include "TOVICore/Url.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace tovi {

using nlohmann::json;

namespace {

// Takes lower-case digits only; the same hash in upper case is refused.
bool isSHA256(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Accepts a relative path with forward slashes whose pieces are all real names. "a/../b.dict.yaml"
// splits into "a", ".." and "b.dict.yaml" and fails at the second piece; "a//b.dict.yaml" fails at
// the empty one.
bool isSafeSourcePath(const std::string& path) {
    if (path.starts_with("/") || path.find('\\') != std::string::npos || !path.ends_with(".dict.yaml")) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// at throws on a missing key and get_ref on a value that isn't a string. The result refers into
// object, so it must be copied before the JSON goes away.
const std::string& text(const json& object, const char* key) { return object.at(key).get_ref<const std::string&>(); }

int64_t integer(const json& object, const char* key) {
    const json& value = object.at(key);
    // get alone would convert a fraction, turning 1.5 into 1.
    if (!value.is_number_integer()) throw std::invalid_argument(std::string(key) + " is not an integer");
    return value.get<int64_t>();
}

DictionaryMetadata::SourceFile sourceFile(const json& object) {
    DictionaryMetadata::SourceFile file;
    file.path = text(object, "path");
    file.dictionary = text(object, "dictionary");
    file.version = text(object, "version");
    file.sha256 = text(object, "sha256");
    file.rawRows = integer(object, "rawRows");
    const json& tables = object.at("importTables");
    // Iterating a JSON object visits its values, and a lone string counts as one element, so
    // without this check either could pass for a list.
    if (!tables.is_array()) throw std::invalid_argument("importTables is not a list");
    for (const json& table : tables) file.importTables.push_back(table.get_ref<const std::string&>());
    return file;
}

DictionaryMetadata decode(const json& object) {
    DictionaryMetadata metadata;
    metadata.version = integer(object, "version");
    metadata.schema = text(object, "schema");
    metadata.dictionary = text(object, "dictionary");
    metadata.packageID = text(object, "packageID");
    metadata.sourceVersion = text(object, "sourceVersion");
    metadata.sourceURL = text(object, "sourceURL");
    if (!Url::parse(metadata.sourceURL)) throw std::invalid_argument("sourceURL is not an address");
    metadata.sourceSHA256 = text(object, "sourceSHA256");
    metadata.license = text(object, "license");
    metadata.rawRows = integer(object, "rawRows");
    metadata.rawRowsDescription = text(object, "rawRowsDescription");
    const json& files = object.at("sourceFiles");
    if (!files.is_array()) throw std::invalid_argument("sourceFiles is not a list");
    for (const json& file : files) metadata.sourceFiles.push_back(sourceFile(file));
    return metadata;
}

} // namespace

std::optional<DictionaryMetadata> DictionaryMetadata::load(const TOVIPaths& paths) {
    if (!paths.sharedDataDir) return std::nullopt;
    const auto file = *paths.sharedDataDir / "tovi" / "dictionary-metadata.json";
    std::error_code error;
    // With an error code a missing file is reported through error instead of an exception.
    const uintmax_t size = std::filesystem::file_size(file, error);
    // Checked before reading, so an oversized file is never loaded.
    if (error || size < 1 || size > maxFileSize) return std::nullopt;
    const auto bytes = readFileIfPresent(file);
    if (!bytes) return std::nullopt;
    try {
        // The parsed JSON is a temporary; decode copies each text out of it, so metadata keeps no
        // reference to it.
        DictionaryMetadata metadata = decode(json::parse(*bytes));
        if (!metadata.isValid()) return std::nullopt;
        return metadata;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool DictionaryMetadata::isValid() const {
    if (version != 1) return false;
    if (schema.empty() || dictionary.empty() || packageID.empty() || sourceVersion.empty()) return false;
    const auto url = Url::parse(sourceURL);
    if (!url || url->scheme() != "https" || !url->host()) return false;
    if (!isSHA256(sourceSHA256)) return false;
    if (license.empty() || rawRowsDescription.empty()) return false;
    if (rawRows < 0) return false;
    if (sourceFiles.empty() || sourceFiles.size() > 64) return false;
    std::set<std::string> seen;
    for (const SourceFile& file : sourceFiles)
        if (!seen.insert(file.path).second) return false;
    // The rows of the files must add up to the stated total: files of 3 and 4 rows need rawRows 7.
    // The builtin stores the sum and returns true when it doesn't fit, which refuses the metadata.
    int64_t sum = 0;
    for (const SourceFile& file : sourceFiles) {
        if (!isSafeSourcePath(file.path) || file.dictionary.empty() || file.version.empty() ||
            !isSHA256(file.sha256) || file.rawRows < 0 || __builtin_add_overflow(sum, file.rawRows, &sum))
            return false;
    }
    if (sum != rawRows) return false;
    // The first file must be the dictionary's own: "x" needs "x.dict.yaml" in front. The list was
    // found not to be empty above, so front is valid.
    return sourceFiles.front().path == dictionary + ".dict.yaml";
}

} // namespace tovi
