/*
 * Converts text between simplified and traditional Chinese and lists the conversions worth
 * offering, leaving out those that change nothing.
 */
#include "TOVICore/Features/ScriptConverter.h"

#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <array>

namespace tovi::ScriptConverter {

namespace {

// The text's characters (grapheme clusters).
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0;
    for (const size_t end : graphemeEnds(text)) {
        result.push_back(text.substr(start, end - start));
        start = end;
    }
    return result;
}

// The number of character positions at which the texts differ, up to the end
// of the shorter one.
size_t changedCount(std::string_view a, std::string_view b) {
    const auto left = characters(a), right = characters(b);
    size_t changed = 0;
    // Compares by canonical equivalence, so composed and decomposed forms of a character count as
    // the same.
    for (size_t i = 0; i < std::min(left.size(), right.size()); ++i)
        if (!canonicallyEqual(left[i], right[i])) ++changed;
    return changed;
}

} // namespace

std::string traditional(std::string_view text) {
    // If the transliteration gives no result the text comes back unchanged, and variants() then
    // leaves it out.
    return transliterated(text, "Hans-Hant").value_or(std::string(text));
}

std::string simplified(std::string_view text) {
    return transliterated(text, "Hant-Hans").value_or(std::string(text));
}

std::vector<Variant> variants(std::string_view text) {
    const Variant trad{"繁体", traditional(text)};
    const Variant simp{"简体", simplified(text)};
    // The script the text seems not to be in comes first. If converting to traditional changes one
    // character and to simplified three, the text is mostly traditional, so simplified leads; on a
    // tie traditional leads, unless it equals the text.
    const bool simplifiedFirst =
        canonicallyEqual(trad.text, text) || changedCount(text, trad.text) < changedCount(text, simp.text);
    std::vector<Variant> result;
    for (const Variant* candidate : simplifiedFirst ? std::array{&simp, &trad} : std::array{&trad, &simp}) {
        const bool known = std::any_of(result.begin(), result.end(),
                                       [&](const Variant& v) { return canonicallyEqual(v.text, candidate->text); });
        if (!known && !canonicallyEqual(candidate->text, text)) result.push_back(*candidate);
    }
    return result;
}

} // namespace tovi::ScriptConverter
