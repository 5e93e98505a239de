/*
 * Converts full pinyin into two-letter double-pinyin codes for two keyboard layouts. A phrase is
 * split at spaces, each syllable is normalised to the letters a to z with v for ü, and then
 * divided into an initial and a final that are looked up as keys. An unreadable syllable makes the
 * whole phrase fail, so no partial code comes out.
 */
#include "TOVICore/Packages/DoublePinyin.h"

#include <unicode/unistr.h>

#include <algorithm>

namespace tovi {

namespace {

struct Final {
    std::string_view final;
    char flypyKey;
    char ziranmaKey;
};

// Keys repeat, as with "ing" and "uai", both on k in flypy, so a key can't be turned back into one
// final. The finals a, o, e, i and u have no row because codeForSyllable writes a one-letter final
// as itself.
constexpr Final kFinals[] = {
    {"ai", 'd', 'l'},   {"an", 'j', 'j'},   {"ang", 'h', 'h'},  {"ao", 'c', 'k'},   {"ei", 'w', 'z'},
    {"en", 'f', 'f'},   {"eng", 'g', 'g'},  {"ia", 'x', 'w'},   {"ian", 'm', 'm'},  {"iang", 'l', 'd'},
    {"iao", 'n', 'c'},  {"ie", 'p', 'x'},   {"in", 'b', 'n'},   {"ing", 'k', 'y'},  {"iong", 's', 's'},
    {"iu", 'q', 'q'},   {"ong", 's', 's'},  {"ou", 'z', 'b'},   {"ua", 'x', 'w'},   {"uai", 'k', 'y'},
    {"uan", 'r', 'r'},  {"uang", 'l', 'd'}, {"ue", 't', 't'},   {"ui", 'v', 'v'},   {"un", 'y', 'p'},
    {"uo", 'o', 'o'},   {"v", 'v', 'v'},    {"van", 'r', 'r'},  {"ve", 't', 't'},   {"vn", 'y', 'p'},
};

struct Initial {
    std::string_view initial;
    char key;
};

constexpr Initial kTwoLetterInitials[] = {{"zh", 'v'}, {"ch", 'i'}, {"sh", 'u'}};

// Lower-cased with ü as v; nothing unless every character is then an ASCII letter.
std::optional<std::string> normalisedSyllable(std::string_view syllable) {
    // Syllables are nearly always ASCII already: no round trip through UTF-16.
    if (std::all_of(syllable.begin(), syllable.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string result(syllable);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            else if (c < 'a' || c > 'z') return std::nullopt;
        }
        // all_of is true for an empty range, so empty input arrives here and must be refused:
        // codeForSyllable reads the first letter unchecked.
        if (result.empty()) return std::nullopt;
        return result;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(syllable);
    text.toLower();
    // Runs after lower-casing, so replacing the small ü covers Ü too: "LÜ" becomes "lv". A vowel
    // with a tone mark stays outside ASCII and fails the test below.
    text.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x00FC)), icu::UnicodeString(u'v'));
    std::string result;
    text.toUTF8String(result);
    const bool lettersOnly = std::all_of(result.begin(), result.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (result.empty() || !lettersOnly) return std::nullopt;
    return result;
}

} // namespace

std::optional<DoublePinyin> DoublePinyin::fromRawValue(std::string_view rawValue) {
    for (DoublePinyin layout : allCases())
        if (layout.rawValue() == rawValue) return layout;
    return std::nullopt;
}

// The lookups by raw value and by schema search this list, so a layout left out of it can't be
// found. rawValue, schemaIDs and finalKey treat whatever isn't flypy as ziranma and would need a
// new case too.
const std::array<DoublePinyin, 2>& DoublePinyin::allCases() {
    static const std::array<DoublePinyin, 2> cases{flypy, ziranma};
    return cases;
}

std::optional<DoublePinyin> DoublePinyin::layout(std::string_view schemaID) {
    for (DoublePinyin layout : allCases()) {
        const auto& ids = layout.schemaIDs();
        if (std::find(ids.begin(), ids.end(), schemaID) != ids.end()) return layout;
    }
    return std::nullopt;
}

