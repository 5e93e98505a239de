#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace tovi {

class Cancellation;

// JSON text from outside as a value, refused before it is built when arrays
// and objects nest more than `maxDepth` levels deep (std::invalid_argument),
// so code that later walks the value recursively can't run out of stack.
// Text that isn't JSON throws nlohmann's parse_error. Takes time linear in the
// text, whatever its shape; when `cancellation` is cancelled the parse stops
// soon and throws Cancelled.
nlohmann::json parseJSONNestedAtMost(std::string_view text, size_t maxDepth,
                                     const Cancellation* cancellation = nullptr);

} // namespace tovi
