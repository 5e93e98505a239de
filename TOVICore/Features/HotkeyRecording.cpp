/*
 * Gathers key events into one answer, given once nothing is held any more. handle tracks the
 * pressed keys and modifiers; the first key down sets a pending outcome, which the full release
 * turns into the result. After retry the recorder stays active, while commit and cancel end it
 * through stop, and handle then answers waiting until start is called again.
 */
#include "TOVICore/Features/HotkeyRecording.h"

namespace tovi {

namespace {

constexpr uint16_t escapeKeyCode = 53;

} // namespace

void HotkeyRecording::start(HotkeyFormatter::Modifiers modifiers) {
    pressed_.clear();
    pending_.reset();
    active_ = true;
    modifiers_ = modifiers;
    if (!modifiers.isEmpty()) pending_ = Pending{Pending::Kind::retry, {}};
}

void HotkeyRecording::stop() {
    active_ = false;
    pressed_.clear();
    modifiers_ = {};
    pending_.reset();
}

HotkeyRecording::Result HotkeyRecording::handle(Event event, uint16_t keyCode,
                                                const std::optional<std::string>& character,
                                                HotkeyFormatter::Modifiers modifiers, bool repeatKey) {
    if (!active_) return Result::waiting();
    modifiers_ = modifiers;
    bool unsupported = false;
    switch (event) {
    case Event::down:
        pressed_.insert(keyCode);
        // A key whose release never arrives stays in the set and would block the answer for good,
        // so the 33rd key held gives up.
        if (pressed_.size() > maxPressedKeys) {
            stop();
            return Result::cancel();
        }
        // Escape alone replaces even a chord already pending; with a modifier it is recorded, as
        // "Control+Escape".
        if (keyCode == escapeKeyCode && modifiers.isEmpty()) {
            pending_ = Pending{Pending::Kind::cancel, {}};
        } else if (!pending_) {  // else the first key of the chord has decided
            if (repeatKey) {
                // A repeat with nothing pending means the key's first press wasn't seen, so it
                // isn't taken as a chord.
                pending_ = Pending{Pending::Kind::retry, {}};
            } else if (auto name = HotkeyFormatter::rimeName(keyCode, character, modifiers)) {
                pending_ = Pending{Pending::Kind::commit, std::move(*name)};
            } else {
                pending_ = Pending{Pending::Kind::retry, {}};
                unsupported = true;
            }
        }
        break;
    case Event::up:
        pressed_.erase(keyCode);
        break;
    case Event::modifiers:
        break;
    }
    // For Control+a, releasing "a" first keeps waiting here until the modifiers are empty too.
    if (modifiers_.isEmpty() && pressed_.empty() && pending_) {
        // Moved out first, since stop() clears pending_ and a retry must begin without one.
        const Pending outcome = std::move(*pending_);
        pending_.reset();
        switch (outcome.kind) {
        case Pending::Kind::retry: return Result::retry();
        case Pending::Kind::cancel: stop(); return Result::cancel();
        case Pending::Kind::commit: stop(); return Result::commit(outcome.name);
        }
    }
    return unsupported ? Result::unsupported() : Result::waiting();
}

} // namespace tovi
