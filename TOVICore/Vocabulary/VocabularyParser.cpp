/*
 * Turns vocabulary text into words with a code and a weight. body drops a byte order mark and has
 * splitHeader and parseHeader find where the word lines start and which columns they have.
 * visitLines then walks those lines, skips the unusable ones and derives a code from the word
 * where a line gives none. forEachLine hands the results straight to the caller, while parse
 * collects them and merges duplicates through VocabularyIndex. The one state kept between calls is
 * the per-thread cache of syllables.
 */
#include "TOVICore/Vocabulary/VocabularyParser.h"

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Vocabulary/VocabularyIndex.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>
#include <unordered_map>

namespace tovi {

namespace {

constexpr int64_t defaultWeight = 50;
constexpr size_t maxWordLength = 32;
constexpr size_t maxHeaderBytes = 65536;

// Decodes the code point at `index` and advances it; malformed bytes give a
// negative value, so they never match a character class below.
UChar32 nextCodePoint(std::string_view text, size_t& index) {
    UChar32 c;
    const auto length = static_cast<int32_t>(text.size());
    auto i = static_cast<int32_t>(index);
    U8_NEXT(text.data(), i, length, c);
    index = static_cast<size_t>(i);
    return c;
}

// One block alone, narrower than isHan; pinyin uses it to choose between the Han and the Latin
// path.
bool isChineseIdeograph(UChar32 c) { return c >= 0x4E00 && c <= 0x9FFF; }

// Newlines are U+000A to U+000D, U+0085, U+2028 and U+2029; each one ends a
// line, so CR LF leaves an empty line between its halves. Lines are handed out
// one at a time, so a text of many short lines costs no list of them.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (done_) return false;
        for (size_t i = position_; i < text_.size(); ++i) {
            const size_t separator = separatorLength(i);
            if (separator == 0) continue;
            line = text_.substr(position_, i - position_);
            position_ = i + separator;
            return true;
        }
        // What follows the last separator is a line too, even when empty: "a\n" gives "a" and then
        // "", and an empty text gives one empty line. This is why done_ ends the iteration and not
        // position_, which can reach the end while an empty line is still due.
        line = text_.substr(position_);
        position_ = text_.size();
        done_ = true;
        return true;
    }

    // The text from the line after the last one handed out.
    std::string_view rest() const { return done_ ? std::string_view() : text_.substr(position_); }

private:
    size_t separatorLength(size_t i) const {
        // Bytes past the end read as 0, so a separator cut off by the end of the text matches
        // nothing.
        const auto byte = [this](size_t at) { return at < text_.size() ? static_cast<unsigned char>(text_[at]) : 0; };
        if (byte(i) >= 0x0A && byte(i) <= 0x0D) return 1;
        if (byte(i) == 0xC2 && byte(i + 1) == 0x85) return 2;
        if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) return 3;
        return 0;
    }

    std::string_view text_;
    size_t position_ = 0;
    bool done_ = false;
};

// Empty fields are kept, so that later ones stay in their columns: "a", two tabs and "b" give "a",
// "" and "b". A line without tabs gives one field.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(trimmingSpacesAndTabs(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
        if (tab == std::string_view::npos) return;
        start = tab + 1;
    }
}

bool isBlankOrComment(std::string_view line) {
    const auto trimmed = trimmingSpacesAndTabs(line);
    return trimmed.empty() || trimmed.front() == '#';
}

bool marksHeader(std::string_view line) { return line == "---" || line.starts_with("name:"); }

// An optional sign, then ASCII digits and nothing else, within 64 bits.
std::optional<int64_t> decimalInteger(std::string_view field) {
    // from_chars takes a minus but no plus, so the plus is dropped here; "+-5" is refused because
    // it would otherwise read as -5.
    if (field.starts_with('+')) {
        field.remove_prefix(1);
        if (field.starts_with('-')) return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Rejects an empty field, trailing characters as in "50%" and values beyond 64 bits.
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

size_t codePointCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) nextCodePoint(text, i);
    return count;
}

