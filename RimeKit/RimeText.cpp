/*
 * Copies bytes from librime into owned strings; the C string and buffer helpers only find where
 * the text ends and leave the checking to decodedUTF8().
 */
#include "RimeKit/RimeText.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace tovi {

std::string decodedUTF8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::string text;
    text.reserve(bytes.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 scalar;
        // Moves offset past one sequence and sets scalar below zero if it is malformed: "a"
        // followed by the cut bytes E4 BD gives "a" and a single U+FFFD.
        U8_NEXT(data, offset, length, scalar);
        if (scalar < 0) {
            text += "\xEF\xBF\xBD";
        } else {
            text.append(bytes.substr(start, offset - start));
        }
    }
    return text;
}

std::string textFromCString(const char* text) {
    return text ? decodedUTF8(text) : std::string();
}

std::string textFromNullTerminated(std::span<const char> buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return decodedUTF8(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.begin())));
}

} // namespace tovi
