#include "TOVICore/Packages/CustomPhrases.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/Unicode.h"


#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

namespace tovi {

namespace {

constexpr size_t kTableSniffBytes = 512;

// The length of the line break at i, 0 when there is none there: CR LF, or
// any one of U+000A to U+000D, U+0085, U+2028 and U+2029.
size_t newlineLength(std::string_view text, size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (text.substr(i, 2) == "\r\n") return 2;
    if (byte >= 0x0A && byte <= 0x0D) return 1;
    if (text.substr(i, 2) == "\xC2\x85") return 2;
    if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") return 3;
    return 0;
}

// Calls `visit` with each line and the offset it starts at; a line break at
// the end of the text ends the last line, starting none.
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
    if (start < text.size()) visit(text.substr(start), start);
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
    // A comment is a "#" line above the marker, as librime reads it; other is
    // a line that is no row.
    enum class Kind { comment, blank, row, other } kind = Kind::other;
    bool inHeader = false;  // above the first row and the first other line that isn't a "#" line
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
            comments_ = trimmedRight(line) != CustomPhrases::noCommentMarker && trimmedRight(line) != CustomPhrases::explanationOfMarker;
            return {Kind::comment, aboveRows_, {}, {}, {}};
        }
        if (trimmingSpacesAndTabs(line).empty()) return {Kind::blank, aboveRows_, {}, {}, {}};
        const auto parts = columns(line);
        // Such as the marker below the explanation: a "#" line no row can be made of stays where it stands.
        if (line.starts_with('#') && aboveRows_ && parts.size() < 2) return {Kind::other, true, {}, {}, {}};
        aboveRows_ = false;
        if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return {};
        // A row would lose what stands beyond the third column when written.
        if (std::any_of(parts.begin() + std::min<size_t>(parts.size(), 3), parts.end(),
                        [](std::string_view part) { return !part.empty(); }))
            return {};
        std::optional<int64_t> weight;
        if (parts.size() >= 3) {
            weight = decimalInteger(trimmingSpacesAndTabs(parts[2]));
            if (!weight && !parts[2].empty()) return {};
        }
        // A blank code or a control character makes no valid row; invalid rows
        // aren't written, so the line stays as it is.
        if (trimmingSpacesAndTabs(parts[1]).empty() || containsUnsafeText(parts[0]) || containsUnsafeText(parts[1]))
            return {};
        return {Kind::row, false, parts[0], parts[1], weight};
    }

private:
    bool comments_ = true;
    bool aboveRows_ = true;
};

bool isMarker(std::string_view line) { return trimmedRight(line) == CustomPhrases::noCommentMarker; }

// Where a line of a table goes.
enum class Place { header, kept, row };

// Calls `visit(place, line, read)` with each line of a table text in order,
// and with the lines its table adds: the default header when the text has no
// comment (without the marker and its explanation when comments stand only
// below the rows), the marker after the last comment when the text has none.
template <typename Visit>
void forEachTableLine(std::string_view text, Visit&& visit) {
    using Kind = TableLine::Kind;
    size_t index = 0;
    std::optional<size_t> lastComment;
    bool hasMarker = false;
    bool headerHasComment = false;
    TableReader survey;
    forEachRawLine(text, [&](std::string_view line, size_t) {
        const TableLine read = survey.next(line);
        if (read.kind == Kind::comment) {
            lastComment = index;
            headerHasComment = headerHasComment || read.inHeader;
        }
        // Below the explanation the marker is read as a line of the header.
        if ((read.kind == Kind::comment || read.inHeader) && isMarker(line)) hasMarker = true;
        ++index;
    });

    const auto& defaultLines = CustomPhrases::defaultHeader();
    if (!headerHasComment) {
        // The default header ends with the explanation and the marker, which
        // would turn the comments below the rows into rows.
        const size_t count = lastComment ? defaultLines.size() - 2 : defaultLines.size();
        for (size_t i = 0; i < count; ++i) visit(Place::header, std::string_view(defaultLines[i]), TableLine{});
    }
    index = 0;
    TableReader reader;
    forEachRawLine(text, [&](std::string_view line, size_t) {
        const TableLine read = reader.next(line);
        const Place place = read.kind == Kind::row ? Place::row : read.inHeader ? Place::header : Place::kept;
        visit(place, line, read);
        if (!hasMarker && lastComment == index) visit(place, CustomPhrases::noCommentMarker, TableLine{});
        ++index;
    });
}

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
    forEachTableLine(text, [&](Place place, std::string_view line, const TableLine& read) {
        switch (place) {
        case Place::header: table.header.emplace_back(line); break;
        case Place::kept: table.keptLines.push_back({std::string(line), table.phrases.size()}); break;
        case Place::row:
            table.phrases.emplace_back(std::string(read.text), std::string(read.code), read.weight);
            table.idsAsRead_.push_back(table.phrases.back().id);
        }
    });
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
    std::unordered_map<std::string_view, size_t> placeAsRead;
    for (size_t i = 0; i < idsAsRead_.size(); ++i) placeAsRead.emplace(idsAsRead_[i], i);
    size_t nextKept = 0;
    const auto writeKeptLines = [&](size_t rowsAbove) {
        for (; nextKept < keptLines.size() && keptLines[nextKept].rowsAbove <= rowsAbove; ++nextKept)
            text += keptLines[nextKept].text + '\n';
    };
    std::vector<const Phrase*> added;
    for (const Phrase& phrase : phrases) {
        const auto place = placeAsRead.find(phrase.id);
        if (place == placeAsRead.end()) {
            added.push_back(&phrase);
            continue;
        }
        writeKeptLines(place->second);
        if (phrase.isValid()) appendRow(text, phrase.text, phrase.code, phrase.weight);
    }
    writeKeptLines(SIZE_MAX);
    for (const Phrase* phrase : added)
        if (phrase->isValid()) appendRow(text, phrase->text, phrase->code, phrase->weight);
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
    // As parsing, merge and serialized would have it: the existing text's
    // lines, then the appended rows.
    forEachTableLine(existing_, [&](Place place, std::string_view line, const TableLine& read) {
        if (place == Place::row) appendRow(chunk, read.text, read.code, read.weight);
        else chunk.append(line).append(1, '\n');
        flush(false);
    });
    size_t row = 0;
    TableReader incomingReader;
    forEachRawLine(incoming_, [&](std::string_view line, size_t) {
        const TableLine read = incomingReader.next(line);
        if (read.kind != TableLine::Kind::row || !appended_[row++]) return;
        appendRow(chunk, read.text, read.code, read.weight);
        flush(false);
    });
    flush(true);
}

bool CustomPhrases::operator==(const CustomPhrases& other) const {
    return canonicallyEqualLines(header, other.header) && phrases == other.phrases &&
           std::equal(keptLines.begin(), keptLines.end(), other.keptLines.begin(), other.keptLines.end(),
                      [](const KeptLine& a, const KeptLine& b) {
                          return a.rowsAbove == b.rowsAbove && canonicallyEqual(a.text, b.text);
                      });
}

} // namespace tovi

std::size_t std::hash<tovi::CustomPhrases::Phrase>::operator()(const tovi::CustomPhrases::Phrase& phrase) const {
    const std::size_t weight = phrase.weight ? std::hash<int64_t>()(*phrase.weight) : 0x9e3779b9;
    return std::hash<std::string>()(tovi::canonicalForm(phrase.text) + '\t' + tovi::canonicalForm(phrase.code)) ^ (weight << 1);
}
