#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

bool isASCII(std::string_view text);
bool isValidUTF8(std::string_view text);
// The text with A to Z lowered; every other byte as it is.
std::string lowercasedASCII(std::string text);
// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);
// The text as it may be printed on one line or stored as UTF-8: line feed,
// carriage return and tab as "\n", "\r", "\t", other control and format
// characters and the line and paragraph separators as "\u{…}" (hexadecimal code
// point), and each byte that isn't UTF-8 as "\xNN"; everything else as it is.
std::string escapingControlCharacters(std::string_view text);

// Whether text handed in from outside must be refused before it is stored or
// written into a configuration: bytes that aren't UTF-8, C0 controls (NUL
// included), DEL, C1 controls and the bidirectional controls that reorder what
// a reader sees (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069).
// Line feed and tab pass only when `allowLineBreaks` is set; a carriage return
// never does.
bool containsUnsafeControl(std::string_view text, bool allowLineBreaks = false);

// Whether text holds a format character (Unicode category Cf) a reader can't
// see: a zero-width space or joiner, a byte order mark, a soft hyphen, the
// bidirectional controls. A zero-width joiner between two emoji and the tag
// characters of a flag's sequence draw as one emoji and pass.
bool containsInvisibleFormat(std::string_view text);

// Whether a code point is one of those bidirectional controls.
bool isBidiControl(char32_t codePoint);

// The canonical composition (NFC) of UTF-8 text. Text that is not valid UTF-8
// comes back unchanged.
std::string canonicalForm(std::string_view text);

// Whether two UTF-8 texts are canonically equivalent ("é" written precomposed
// or as "e" plus a combining accent are equal). Byte-equal texts are equal
// without normalising.
bool canonicallyEqual(std::string_view a, std::string_view b);

// The text without leading and trailing white space and line breaks (the
// Unicode White_Space characters); trimming stops at bytes that aren't UTF-8.
std::string_view trimmingWhitespace(std::string_view text);

// The text without leading and trailing tabs and space separators (the
// Unicode Zs characters); line breaks stay.
std::string_view trimmingSpacesAndTabs(std::string_view text);

// Byte offsets at which the grapheme clusters (user-perceived characters) of
// the UTF-8 text end, in order; the last one is the text's size. Without the
// break rules of ICU every code point counts as one cluster.
std::vector<size_t> graphemeEnds(std::string_view text);
size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters of the text (the whole text when shorter).
std::string_view prefixOfGraphemes(std::string_view text, size_t count);
// The last `count` grapheme clusters of the text (the whole text when shorter).
std::string_view suffixOfGraphemes(std::string_view text, size_t count);

// The length of the UTF-8 text in UTF-16 code units: two for a character
// outside the Basic Multilingual Plane, one for every other character and for
// each invalid sequence.
size_t utf16Length(std::string_view text);

// The text through an ICU transform such as "Hans-Hant" (simplified to
// traditional characters); nothing when the transform is unavailable.
std::optional<std::string> transliterated(std::string_view text, const char* transformID);

// The text through ICU's "Han-Latin" transform: Han characters become pinyin
// syllables with tone marks ("绿" gives "lǜ"), other characters mostly pass
// through. Nothing when the transform is unavailable.
std::optional<std::string> hanToLatin(std::string_view text);

// Whether a code point is a Han ideograph as typed text counts them: CJK
// Extension A, the unified ideographs and Extensions B to F.
bool isHanIdeograph(int32_t codePoint);

} // namespace tovi
