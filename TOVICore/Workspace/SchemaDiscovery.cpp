/*
 * Turns schema files on disk into listing entries and answers whether a schema id has a source
 * file. For a listing, each candidate file goes through a bounded read, UTF-8 repair, a split into
 * lines and the cutting out of one top-level block, and only that block reaches the YAML parser.
 * Files that fail on the way are skipped rather than reported. No state is kept between calls, so
 * each call sees the folders as they are then.
 */
#include "TOVICore/Workspace/SchemaDiscovery.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace tovi {

namespace {

namespace fs = std::filesystem;

// A block that starts beyond this many bytes is not found, and one that crosses the limit is
// parsed as far as it was read.
constexpr std::streamsize headLimit = 16384;

std::optional<std::string> readHead(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(headLimit, '\0');
    in.read(bytes.data(), headLimit);
    // A file shorter than the limit sets eof and fail but not bad, so gcount still holds: 300
    // bytes on disk give a string of 300. A real read error gives an empty string.
    bytes.resize(in.bad() ? 0 : static_cast<size_t>(in.gcount()));
    return bytes;
}

// Splits at every line break: LF, VT, FF, CR, NEL, LS and PS.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::string current;
    for (size_t index = 0; index < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[index]);
        size_t breakLength = 0;
        // CR and LF each count as a break, so "a\r\nb" gives "a", "" and "b". The extra empty line
        // does no harm, as continuesBlock accepts empty lines.
        if (byte >= '\n' && byte <= '\r') breakLength = 1;
        else if (text.compare(index, 2, "\xC2\x85") == 0) breakLength = 2;
        else if (text.compare(index, 3, "\xE2\x80\xA8") == 0 || text.compare(index, 3, "\xE2\x80\xA9") == 0)
            breakLength = 3;
        if (breakLength) {
            result.push_back(std::move(current));
            current.clear();
            index += breakLength;
        } else {
            current.push_back(text[index++]);
        }
    }
    result.push_back(std::move(current));
    return result;
}

// A comment at column zero doesn't end the block, but any other text there does, such as the next
// top-level key.
bool continuesBlock(const std::string& line) {
    return line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '#';
}

// The top-level "schema:" block, without parsing the rest of the file.
std::string schemaBlock(const std::vector<std::string>& allLines) {
    auto line = allLines.begin();
    while (line != allLines.end() && !line->starts_with("schema:")) ++line;
    if (line == allLines.end()) return {};
    std::string block = *line;
    // Lines are joined again with LF, whichever break the file used.
    for (++line; line != allLines.end() && continuesBlock(*line); ++line) block += "\n" + *line;
    return block;
}

std::string authors(const ConfigValue* author) {
    std::vector<std::string> names;
    if (author && author->listValue()) {
        // List elements without a string form are skipped, so they leave no stray separator.
        for (const ConfigValue& element : *author->listValue())
            if (auto name = element.stringValue()) names.push_back(*name);
    } else if (author) {
        if (auto name = author->stringValue()) names.push_back(*name);
    }
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

} // namespace

std::vector<fs::path> SchemaDiscovery::sourceFolders(const TOVIPaths& paths) {
    std::vector<fs::path> folders{paths.userDataDir};
    if (paths.sharedDataDir) folders.push_back(*paths.sharedDataDir);
    folders.push_back(TOVIPaths::rimeDataDir());
    return folders;
}

bool SchemaDiscovery::exists(const TOVIPaths& paths, std::string_view id) {
    // Ids come from files other programs write too: only plain names name a file.
    if (!isPlainFileName(id)) return false;
    const std::string name = std::string(id) + ".schema.yaml";
    std::error_code error;
    // With the error_code overload a missing or unreadable folder counts as not holding the file
    // instead of throwing.
    return std::ranges::any_of(sourceFolders(paths),
                               [&](const fs::path& folder) { return fs::is_regular_file(folder / name, error); });
}

std::optional<SchemaInfo> SchemaDiscovery::read(const fs::path& file, bool fromUserDir) {
    const auto head = readHead(file);
    if (!head) return std::nullopt;
    ConfigValue document;
    try {
        // Invalid sequences, such as a character cut at the read limit, become U+FFFD.
        document = ConfigValue::parse(schemaBlock(lines(repairedUTF8(*head))));
    } catch (const YAMLError&) {
        return std::nullopt;
    }
    // The pointers from here on point into document, so the strings are copied into info before it
    // goes out of scope.
    const ConfigValue* schema = document["schema"];
    if (!schema) return std::nullopt;
    const ConfigValue* schemaID = (*schema)["schema_id"];
    // The id comes from the block, not from the file name, while exists() goes by the file name.
    const auto id = schemaID ? schemaID->stringValue() : std::nullopt;
    if (!id) return std::nullopt;

    const ConfigValue* name = (*schema)["name"];
    const ConfigValue* description = (*schema)["description"];
    SchemaInfo info;
    info.id = *id;
    info.name = (name ? name->stringValue() : std::nullopt).value_or(*id);
    info.author = authors((*schema)["author"]);
    info.summary = trimmingWhitespace((description ? description->stringValue() : std::nullopt).value_or(""));
    info.fromUserDir = fromUserDir;
    return info;
}

// Unlike sourceFolders, this leaves out the system's RIME data folder.
std::vector<SchemaInfo> SchemaDiscovery::available(const TOVIPaths& paths) {
    std::vector<std::pair<fs::path, bool>> folders;
    if (paths.sharedDataDir) folders.emplace_back(*paths.sharedDataDir, false);
    folders.emplace_back(paths.userDataDir, true);

    std::map<std::string, SchemaInfo> byID;  // byte order of UTF-8 is code point order
    for (const auto& [folder, fromUserDir] : folders) {
        std::error_code error;
        // A folder that can't be opened is passed over, and an error midway ends its loop but
        // keeps what was found so far.
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (!name.ends_with(".schema.yaml")) continue;
            // The user folder comes second, so its entry replaces a shared one with the same id. A
            // user file that read() rejects replaces nothing.
            if (auto info = read(entry->path(), fromUserDir)) byID.insert_or_assign(info->id, std::move(*info));
        }
    }
    std::vector<SchemaInfo> result;
    for (auto& [id, info] : byID) result.push_back(std::move(info));
    return result;
}

} // namespace tovi
