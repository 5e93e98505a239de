#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tovi {

// Text taken from librime: UTF-8 with every invalid or cut sequence replaced by
// U+FFFD.
std::string decodedUTF8(std::string_view bytes);

// A C string from librime; null gives the empty text.
std::string textFromCString(const char* text);

// The bytes of a buffer up to its first zero byte (all of them when there is
// none), decoded as above.
std::string textFromNullTerminated(std::span<const char> buffer);

} // namespace tovi