bool isTooLong(std::string_view word) {
    // Cheapest test first: a text has no more code points than bytes and no more graphemes than
    // code points. Twenty ideographs take 60 bytes, but the second test settles them with 20 code
    // points, and the graphemes needn't be counted.
    return word.size() > maxWordLength && codePointCount(word) > maxWordLength && graphemeCount(word) > maxWordLength;
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Splits at whitespace, joins the words with single spaces, lower-cases.
std::string normalizedCode(std::string_view code) {
    const bool ascii = std::all_of(code.begin(), code.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string joined;
    joined.reserve(code.size());
    bool pendingSpace = false;
    if (ascii) {
        for (const char c : code) {
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                // Set once something has been written and acted on before the next character, so
                // outer whitespace vanishes and a run becomes one space: " Ni  Hao " gives "ni
                // hao".
                pendingSpace = !joined.empty();
                continue;
            }
            if (pendingSpace) joined += ' ';
            pendingSpace = false;
            joined += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return joined;
    }
    for (size_t i = 0; i < code.size();) {
        const size_t start = i;
        const UChar32 c = nextCodePoint(code, i);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) joined += ' ';
        pendingSpace = false;
        joined.append(code.substr(start, i - start));
    }
    auto unicode = icu::UnicodeString::fromUTF8(joined);
    return toUTF8(unicode.toLower(icu::Locale::getRoot()));
}

// Lower-cases, writes ü (with or without a tone mark) as v, strips the
// remaining diacritics and joins the runs of letters and digits with spaces.
std::string finishPinyin(icu::UnicodeString text) {
    text.toLower(icu::Locale::getRoot());
    // Has to come before the decomposition, which would split ü into u and a mark that the loop
    // drops, leaving "lu" instead of "lv". It follows the lower-casing so that Ü is caught as
    // well.
    for (const UChar umlaut : {u'ü', u'ǖ', u'ǘ', u'ǚ', u'ǜ'}) text.findAndReplace(icu::UnicodeString(umlaut), u"v");
    UErrorCode status = U_ZERO_ERROR;
    const auto decomposed = icu::Normalizer2::getNFDInstance(status)->normalize(text, status);
    icu::UnicodeString words;
    bool pendingSpace = false;
    for (int32_t i = 0; U_SUCCESS(status) && i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        const auto category = U_GET_GC_MASK(c);
        // Skipped without setting pendingSpace, so a tone mark doesn't split its syllable: "hǎo"
        // becomes h, a, mark, o and comes out as "hao".
        if (category & U_GC_MN_MASK) continue;
        if ((category & (U_GC_L_MASK | U_GC_N_MASK)) == 0) {
            pendingSpace = !words.isEmpty();
            continue;
        }
        if (pendingSpace) words.append(u' ');
        pendingSpace = false;
        words.append(c);
    }
    const auto composed = icu::Normalizer2::getNFCInstance(status)->normalize(words, status);
    return U_SUCCESS(status) ? toUTF8(composed) : std::string();
}

// The finished pinyin of one Han character (possibly empty); nothing when the
// transliteration is unavailable. Transliterating a whole word can run
// syllables together ("lǜsè"), so each character is transliterated alone.
std::optional<std::string> syllable(UChar32 character) {
    // One cache per thread, so no lock is needed. It holds one entry per distinct character and
    // isn't emptied while the thread lives.
    thread_local std::unordered_map<UChar32, std::string> cache;
    if (const auto found = cache.find(character); found != cache.end()) return found->second;
    std::string text;
    icu::UnicodeString(character).toUTF8String(text);
    const auto latin = hanToLatin(text);
    // A failure isn't cached, so the next call for this character tries again.
    if (!latin) return std::nullopt;
    return cache.emplace(character, finishPinyin(icu::UnicodeString::fromUTF8(*latin))).first->second;
}

bool isHan(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return c >= 0 && uscript_getScript(c, &status) == USCRIPT_HAN;
}

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Builds two results side by side: joined from the finished syllables, and mixed with the other
// characters included. The mixed one still has to go through finishPinyin, which also folds its
// surplus spaces. With "xu" as the reading of 恤, "T恤" collects "T xu " and ends as "t xu".
std::optional<std::string> hanPinyin(std::string_view text) {
    // Syllables stand apart from each other and from the characters that pass
    // through; a word of Han characters only just joins the cached syllables.
    std::string joined;
    icu::UnicodeString mixed;
    bool onlyHan = true;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const UChar32 c = nextCodePoint(text, i);
        if (isHan(c)) {
            const auto reading = syllable(c);
            if (!reading) return std::nullopt;
            if (!reading->empty()) {
                if (!joined.empty()) joined += ' ';
                joined += *reading;
            }
            mixed.append(u' ').append(icu::UnicodeString::fromUTF8(*reading)).append(u' ');
        } else {
            onlyHan = false;
            mixed.append(icu::UnicodeString::fromUTF8(text.substr(start, i - start)));
        }
    }
    return nonEmpty(onlyHan ? std::move(joined) : finishPinyin(mixed));
}

