#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// The draft layer's buffer: committed text collects here instead of going
// straight to the application and is handed over as a whole when a key ends
// the draft. Also the rules for which text opens a draft, what a key does
// while one is open, and which applications get none. Lengths are UTF-16 code
// units; deleting removes a whole character (extended grapheme cluster).
class DraftBuffer {
public:
    enum class KeyDecision {
        commit,          // hand the buffer to the application; the key goes no further
        commitAndPass,   // hand the buffer over, then let the key through
        deleteBackward,  // delete the buffer's last character
        toEngine,        // the input engine handles the key as usual
    };

    static constexpr int64_t maxLength = 300;

    const std::string& text() const { return text_; }
    bool isEmpty() const { return text_.empty(); }

    // The old buffer, to be committed now, when the new text would make it
    // longer than `maxLength`; the buffer then holds the new text alone.
    std::optional<std::string> append(std::string_view text);
    // Whether a character was deleted.
    bool deleteBackward();
    // The whole text; the buffer is left empty.
    std::string take();
    void replace(std::string text);

    // For a macOS virtual key code while a draft is open.
    static KeyDecision decision(uint16_t keyCode, bool command, bool control);
    // Whether committed text starts a draft: it holds a Han character or an ASCII letter.
    static bool opensDraft(std::string_view text);
    // Applications without drafts: secure input, English-first applications,
    // password managers.
    static bool isExempt(bool appStartsInEnglish, const std::optional<std::string>& bundleID, bool secureInput);

    bool operator==(const DraftBuffer&) const = default;

private:
    std::string text_;
};

} // namespace tovi
