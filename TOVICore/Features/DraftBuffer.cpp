/*
 * Keeps the draft in one UTF-8 string that append grows, deleteBackward shortens and take empties.
 * The static functions are rules without state: what a key does to an open draft, which text opens
 * one, and where drafts are off. They don't touch a buffer, so carrying out a decision, such as
 * calling take for commit, is left to the caller.
 */
#include "TOVICore/Features/DraftBuffer.h"

#include "TOVICore/Features/UsageStatsStore.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <unicode/utf8.h>
#include <utility>

namespace tovi {

std::optional<std::string> DraftBuffer::append(std::string_view text) {
    // An empty buffer accepts text of any length, so no empty draft is handed back. With 298 units
    // held, 2 more still fit and 3 push the old text out.
    if (!text_.empty() && static_cast<int64_t>(utf16Length(text_) + utf16Length(text)) > maxLength)
        return std::exchange(text_, std::string(text));
    text_ += text;
    return std::nullopt;
}

bool DraftBuffer::deleteBackward() {
    if (text_.empty()) return false;
    const auto ends = graphemeEnds(text_);
    // The last character starts where the one before it ends, so cutting there removes a whole
    // cluster; a lone character leaves nothing.
    text_.resize(ends.size() >= 2 ? ends[ends.size() - 2] : 0);
    return true;
}

std::string DraftBuffer::take() { return std::exchange(text_, std::string()); }

void DraftBuffer::replace(std::string text) { text_ = std::move(text); }

DraftBuffer::KeyDecision DraftBuffer::decision(uint16_t keyCode, bool command, bool control) {
    // Checked before the key code, so Command+Return commits and is still passed on.
    if (command || control) return KeyDecision::commitAndPass;
    switch (keyCode) {
    case 36:  // Return
    case 76:  // Enter on the keypad
    case 53:  // Escape commits the draft, it doesn't discard it
        return KeyDecision::commit;
    case 51:  // Delete
        return KeyDecision::deleteBackward;
    case 48:   // Tab
    case 115:  // Home
    case 116:  // Page Up
    case 117:  // Forward Delete
    case 119:  // End
    case 121:  // Page Down
    case 123:  // Left
    case 124:  // Right
    case 125:  // Down
    case 126:  // Up
        return KeyDecision::commitAndPass;
    default:
        return KeyDecision::toEngine;
    }
}

bool DraftBuffer::opensDraft(std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves i past the character it reads and makes c negative for malformed bytes,
        // which fall in neither letter range.
        U8_NEXT(text.data(), i, length, c);
        if (isHanIdeograph(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return false;
}

bool DraftBuffer::isExempt(bool appStartsInEnglish, const std::optional<std::string>& bundleID, bool secureInput) {
    if (secureInput || appStartsInEnglish) return true;
    const auto& excluded = UsageStatsStore::excludedApps;
    return bundleID && std::find(excluded.begin(), excluded.end(), *bundleID) != excluded.end();
}

} // namespace tovi
