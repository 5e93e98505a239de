#include "TOVICore/Packages/CustomPhrases.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/UndecodableFiles.h"
#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/Unicode.h"


#include <algorithm>
#include <charconv>
#include <fstream>
#include <unordered_set>

namespace tovi {

namespace {

constexpr size_t kTableSniffBytes = 512;

// Splits at every newline character on its own: U+000A to U+000D, U+0085,
// U+2028 and U+2029 (so CR LF leaves an empty line between).
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0, i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t newlineLength = 0;
        if (byte >= 0x0A && byte <= 0x0D) newlineLength = 1;
        else if (text.substr(i, 2) == "\xC2\x85") newlineLength = 2;
        else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") newlineLength = 3;
        if (newlineLength == 0) {
            ++i;
            continue;
        }
        result.push_back(text.substr(start, i - start));
        i += newlineLength;
        start = i;
    }
    result.push_back(text.substr(start));
    return result;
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

std::string rowKey(const CustomPhrases::Phrase& phrase) {
    return canonicalForm(phrase.text) + '\t' + canonicalForm(phrase.code);
}

bool canonicallyEqualLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return canonicallyEqual(x, y); });
}

} // namespace

CustomPhrases::Phrase::Phrase(std::string text, std::string code, std::optional<int64_t> weight)
    : id(randomUUIDString()), text(std::move(text)), code(std::move(code)), weight(weight) {}

bool CustomPhrases::Phrase::isValid() const {
    auto hasBreak = [](const std::string& value) { return value.find_first_of("\t\n") != std::string::npos; };
    return !text.empty() && !trimmingSpacesAndTabs(code).empty() && !hasBreak(text) && !hasBreak(code);
}

bool CustomPhrases::Phrase::operator==(const Phrase& other) const {
    return weight == other.weight && canonicallyEqual(text, other.text) && canonicallyEqual(code, other.code);
}

namespace {

// The line above the marker. Tables written before the marker existed end
// their header with it, and the "#" lines below it are their rows.
constexpr std::string_view explanationOfMarker = "# 此行之后不能写注释";

// The line without the trailing white space librime trims before it looks for the marker.
std::string_view trimmedRight(std::string_view line) {
    const size_t end = line.find_last_not_of(" \t\r\v\f");
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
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
    bool comments = true;
    for (std::string_view line : lines(text)) {
        const bool aboveRows = table.phrases.empty() && table.unparsed.empty();
        if (comments && line.starts_with('#')) {
            // Comments below the first row can't be placed again, so they go.
            if (aboveRows) table.header.emplace_back(line);
            comments = trimmedRight(line) != noCommentMarker && trimmedRight(line) != explanationOfMarker;
            continue;
        }
        if (trimmingSpacesAndTabs(line).empty()) continue;
        const auto parts = columns(line);
        // Such as the marker below the explanation: a "#" line no row can be made of stays where it stands.
        if (line.starts_with('#') && aboveRows && parts.size() < 2) {
            table.header.emplace_back(line);
            continue;
        }
        if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) {
            table.unparsed.emplace_back(line);
            continue;
        }
        // A row would lose what stands beyond the third column when written.
        if (std::any_of(parts.begin() + std::min<size_t>(parts.size(), 3), parts.end(),
                        [](std::string_view part) { return !part.empty(); })) {
            table.unparsed.emplace_back(line);
            continue;
        }
        std::optional<int64_t> weight;
        if (parts.size() >= 3) {
            weight = decimalInteger(trimmingSpacesAndTabs(parts[2]));
            if (!weight && !parts[2].empty()) {
                table.unparsed.emplace_back(line);
                continue;
            }
        }
        Phrase row{std::string(parts[0]), std::string(parts[1]), weight};
        // Invalid rows aren't written, so the line stays as it is.
        if (!row.isValid()) table.unparsed.emplace_back(line);
        else table.phrases.push_back(std::move(row));
    }
    if (table.header.empty()) table.header = defaultHeader();
    else if (std::none_of(table.header.begin(), table.header.end(),
                          [](const std::string& line) { return trimmedRight(line) == noCommentMarker; }))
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
    for (const Phrase& phrase : phrases) {
        if (!phrase.isValid()) continue;
        text += phrase.text + '\t' + phrase.code;
        if (phrase.weight) text += '\t' + std::to_string(*phrase.weight);
        text += '\n';
    }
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
    for (const Phrase& phrase : phrases) keys.insert(rowKey(phrase));
    PhraseMergeResult result;
    for (const Phrase& incoming : other.phrases) {
        if (!incoming.isValid() || !keys.insert(rowKey(incoming)).second) {
            ++result.skipped;
            continue;
        }
        phrases.emplace_back(incoming.text, incoming.code, incoming.weight);
        ++result.added;
    }
    return result;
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
