#pragma once

#include <optional>
#include <string>
#include <vector>

struct rime_context_t;

namespace tovi {

struct RimeCandidate {
    std::string text;
    std::string comment;
    bool operator==(const RimeCandidate&) const = default;
};

// A copy of a librime session's context taken at one moment.
struct RimeContextSnapshot {
    struct Composition {
        std::string preedit;
        // Byte offsets into preedit, as librime gives them.
        int cursorPosition = 0;
        int selectionStart = 0;
        int selectionEnd = 0;

        // UTF-16 code units in the text of the first utf8Offset bytes of
        // preedit (clamped); a cut character counts as one replacement character.
        int utf16Offset(int utf8Offset) const;
        // The text to commit when the composition is abandoned: the converted
        // part as it is, followed by the rest without whitespace; the raw input
        // when nothing is converted.
        std::string textOnLeave(const std::string& input) const;

        bool operator==(const Composition&) const = default;
    };

    Composition composition;
    std::vector<RimeCandidate> candidates;
    std::vector<std::string> labels;
    int highlightedIndex = 0;
    int pageNumber = 0;
    int pageSize = 0;
    bool isLastPage = true;
    std::optional<std::string> commitTextPreview;
    std::string input;

    bool isComposing() const { return !composition.preedit.empty() || !candidates.empty(); }

    // Copies a context record librime filled; input is the session's raw input.
    static RimeContextSnapshot fromRecord(const rime_context_t& record, std::string input);

    bool operator==(const RimeContextSnapshot&) const = default;
};

} // namespace tovi
