#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// The most recently committed text, at most `maxLength` UTF-16 code units and
// never a split character, and where it lies in the client's document when
// it ends at the caret.
class RecentText {
public:
    // A span of the document in UTF-16 code units.
    struct Range {
        int64_t location = 0;
        int64_t length = 0;
        bool operator==(const Range&) const = default;
    };

    static constexpr int64_t maxLength = 500;

    const std::string& text() const { return text_; }

    void append(std::string_view text);
    void deleteBackward();
    void reset() { text_.clear(); }

    // The span the text takes when it ends exactly at the caret; nothing when
    // there is no text or the caret can't be after it (INT64_MAX is the
    // platform's "not found").
    std::optional<Range> range(int64_t caretAt) const;

    bool operator==(const RecentText&) const = default;

private:
    std::string text_;
};

} // namespace tovi
