#include "TOVICore/Support/Unicode.h"

#include <unicode/bytestream.h>
#include <unicode/uchar.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstring>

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
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
        .toUTF8String(text);
    return text;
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
    const icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (nfc()->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(text);
    if (!isValidUTF8(text)) return std::string(text);
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<int32_t>(text.size()));
    status = U_ZERO_ERROR;
    nfc()->normalizeUTF8(0, piece, sink, nullptr, status);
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
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(text.data(), start, previous, c);
        if (!trimmed(c)) break;
        end = previous;
    }
    return text.substr(start, end - start);
}

bool isSpaceOrTab(UChar32 c) { return c == ' ' || c == '\t' || (c > 0x7F && u_charType(c) == U_SPACE_SEPARATOR); }

} // namespace

std::string_view trimmingWhitespace(std::string_view text) {
    return trimming(text, [](UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); });
}

std::string_view trimmingSpacesAndTabs(std::string_view text) { return trimming(text, isSpaceOrTab); }

} // namespace tovi
