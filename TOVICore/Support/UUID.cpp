/*
 * Makes random UUID texts, and checks and upper-cases those that come from elsewhere; both give
 * the same form, so results compare as plain strings.
 */
#include "TOVICore/Support/UUID.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace tovi {

std::string randomUUIDString() {
    // One generator per thread, seeded once, so calls need no lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::array<uint8_t, 16> bytes;
    for (size_t i = 0; i < bytes.size(); i += 8) {
        const uint64_t random = generator();
        for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<uint8_t>(random >> (8 * j));
    }
    // The high four bits are overwritten, so 0xE7 becomes 0x47; in the next line only the top two
    // are, so 0xFF becomes 0xBF.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    // 32 digits, 4 dashes and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::optional<std::string> canonicalUUIDString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::string canonical(text);
    for (size_t i = 0; i < canonical.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char& c = canonical[i];
        // Raised before the test below, which therefore accepts only A to F. The version and
        // variant digits aren't checked.
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return std::nullopt;
    }
    return canonical;
}

} // namespace tovi
