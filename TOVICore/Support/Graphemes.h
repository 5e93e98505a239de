#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tovi {

// The byte offsets at which the grapheme clusters of the UTF-8 text end, as
// graphemeEnds (Unicode.h) gives them, handed to `visit` one by one until it
// answers false: a long text is walked without listing it. `visit` must not
// call the grapheme functions of Unicode.h.
void visitGraphemeEnds(std::string_view text, const std::function<bool(size_t end)>& visit);

} // namespace tovi
