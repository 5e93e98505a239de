#include "TOVICore/Packages/CustomPhrases.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/Unicode.h"


#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <unordered_set>

namespace tovi {

namespace {

constexpr size_t kTableSniffBytes = 512;

// The length of the newline character at i, 0 when there is none there: each
// of U+000A to U+000D, U+0085, U+2028 and U+2029 ends a line on its own (so
// CR LF leaves an empty line between).
size_t newlineLength(std::string_view text, size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x0A && byte <= 0x0D) return 1;
    if (text.substr(i, 2) == "\xC2\x85") return 2;
    if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") return 3;
    return 0;
}

// Calls `visit` with each line and the offset it starts at.
template <typename Visit>
void forEachRawLine(std::string_view text, Visit&& visit) {
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = newlineLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        visit(text.substr(start, i - start), start);
        i += length;
        start = i;
    }
    visit(text.substr(start), start);
}

// The line that starts at the offset.
std::string_view lineAt(std::string_view text, size_t offset) {
    size_t end = offset;
    while (end < text.size() && newlineLength(text, end) == 0) ++end;
    return text.substr(offset, end - offset);
}

std::vector<std::string_view> columns(std::string_view line) {
    std::vector<std::string_view> result;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) break;
        result.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    result.push_back(line.substr(start));
    return result;
}

// An optional sign and one or more ASCII digits, within 64 bits.
std::optional<int64_t> decimalInteger(std::string_view text) {
    const bool hasSign = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = hasSign ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::string_view number = text.front() == '-' ? text : digits;  // from_chars takes no "+"
    int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::string rowKey(std::string_view text, std::string_view code) {
    return canonicalForm(text) + '\t' + canonicalForm(code);
}

// What no row may hold.
bool containsUnsafeText(std::string_view text) { return containsUnsafeControl(text) || containsInvisibleFormat(text); }

bool canonicallyEqualLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return canonicallyEqual(x, y); });
}

} // namespace

CustomPhrases::Phrase::Phrase(std::string text, std::string code, std::optional<int64_t> weight)
    : id(randomUUIDString()), text(std::move(text)), code(std::move(code)), weight(weight) {}

bool CustomPhrases::Phrase::isValid() const {
    // Tabs and line breaks would break the row; other controls would break the
    // file for librime or show other than they read, and invisible format
    // characters make a row that can't be told from another.
    return !text.empty() && !trimmingSpacesAndTabs(code).empty() && !containsUnsafeText(text) &&
           !containsUnsafeText(code);
}

bool CustomPhrases::Phrase::operator==(const Phrase& other) const {
    return weight == other.weight && canonicallyEqual(text, other.text) && canonicallyEqual(code, other.code);
}

