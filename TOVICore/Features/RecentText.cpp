/*
 * Keeps a bounded tail of text, cutting only at character boundaries, and maps it to document
 * positions.
 */
#include "TOVICore/Features/RecentText.h"

#include "TOVICore/Support/Unicode.h"

#include <limits>

namespace tovi {

void RecentText::append(std::string_view text) {
    text_ += text;
    auto length = static_cast<int64_t>(utf16Length(text_));
    if (length <= maxLength) return;
    // Drop whole characters from the front until the rest fits.
    size_t cut = 0;
    // At 502 units, two one-unit characters go; a two-unit one goes whole.
    for (const size_t end : graphemeEnds(text_)) {
        if (length <= maxLength) break;
        length -= static_cast<int64_t>(utf16Length(std::string_view(text_).substr(cut, end - cut)));
        cut = end;
    }
    text_.erase(0, cut);
}

void RecentText::deleteBackward() {
    if (text_.empty()) return;
    const auto ends = graphemeEnds(text_);
    // The second-last end is where the last character starts.
    text_.resize(ends.size() >= 2 ? ends[ends.size() - 2] : 0);
}

std::optional<RecentText::Range> RecentText::range(int64_t caretAt) const {
    const auto length = static_cast<int64_t>(utf16Length(text_));
    if (length == 0 || caretAt == std::numeric_limits<int64_t>::max() || caretAt < length) return std::nullopt;
    // Caret 120 with 20 units gives location 100.
    return Range{caretAt - length, length};
}

} // namespace tovi
