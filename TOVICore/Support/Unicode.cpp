/*
 * Checks, repairs, measures and cuts UTF-8 text, mostly through ICU. The loops over code points
 * share one pattern: U8_NEXT reads at a byte index, moves the index on and gives a negative value
 * for bytes that aren't UTF-8, so each function decides for itself what damaged text means. The
 * trimming and cutting functions return views into the caller's text, which must outlive them. ICU
 * objects that are costly to create are kept per thread.
 */
#include "TOVICore/Support/Unicode.h"

#include "TOVICore/Support/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/uchar.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace tovi {

bool isASCII(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

std::string lowercasedASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // ICU's macros index with int32_t. A size that doesn't survive the cast, from 2 GiB up, is
    // refused instead of being checked in part.
    if (static_cast<size_t>(length) != text.size()) return false;
    int32_t index = 0;
    while (index < length) {
        if (bytes[index] < 0x80) {
            ++index;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string repairedUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string text;
    icu::UnicodeString::fromUTF8(bytes)
        .toUTF8String(text);
    return text;
}

std::string escapingControlCharacters(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string escaped;
    escaped.reserve(text.size());
    for (int32_t index = 0; index < length;) {
        const int32_t start = index;
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c < 0) {
            // U8_NEXT may skip several bytes at once, and each gets its own escape: a character
            // cut short after E4 BD gives "\xE4\xBD".
            for (int32_t i = start; i < index; ++i) escaped += std::string("\\x") + hex[bytes[i] >> 4] + hex[bytes[i] & 0xF];
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (u_iscntrl(c)) {  // Cc, Cf, Zl and Zp
            char code[16];
            std::snprintf(code, sizeof code, "\\u{%X}", static_cast<unsigned>(c));
            escaped += code;
        } else {
            escaped.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(index - start)));
        }
    }
    return escaped;
}

bool isBidiControl(char32_t codePoint) { return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_BIDI_CONTROL); }

bool containsUnsafeControl(std::string_view text, bool allowLineBreaks) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // A size too large for the int32_t index counts as unsafe, since the text couldn't be read to
    // its end.
    if (static_cast<size_t>(length) != text.size()) return true;
    for (int32_t index = 0; index < length;) {
        // ASCII without a call into ICU: vocabularies of millions of lines pass through here.
        if (const uint8_t byte = bytes[index]; byte < 0x80) {
            ++index;
            if (byte == '\n' || byte == '\t') {
                if (!allowLineBreaks) return true;
            } else if (byte < 0x20 || byte == 0x7F) {
                return true;
            }
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c < 0 || u_charType(c) == U_CONTROL_CHAR || isBidiControl(static_cast<char32_t>(c))) return true;  // C1 is exactly Cc here
    }
    return false;
}

bool containsInvisibleFormat(std::string_view text) {
    constexpr UChar32 zeroWidthJoiner = 0x200D;
    constexpr UChar32 blackFlag = 0x1F3F4;
    const auto isTag = [](UChar32 c) { return c >= 0xE0020 && c <= 0xE007F; };
    const auto isEmoji = [](UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC); };
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // The code point before the current one decides whether a joiner or tag is drawn. -1 stands
    // for none, so a joiner at the very start is reported.
    UChar32 previous = -1;
    for (int32_t index = 0; index < length;) {
        if (bytes[index] < 0x80) {
            previous = bytes[index++];
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c >= 0 && u_charType(c) == U_FORMAT_CHAR) {
            bool drawn = false;
            if (c == zeroWidthJoiner && isEmoji(previous) && index < length) {
                UChar32 next;
                // Looks ahead on a copy of the index, so the loop still visits the next character
                // itself.
                int32_t after = index;
                U8_NEXT(bytes, after, length, next);
                drawn = isEmoji(next);
            } else if (isTag(c)) {
                // A tag counts as drawn after the black flag or after another tag. That earlier
                // tag was itself accepted, or the function would have returned, so a run of tags
                // must go back to a flag.
                drawn = previous == blackFlag || isTag(previous);
            }
            if (!drawn) return true;
        }
        previous = c;
    }
    return false;
}

namespace {

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    return instance;
}

} // namespace

std::string canonicalForm(std::string_view text) {
    if (isASCII(text) || !nfc()) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    if (nfc()->isNormalizedUTF8(text, status) && U_SUCCESS(status)) return std::string(text);
    if (!isValidUTF8(text)) return std::string(text);
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<int32_t>(text.size()));
    // ICU functions do nothing when the status passed in already holds a failure, so it is reset
    // after the check above.
    status = U_ZERO_ERROR;
    nfc()->normalizeUTF8(0, text, sink, nullptr, status);
    if (U_FAILURE(status)) return std::string(text);
    return result;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isASCII(a) && isASCII(b)) return false;
    return canonicalForm(a) == canonicalForm(b);
}

