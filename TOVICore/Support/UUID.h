#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// A fresh random (version 4) UUID in its upper-case text form,
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string randomUUIDString();

// The text of a UUID in that upper-case form, read from the 8-4-4-4-12
// hexadecimal grouping in either case; nothing for any other text.
std::optional<std::string> canonicalUUIDString(std::string_view text);

} // namespace tovi
