/*
 * Turns a JSON record of a dictionary's origin into a struct, or into nothing when a check fails.
 * Work runs in two stages: decoding settles that the keys are there with the right types and
 * reports trouble by throwing, then the validity check compares the decoded values with fixed
 * limits and with each other. load joins the two and turns both kinds of failure into the same
 * empty result, so the helpers can throw freely.
 */
#include "TOVICore/Packages/DictionaryMetadata.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/Url.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace tovi {

using nlohmann::json;

namespace {

using JSONDecoding::integer;
using JSONDecoding::invalid;
using JSONDecoding::required;
using JSONDecoding::requiredValue;
using JSONDecoding::text;
using JSONDecoding::textList;

// A digest of 32 bytes is written as 64 hex digits. Upper-case digits fail, so equal digests also
// have equal text.
bool isSHA256(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Walks the path one "/"-separated segment at a time and refuses empty, "." and ".." segments:
// "a/../b.dict.yaml" fails at its second segment, and so does "a//b.dict.yaml".
bool isSafeSourcePath(const std::string& path) {
    if (path.starts_with("/") || path.find('\\') != std::string::npos || !path.ends_with(".dict.yaml")) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // Without a further slash the length is npos, which makes substr take the rest, so the
        // file name gets the same test as the folders.
        const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

DictionaryMetadata::SourceFile sourceFile(const json& object) {
    DictionaryMetadata::SourceFile file;
    file.path = requiredValue(object, "path", text);
    file.dictionary = requiredValue(object, "dictionary", text);
    file.version = requiredValue(object, "version", text);
    file.sha256 = requiredValue(object, "sha256", text);
    file.rawRows = requiredValue(object, "rawRows", integer);
    file.importTables = requiredValue(object, "importTables", textList);
    return file;
}

DictionaryMetadata decode(const json& object) {
    DictionaryMetadata metadata;
    metadata.version = requiredValue(object, "version", integer);
    metadata.schema = requiredValue(object, "schema", text);
    metadata.dictionary = requiredValue(object, "dictionary", text);
    metadata.packageID = requiredValue(object, "packageID", text);
    metadata.sourceVersion = requiredValue(object, "sourceVersion", text);
    metadata.sourceURL = requiredValue(object, "sourceURL", text);
    // Checks only that the text parses; isValid parses it again to judge scheme and host.
    if (!Url::parse(metadata.sourceURL)) throw std::invalid_argument("sourceURL is not an address");
    metadata.sourceSHA256 = requiredValue(object, "sourceSHA256", text);
    metadata.license = requiredValue(object, "license", text);
    metadata.rawRows = requiredValue(object, "rawRows", integer);
    metadata.rawRowsDescription = requiredValue(object, "rawRowsDescription", text);
    const json& files = required(object, "sourceFiles");
    // A JSON object can be iterated too, over its values, so the loop below would not notice the
    // wrong type by itself.
    if (!files.is_array()) invalid("sourceFiles");
    for (const json& file : files) metadata.sourceFiles.push_back(sourceFile(file));
    return metadata;
}

} // namespace

std::optional<DictionaryMetadata> DictionaryMetadata::load(const TOVIPaths& paths) {
    if (!paths.sharedDataDir) return std::nullopt;
    const auto file = *paths.sharedDataDir / "tovi" / "dictionary-metadata.json";
    std::error_code error;
    // The error_code overload reports a missing file without throwing, as this call stands outside
    // the try block. Testing the size first keeps an oversized file from being read into memory.
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size < 1 || size > maxFileSize) return std::nullopt;
    const auto bytes = readFileIfPresent(file);
    if (!bytes) return std::nullopt;
    try {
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
    // insert returns false in second for a path already seen, so one file can't be counted twice
    // in the sum below.
    std::set<std::string> seen;
    for (const SourceFile& file : sourceFiles)
        if (!seen.insert(file.path).second) return false;
    int64_t sum = 0;
    for (const SourceFile& file : sourceFiles) {
        // The addition stands last in the chain, so it runs only for a row count already known not
        // to be negative; it returns true on overflow, which rejects the record.
        if (!isSafeSourcePath(file.path) || file.dictionary.empty() || file.version.empty() ||
            !isSHA256(file.sha256) || file.rawRows < 0 || __builtin_add_overflow(sum, file.rawRows, &sum))
            return false;
    }
    // The total must match exactly: files of 100 and 250 rows need a rawRows of 350.
    if (sum != rawRows) return false;
    // The order of the list matters: for the dictionary "x" the first entry must be "x.dict.yaml",
    // with no folder before it. front() relies on the emptiness check above.
    return sourceFiles.front().path == dictionary + ".dict.yaml";
}

} // namespace tovi