namespace {

// The line without the trailing white space librime trims before it looks for the marker.
std::string_view trimmedRight(std::string_view line) {
    const size_t end = line.find_last_not_of(" \t\r\v\f");
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// One line of a table as parsing reads it.
struct TableLine {
    enum class Kind { header, droppedComment, blank, row, unparsed } kind;
    std::string_view text;  // of a row
    std::string_view code;  // of a row
    std::optional<int64_t> weight;
};

// Reads a table's lines in order, as librime does: "#" lines are comments
// until the marker (or the explanation above it, with which tables written
// before the marker end their header); below it a "#" line is read as any other.
class TableReader {
public:
    TableLine next(std::string_view line) {
        using Kind = TableLine::Kind;
        if (comments_ && line.starts_with('#')) {
            // Comments below the first row can't be placed again, so they go.
            comments_ = trimmedRight(line) != CustomPhrases::noCommentMarker && trimmedRight(line) != CustomPhrases::explanationOfMarker;
            return {aboveRows_ ? Kind::header : Kind::droppedComment, {}, {}, {}};
        }
        if (trimmingSpacesAndTabs(line).empty()) return {Kind::blank, {}, {}, {}};
        const auto parts = columns(line);
        // Such as the marker below the explanation: a "#" line no row can be made of stays where it stands.
        if (line.starts_with('#') && aboveRows_ && parts.size() < 2) return {Kind::header, {}, {}, {}};
        aboveRows_ = false;
        if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return {Kind::unparsed, {}, {}, {}};
        // A row would lose what stands beyond the third column when written.
        if (std::any_of(parts.begin() + std::min<size_t>(parts.size(), 3), parts.end(),
                        [](std::string_view part) { return !part.empty(); }))
            return {Kind::unparsed, {}, {}, {}};
        std::optional<int64_t> weight;
        if (parts.size() >= 3) {
            weight = decimalInteger(trimmingSpacesAndTabs(parts[2]));
            if (!weight && !parts[2].empty()) return {Kind::unparsed, {}, {}, {}};
        }
        // A blank code or a control character makes no valid row; invalid rows
        // aren't written, so the line stays as it is.
        if (trimmingSpacesAndTabs(parts[1]).empty() || containsUnsafeText(parts[0]) || containsUnsafeText(parts[1]))
            return {Kind::unparsed, {}, {}, {}};
        return {Kind::row, parts[0], parts[1], weight};
    }

private:
    bool comments_ = true;
    bool aboveRows_ = true;
};

// The text and code of a line that was read as a row.
std::pair<std::string_view, std::string_view> rowColumns(std::string_view line) {
    const auto parts = columns(line);
    return {parts[0], parts[1]};
}

void appendRow(std::string& text, std::string_view phraseText, std::string_view code, std::optional<int64_t> weight) {
    text.append(phraseText).append(1, '\t').append(code);
    if (weight) text.append(1, '\t').append(std::to_string(*weight));
    text += '\n';
}

bool isMarker(std::string_view line) { return trimmedRight(line) == CustomPhrases::noCommentMarker; }

} // namespace

const std::vector<std::string>& CustomPhrases::defaultHeader() {
    static const std::vector<std::string> header{
        "# Rime table",
        "# coding: utf-8",
        "#@/db_name\tcustom_phrase.txt",
        "#@/db_type\ttabledb",
        "#",
        "# 自定义短语 — managed by TOVI Settings; hand edits are kept.",
        "# 格式：词条<Tab>编码<Tab>权重（可选）",
        "#",
        std::string(explanationOfMarker),
        std::string(noCommentMarker),
    };
    return header;
}

CustomPhrases::CustomPhrases(std::vector<std::string> header, std::vector<Phrase> phrases)
    : header(std::move(header)), phrases(std::move(phrases)) {}

CustomPhrases CustomPhrases::parsing(std::string_view text) {
    CustomPhrases table({}, {});
    TableReader reader;
    forEachRawLine(text, [&](std::string_view line, size_t) {
        const TableLine read = reader.next(line);
        switch (read.kind) {
        case TableLine::Kind::header: table.header.emplace_back(line); break;
        case TableLine::Kind::droppedComment:
        case TableLine::Kind::blank: break;
        case TableLine::Kind::unparsed: table.unparsed.emplace_back(line); break;
        case TableLine::Kind::row: table.phrases.emplace_back(std::string(read.text), std::string(read.code), read.weight);
        }
    });
    if (table.header.empty()) table.header = defaultHeader();
    else if (std::none_of(table.header.begin(), table.header.end(), [](const std::string& line) { return isMarker(line); }))
        table.header.emplace_back(noCommentMarker);
    return table;
}

CustomPhrases CustomPhrases::load(const std::filesystem::path& file) {
    const auto text = readFileIfPresent(file);
    if (!text || !isValidUTF8(*text)) return CustomPhrases(defaultHeader(), {});
    return parsing(*text);
}

bool CustomPhrases::looksLikeTable(const std::filesystem::path& file) {
    if (file.extension() != ".txt") return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string head(kTableSniffBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(in.bad() ? 0 : static_cast<size_t>(in.gcount()));
    // The markers are ASCII, so invalid UTF-8 around them can't hide or fake one.
    return head.find("# Rime table") != std::string::npos || head.find("db_type\ttabledb") != std::string::npos;
}

std::string CustomPhrases::serialized() const {
    std::string text;
    for (const auto& line : header) text += line + '\n';
    for (const Phrase& phrase : phrases)
        if (phrase.isValid()) appendRow(text, phrase.text, phrase.code, phrase.weight);
    for (const auto& line : unparsed) text += line + '\n';
    if (text.empty()) text = "\n";
    return text;
}

void CustomPhrases::save(const std::filesystem::path& file) const {
    keepUndecodableBytes(file, [](const std::string& old) { return isValidUTF8(old); });
    writeFileAtomically(file, serialized());
}

bool CustomPhrases::add(Phrase phrase) {
    if (!phrase.isValid()) return false;
    const auto same = [&](const Phrase& existing) {
        return canonicallyEqual(existing.text, phrase.text) && canonicallyEqual(existing.code, phrase.code);
    };
    if (std::any_of(phrases.begin(), phrases.end(), same)) return false;
    phrases.push_back(std::move(phrase));
    return true;
}

bool CustomPhrases::remove(std::string_view text, std::string_view code) {
    const auto removed = std::erase_if(phrases, [&](const Phrase& phrase) {
        return canonicallyEqual(phrase.text, text) && canonicallyEqual(phrase.code, code);
    });
    return removed > 0;
}

PhraseMergeResult CustomPhrases::merge(const CustomPhrases& other) {
    std::unordered_set<std::string> keys;
    for (const Phrase& phrase : phrases) keys.insert(rowKey(phrase.text, phrase.code));
    PhraseMergeResult result;
    for (const Phrase& incoming : other.phrases) {
        if (!incoming.isValid() || !keys.insert(rowKey(incoming.text, incoming.code)).second) {
            ++result.skipped;
            continue;
        }
        phrases.emplace_back(incoming.text, incoming.code, incoming.weight);
        ++result.added;
    }
    return result;
}

CustomPhrases CustomPhrases::rebasing(const CustomPhrases& before, const CustomPhrases& edited, CustomPhrases now) {
    const auto keysOf = [](const CustomPhrases& table) {
        std::unordered_set<std::string> keys;
        for (const Phrase& phrase : table.phrases) keys.insert(rowKey(phrase.text, phrase.code));
        return keys;
    };
    const auto keysBefore = keysOf(before);
    const auto keysEdited = keysOf(edited);
    std::erase_if(now.phrases, [&](const Phrase& phrase) {
        const std::string key = rowKey(phrase.text, phrase.code);
        return keysBefore.contains(key) && !keysEdited.contains(key);
    });
    auto keysNow = keysOf(now);
    for (const Phrase& phrase : edited.phrases) {
        std::string key = rowKey(phrase.text, phrase.code);
        if (!keysBefore.contains(key) && keysNow.insert(std::move(key)).second) now.phrases.push_back(phrase);
    }
    return now;
}

namespace {

// A row of one of the two texts of a merge: the hash of its key and its place
// (the existing rows first, then the incoming ones).
struct RowPlace {
    uint64_t hash;
    uint32_t order;
};

} // namespace

CustomPhrases::TextMerge::TextMerge(std::string_view existing, std::string_view incoming)
    : existing_(existing), incoming_(incoming) {
    // Each row as 24 bytes (its hash, its place and its line's offset) rather
    // than as strings; rows with equal hashes are told apart by their keys.
    const std::array<std::string_view, 2> texts{existing, incoming};
    const size_t lineCount = std::count(existing.begin(), existing.end(), '\n') +
                             std::count(incoming.begin(), incoming.end(), '\n') + 2;
    std::vector<RowPlace> rows;
    std::vector<size_t> offsets;
    rows.reserve(lineCount);
    offsets.reserve(lineCount);
    uint32_t existingRows = 0;
    for (size_t which = 0; which < texts.size(); ++which) {
        TableReader reader;
        forEachRawLine(texts[which], [&](std::string_view line, size_t offset) {
            const TableLine read = reader.next(line);
            if (read.kind != TableLine::Kind::row) return;
            rows.push_back({std::hash<std::string>()(rowKey(read.text, read.code)), static_cast<uint32_t>(offsets.size())});
            offsets.push_back(offset);
        });
        if (which == 0) existingRows = static_cast<uint32_t>(offsets.size());
    }
    const auto keyOf = [&](const RowPlace& row) {
        const auto [text, code] = rowColumns(lineAt(texts[row.order < existingRows ? 0 : 1], offsets[row.order]));
        return rowKey(text, code);
    };

    appended_.assign(offsets.size() - existingRows, false);
    std::sort(rows.begin(), rows.end(),
              [](const RowPlace& a, const RowPlace& b) { return a.hash != b.hash ? a.hash < b.hash : a.order < b.order; });
    for (size_t start = 0; start < rows.size();) {
        size_t end = start + 1;
        while (end < rows.size() && rows[end].hash == rows[start].hash) ++end;
        // The rows of one hash in table order: the first row of each key counts.
        std::vector<std::string> keys;
        for (size_t i = start; i < end; ++i) {
            if (i > start) {
                if (keys.empty()) keys.push_back(keyOf(rows[start]));
                std::string key = keyOf(rows[i]);
                if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
                keys.push_back(std::move(key));
            }
            if (rows[i].order >= existingRows) appended_[rows[i].order - existingRows] = true;
        }
        start = end;
    }
    result_.added = static_cast<int>(std::count(appended_.begin(), appended_.end(), true));
    result_.skipped = static_cast<int>(appended_.size()) - result_.added;
}

void CustomPhrases::TextMerge::write(const FileWriter& write) const {
    constexpr size_t chunkSize = 64 * 1024;
    std::string chunk;
    const auto flush = [&](bool always) {
        if (chunk.size() < chunkSize && !always) return;
        write(chunk);
        chunk.clear();
    };
    // As parsing, merge and serialized would have it: the header (the default
    // one, or the marker added when missing), the rows, the appended rows,
    // then the unparsed lines.
    bool inHeader = true;
    size_t headerLines = 0;
    bool hasMarker = false;
    const auto endHeader = [&] {
        if (!inHeader) return;
        inHeader = false;
        if (headerLines == 0)
            for (const std::string& line : defaultHeader()) chunk.append(line).append(1, '\n');
        else if (!hasMarker)
            chunk.append(noCommentMarker).append(1, '\n');
    };
    TableReader reader;
    forEachRawLine(existing_, [&](std::string_view line, size_t) {
        const TableLine read = reader.next(line);
        if (read.kind == TableLine::Kind::header) {
            chunk.append(line).append(1, '\n');
            ++headerLines;
            hasMarker = hasMarker || isMarker(line);
        } else if (read.kind == TableLine::Kind::row || read.kind == TableLine::Kind::unparsed) {
            endHeader();
        }
        if (read.kind == TableLine::Kind::row) appendRow(chunk, read.text, read.code, read.weight);
        flush(false);
    });
    endHeader();
    size_t row = 0;
    TableReader incomingReader;
    forEachRawLine(incoming_, [&](std::string_view line, size_t) {
        const TableLine read = incomingReader.next(line);
        if (read.kind != TableLine::Kind::row || !appended_[row++]) return;
        appendRow(chunk, read.text, read.code, read.weight);
        flush(false);
    });
    TableReader unparsedReader;
    forEachRawLine(existing_, [&](std::string_view line, size_t) {
        if (unparsedReader.next(line).kind != TableLine::Kind::unparsed) return;
        chunk.append(line).append(1, '\n');
        flush(false);
    });
    flush(true);
}

bool CustomPhrases::operator==(const CustomPhrases& other) const {
    return canonicallyEqualLines(header, other.header) && phrases == other.phrases &&
           canonicallyEqualLines(unparsed, other.unparsed);
}

} // namespace tovi

std::size_t std::hash<tovi::CustomPhrases::Phrase>::operator()(const tovi::CustomPhrases::Phrase& phrase) const {
    const std::size_t weight = phrase.weight ? std::hash<int64_t>()(*phrase.weight) : 0x9e3779b9;
    return std::hash<std::string>()(tovi::canonicalForm(phrase.text) + '\t' + tovi::canonicalForm(phrase.code)) ^ (weight << 1);
}