std::string DoublePinyin::rawValue() const {
    return layout_ == flypy ? "flypy" : "ziranma";
}

const std::vector<std::string>& DoublePinyin::schemaIDs() const {
    static const std::vector<std::string> flypyIDs{"double_pinyin_flypy"};
    static const std::vector<std::string> ziranmaIDs{"double_pinyin"};
    return layout_ == flypy ? flypyIDs : ziranmaIDs;
}

std::optional<char> DoublePinyin::finalKey(std::string_view final) const {
    for (const Final& entry : kFinals)
        if (entry.final == final) return layout_ == flypy ? entry.flypyKey : entry.ziranmaKey;
    return std::nullopt;
}

// A result has exactly two letters, which lets codeForPinyin join codes without a separator.
std::optional<std::string> DoublePinyin::codeForSyllable(std::string_view syllable) const {
    const auto normalised = normalisedSyllable(syllable);
    if (!normalised) return std::nullopt;
    const std::string_view s = *normalised;
    const char first = s.front();

    // Syllables without an initial: "a" is doubled to "aa", "an" stays as it is, and "ang" keeps
    // its first letter and adds the key of the whole syllable, giving "ah". A longer spelling not
    // in the table takes its last letter instead.
    if (first == 'a' || first == 'o' || first == 'e') {
        if (s.size() == 1) return std::string(2, first);
        if (s.size() == 2) return std::string(s);
        const auto key = finalKey(s);
        return std::string{first, key ? *key : s.back()};
    }

    // Must come before the one-letter initials: "zhuang" split after the z would leave "huang",
    // which is no final. Here "uang" gives "vl" in flypy and "vd" in ziranma, while a bare "zh"
    // gives nothing.
    for (const Initial& initial : kTwoLetterInitials) {
        if (!s.starts_with(initial.initial)) continue;
        const std::string_view rest = s.substr(2);
        if (rest.size() == 1) return std::string{initial.key, rest.front()};
        const auto key = rest.empty() ? std::nullopt : finalKey(rest);
        if (!key) return std::nullopt;
        return std::string{initial.key, *key};
    }

    const std::string_view rest = s.substr(1);
    const bool umlautInitial = first == 'j' || first == 'q' || first == 'x' || first == 'y';
    // After j, q, x and y a written u stands for ü, so "jue" is looked up as "ve" and gives "jt".
    // The table has equal keys for "ue" and "ve", "uan" and "van", "un" and "vn", so the visible
    // difference is the bare u: "ju" gives "jv" in flypy but "ju" in ziranma.
    if (layout_ == flypy && umlautInitial && rest.starts_with('u')) {
        const std::string asUmlaut = "v" + std::string(rest.substr(1));
        if (asUmlaut.size() == 1) return std::string{first, 'v'};
        auto key = finalKey(asUmlaut);
        // Finals without a ü row, such as "uang", fall back to their plain spelling.
        if (!key) key = finalKey(rest);
        if (!key) return std::nullopt;
        return std::string{first, *key};
    }
    if (rest.size() == 1) return std::string{first, rest.front()};
    // An initial alone, such as "b", has no final and so no code.
    const auto key = rest.empty() ? std::nullopt : finalKey(rest);
    if (!key) return std::nullopt;
    return std::string{first, *key};
}

// "ni hao" gives "nihc" in flypy and "nihk" in ziranma. Only the space separates; a tab would
// become part of a syllable and be refused.
std::optional<std::string> DoublePinyin::codeForPinyin(std::string_view pinyin) const {
    std::string result;
    bool any = false;
    size_t start = 0;
    while (start <= pinyin.size()) {
        size_t end = pinyin.find(' ', start);
        if (end == std::string_view::npos) end = pinyin.size();
        // Leading, trailing and repeated spaces make empty pieces, which are skipped.
        if (end > start) {
            const auto code = codeForSyllable(pinyin.substr(start, end - start));
            if (!code) return std::nullopt;
            result += *code;
            any = true;
        }
        start = end + 1;
    }
    // Empty or all-space input gives nothing rather than an empty code.
    if (!any) return std::nullopt;
    return result;
}

} // namespace tovi