namespace {

// The text without the leading and trailing characters `trimmed` accepts.
template <class Predicate>
std::string_view trimming(std::string_view text, Predicate trimmed) {
    // Both loops step on a copy and move start or end only once the character is accepted, so a
    // refused one stays whole. An ideographic space U+3000 at the front, three bytes long, moves
    // start from 0 to 3.
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(text.data(), next, length, c);
        if (!trimmed(c)) break;
        start = next;
    }
    int32_t end = length;
    // U8_PREV goes back no further than start. Text that is trimmed entirely leaves start equal to
    // end and gives an empty view.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(text.data(), start, previous, c);
        if (!trimmed(c)) break;
        end = previous;
    }
    return text.substr(start, end - start);
}

// A no-break space U+00A0 counts, as it is in the separator category. Negative values fail all
// three tests, which stops trimming at invalid bytes.
bool isSpaceOrTab(UChar32 c) { return c == ' ' || c == '\t' || (c > 0x7F && u_charType(c) == U_SPACE_SEPARATOR); }

} // namespace

std::string_view trimmingWhitespace(std::string_view text) {
    return trimming(text, [](UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); });
}

std::string_view trimmingSpacesAndTabs(std::string_view text) { return trimming(text, isSpaceOrTab); }

// Calls visit with the byte offset after each cluster, in order, until it returns false; empty
// text gives no call. The iterator is shared by all calls on a thread, so visit must not call this
// function or one built on it: the inner call would set another text on the iterator in use.
void visitGraphemeEnds(std::string_view text, const std::function<bool(size_t end)>& visit) {
    // Creating a break iterator costs far more than using one, hence one per
    // thread (break iterators are not thread-safe).
    thread_local const std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(iterator) : nullptr;
    }();
    const auto length = static_cast<int64_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // UTF-8 text keeps byte offsets as the iterator's positions.
    std::unique_ptr<UText, decltype(&utext_close)> utf8(utext_openUTF8(nullptr, text.data(), length, &status), &utext_close);
    if (characters && U_SUCCESS(status)) {
        characters->setText(utf8.get(), status);
        if (U_SUCCESS(status)) {
            characters->first();
            for (auto end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next())
                if (!visit(static_cast<size_t>(end))) return;
            return;
        }
    }
    for (int32_t index = 0; index < length;) {
        UChar32 c;
        U8_NEXT(text.data(), index, static_cast<int32_t>(length), c);
        if (!visit(static_cast<size_t>(index))) return;
    }
}

std::vector<size_t> graphemeEnds(std::string_view text) {
    std::vector<size_t> ends;
    visitGraphemeEnds(text, [&](size_t end) {
        ends.push_back(end);
        return true;
    });
    return ends;
}

size_t graphemeCount(std::string_view text) {
    size_t count = 0;
    visitGraphemeEnds(text, [&](size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string_view prefixOfGraphemes(std::string_view text, size_t count) {
    // Needed because the visitor tests after counting: with count 0 it would cut at the first
    // cluster's end and return one cluster.
    if (count == 0) return text.substr(0, 0);
    size_t seen = 0;
    std::optional<size_t> cut;
    visitGraphemeEnds(text, [&](size_t end) {
        if (++seen < count) return true;
        cut = end;
        return false;
    });
    return cut ? text.substr(0, *cut) : text;
}

std::string_view suffixOfGraphemes(std::string_view text, size_t count) {
    const auto ends = graphemeEnds(text);
    // For "abcde" and 2 the ends are 1 to 5, ends[5 - 2 - 1] is 3 and "de" is left. The size test
    // keeps the subtraction from wrapping below zero.
    return ends.size() <= count ? text : text.substr(ends[ends.size() - count - 1]);
}

size_t utf16Length(std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    size_t units = 0;
    for (int32_t index = 0; index < length;) {
        UChar32 c;
        U8_NEXT(text.data(), index, length, c);
        // The negative value of an invalid sequence isn't above 0xFFFF, so it adds one unit.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::optional<std::string> transliterated(std::string_view text, const char* transformID) {
    // Creating a transform takes milliseconds and transforms are not
    // thread-safe, hence one of each per thread.
    thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>, std::less<>> transforms;
    auto found = transforms.find(std::string_view(transformID));
    if (found == transforms.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> transform(
            icu::Transliterator::createInstance(transformID, UTRANS_FORWARD, status));
        // A failed transform is stored as null too, so an unavailable one isn't tried again on
        // this thread.
        if (U_FAILURE(status)) transform.reset();
        found = transforms.emplace(transformID, std::move(transform)).first;
    }
    if (!found->second) return std::nullopt;
    auto unicode = icu::UnicodeString::fromUTF8(text);
    found->second->transliterate(unicode);
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

std::optional<std::string> hanToLatin(std::string_view text) { return transliterated(text, "Han-Latin"); }

bool isHanIdeograph(int32_t c) {
    // The last range runs from Extension B to F in one piece, so unassigned gaps between the
    // blocks count too. Compatibility ideographs such as U+F900 and the zero U+3007 don't.
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x20000 && c <= 0x2EBEF);
}

} // namespace tovi