std::optional<std::string> latinPinyin(std::string_view text) {
    std::string lowered(text);
    // Non-ASCII text needs ICU, since a letter such as the Kelvin sign lower-cases to an ASCII k.
    // Pure ASCII is lowered in the loop below, which also drops whatever isn't an ASCII letter or
    // digit: "C++ 11" gives "c11" and "Café" gives "caf".
    if (!std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        lowered = toUTF8(icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()));
    }
    std::string result;
    for (const char c : lowered) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) result += c;
        else if (c >= 'A' && c <= 'Z') result += static_cast<char>(c - 'A' + 'a');
    }
    return nonEmpty(std::move(result));
}

} // namespace

// What visitLines needs to know of a text. Without columns, because there is no header or it names
// none, the plain word/code/weight layout applies.
struct VocabularyParser::Body {
    std::string_view lines;  // the text from the first body line on
    std::optional<std::vector<std::string>> columns;
};

std::optional<VocabularyParser::Body> VocabularyParser::splitHeader(std::string_view text) {
    // The header is everything before the first "..." line, when a line before
    // it looks like the start of a YAML document.
    Lines lines(text);
    std::string_view line;
    bool marked = false;
    size_t headerSize = 0;
    while (lines.next(line)) {
        if (trimmingSpacesAndTabs(line) == "...") {
            if (marked) return parseHeader(text, headerSize, lines.rest());
            break;
        }
        marked = marked || marksHeader(line);
        // Counts one byte per separator, whatever its real length; parseHeader counts the same
        // way, so both agree on where the header ends.
        headerSize += line.size() + 1;
    }

    // Looks at the first line that is neither blank nor a comment. If it opens a header, the text
    // is refused, since its YAML lines would otherwise be read as words; if not, the whole text is
    // body.
    Lines scan(text);
    while (scan.next(line) && isBlankOrComment(line)) {
    }
    if (!isBlankOrComment(line) && marksHeader(trimmingSpacesAndTabs(line))) return std::nullopt;  // never closed
    return Body{text, std::nullopt};
}

