#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// One word of a vocabulary file.
struct VocabularyEntry {
    std::string text;    // 1 to 32 grapheme clusters, trimmed, without control characters
    std::string pinyin;  // lower-case syllables separated by single spaces
    int64_t weight = 50;

    bool operator==(const VocabularyEntry&) const = default;
};

// Reads the three shapes of vocabulary text users subscribe to: a RIME
// dict.yaml (header closed by "..."), tab-separated word/code/weight lines,
// or one word per line. Pure functions; text it can't use gives no entries.
class VocabularyParser {
public:
    VocabularyParser() = delete;

    // Entries in the order of their first occurrence; the same word with the
    // same code appears once, with the largest weight seen. Expects UTF-8.
    static std::vector<VocabularyEntry> parse(std::string_view text);

    // A usable line: its word, its code (normalized, derived from the word
    // when the line gives none) and its weight. The views last for the call.
    using LineVisitor = std::function<void(std::string_view text, std::string_view pinyin, int64_t weight)>;
    // The usable lines of a text in order, duplicates included: what parse
    // de-duplicates, for callers that keep the words in a form of their own.
    static void forEachLine(std::string_view text, const LineVisitor& visit);

    // Lower-case toneless pinyin, syllables separated by spaces, ü as v
    // ("绿色" gives "lv se"); a text without Han characters gives its ASCII
    // letters and digits run together. Nothing when no code can be derived.
    static std::optional<std::string> pinyin(std::string_view text);

private:
    struct Body;
    static std::optional<Body> body(std::string_view text);
    static void visitLines(const Body& body, const LineVisitor& visit);
    static std::optional<Body> splitHeader(std::string_view text);
    static std::optional<Body> parseHeader(std::string_view text, size_t headerSize, std::string_view body);
};

} // namespace tovi

template <>
struct std::hash<tovi::VocabularyEntry> {
    std::size_t operator()(const tovi::VocabularyEntry& entry) const;
};
