#pragma once

#include <string>
#include <string_view>

namespace tovi {

// Standard base64 ("+", "/", "=" padding) of the bytes.
std::string base64Encoded(std::string_view bytes);

} // namespace tovi