// Reads the column names from the header's YAML. A header that is too large, doesn't parse or has
// an unusable columns list gives no body, and so no words; one without columns keeps the default
// layout.
std::optional<VocabularyParser::Body> VocabularyParser::parseHeader(std::string_view text, size_t headerSize,
                                                                    std::string_view body) {
    if (headerSize > maxHeaderBytes) return std::nullopt;
    std::string yaml;
    yaml.reserve(headerSize);
    Lines lines(text.substr(0, text.size() - body.size()));
    std::string_view line;
    // The cut text still holds the "..." line, and the size count stops the loop in front of it.
    // For the lines "---" and "name: a", headerSize is 4 + 8 = 12, which size reaches after the
    // second line.
    for (size_t size = 0; size < headerSize && lines.next(line); size += line.size() + 1) {
        if (size > 0) yaml += '\n';
        yaml += line;
    }
    ConfigValue header;
    try {
        header = ConfigValue::parse(yaml);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* entries = header.entries();
    if (!entries) return std::nullopt;
    // With two columns keys it would be open which list applies.
    if (std::count_if(entries->begin(), entries->end(), [](const auto& entry) { return entry.key == "columns"; }) > 1) {
        return std::nullopt;
    }
    const auto* columns = header["columns"];
    if (!columns) return Body{body, std::nullopt};

    const auto* list = columns->listValue();
    if (!list || list->empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& item : *list) {
        if (item.kind() != ConfigValue::Kind::String) return std::nullopt;
        auto name = *item.stringValue();
        if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return std::nullopt;
        names.push_back(std::move(name));
    }
    // Without a text column visitLines would find no word on any line.
    if (std::find(names.begin(), names.end(), "text") == names.end()) return std::nullopt;
    return Body{body, std::move(names)};
}

std::optional<VocabularyParser::Body> VocabularyParser::body(std::string_view text) {
    // Left in place, the mark would stick to the first line and hide a "---" or become part of the
    // first word.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return splitHeader(text);
}

// With columns, fields are found by name, and a missing code column means that codes are derived.
// Without them the word comes first and the code second, and the weight is searched for, as a line
// may leave the code out.
void VocabularyParser::visitLines(const Body& body, const LineVisitor& visit) {
    const bool columnMode = body.columns.has_value();
    std::optional<size_t> wordAt = 0, codeAt = 1, weightAt;
    if (columnMode) {
        auto position = [&](std::string_view name) -> std::optional<size_t> {
            const auto& names = *body.columns;
            const auto found = std::find(names.begin(), names.end(), name);
            if (found == names.end()) return std::nullopt;
            return static_cast<size_t>(found - names.begin());
        };
        wordAt = position("text");
        codeAt = position("code");
        weightAt = position("weight");
    }
    // A column the header doesn't name and a line too short to reach it both give an empty field.
    auto field = [](const std::vector<std::string_view>& fields, std::optional<size_t> at) -> std::string_view {
        return at && *at < fields.size() ? fields[*at] : std::string_view();
    };

    std::vector<std::string_view> fields;
    Lines lines(body.lines);
    for (std::string_view line; lines.next(line);) {
        if (isBlankOrComment(line)) continue;
        splitFields(line, fields);
        const auto word = field(fields, wordAt);
        // librime ends a word at a NUL, and a bidirectional control reorders what
        // the candidate shows: no word or code of a vocabulary holds either.
        if (word.empty() || isTooLong(word) || containsUnsafeControl(word)) continue;
        std::string_view code = field(fields, codeAt);

        std::optional<int64_t> weight;
        if (columnMode) {
            weight = decimalInteger(field(fields, weightAt));
        } else if (fields.size() == 2) {
            // The second of two fields can be either: "你好" with "120" gets weight 120 and a
            // derived code, while with "ni hao" it gets that code and the default weight of 50.
            weight = decimalInteger(fields[1]);
        } else {
            for (size_t i = 2; i < fields.size() && !weight; ++i) weight = decimalInteger(fields[i]);
        }

        std::string normalized;
        // Outside column mode a number in the code's place isn't taken as a code. When pinyin
        // finds nothing either, normalized stays empty and the line is dropped below.
        if (code.empty() || (!columnMode && decimalInteger(code))) {
            if (const auto derived = pinyin(word)) normalized = normalizedCode(*derived);
        } else {
            normalized = normalizedCode(code);
        }
        if (normalized.empty() || containsUnsafeControl(normalized)) continue;
        visit(word, normalized, weight.value_or(defaultWeight));
    }
}

void VocabularyParser::forEachLine(std::string_view text, const LineVisitor& visit) {
    if (const auto found = body(text)) visitLines(*found, visit);
}

std::vector<VocabularyEntry> VocabularyParser::parse(std::string_view text) {
    const auto found = body(text);
    if (!found) return {};

    // Room for a word a line, so that the list never grows by copying: the
    // copy and the list it replaces would be resident together.
    size_t lineCount = 0;
    Lines lines(found->lines);
    // An upper bound: visitLines may drop more lines and duplicates are merged, so neither the
    // list nor the index grows during the visit.
    for (std::string_view line; lines.next(line);) lineCount += isBlankOrComment(line) ? 0 : 1;
    std::vector<VocabularyEntry> entries;
    entries.reserve(lineCount);
    VocabularyIndex index;
    index.reserve(lineCount, entries);
    visitLines(*found, [&](std::string_view word, std::string_view pinyin, int64_t weight) {
        // A new word is recorded at entries.size(), so the push_back has to follow before the next
        // insert, which may read that entry. The key is word and code together: one word with two
        // codes gives two entries.
        const auto [position, inserted] = index.insert(word, pinyin, entries.size(), entries);
        if (inserted) {
            entries.push_back({std::string(word), std::string(pinyin), weight});
        } else {
            auto& kept = entries[position].weight;
            // Weights of 10, 80 and 30 for one key leave a single entry at its first place with
            // 80.
            kept = std::max(kept, weight);
        }
    });
    return entries;
}

std::optional<std::string> VocabularyParser::pinyin(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        // One ideograph is enough to send the whole text to hanPinyin, which copes with mixed
        // text.
        if (isChineseIdeograph(nextCodePoint(text, i))) return hanPinyin(text);
    }
    return latinPinyin(text);
}

} // namespace tovi

// Mixes in the three fields that operator== compares, so equal entries hash alike.
std::size_t std::hash<tovi::VocabularyEntry>::operator()(const tovi::VocabularyEntry& entry) const {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>()(entry.text));
    combine(std::hash<std::string>()(entry.pinyin));
    combine(std::hash<int64_t>()(entry.weight));
    return seed;
}
