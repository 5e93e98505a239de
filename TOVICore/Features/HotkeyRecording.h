#pragma once

#include "TOVICore/Features/HotkeyFormatter.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tovi {

// The key recorder's state machine: fed key and modifier events while
// recording, it waits until every key and modifier is released, then answers
// the recorded chord, a request to try again, or a cancellation. The first key
// of a chord decides; modifiers alone record nothing; Escape alone cancels.
class HotkeyRecording {
public:
    enum class Event { down, up, modifiers };

    struct Result {
        enum class Kind {
            commit,       // recorded: `name`; recording has ended
            waiting,      // nothing to report yet
            unsupported,  // the key can't be named (beep); retry follows on release
            retry,        // released without a chord; recording goes on
            cancel,       // recording has ended without a chord
        };

        Kind kind = Kind::waiting;
        std::string name;  // the chord of commit

        static Result commit(std::string name) { return {Kind::commit, std::move(name)}; }
        static Result waiting() { return {Kind::waiting, {}}; }
        static Result unsupported() { return {Kind::unsupported, {}}; }
        static Result retry() { return {Kind::retry, {}}; }
        static Result cancel() { return {Kind::cancel, {}}; }

        bool operator==(const Result&) const = default;
    };

    // Modifiers held at the start are not recorded: releasing them answers retry.
    void start(HotkeyFormatter::Modifiers modifiers);
    void stop();
    // `character` is the typed character of a key-down without modifiers.
    Result handle(Event event, uint16_t keyCode, const std::optional<std::string>& character,
                  HotkeyFormatter::Modifiers modifiers, bool repeatKey);

    bool active() const { return active_; }
    bool waitingForRelease() const { return pending_.has_value(); }

private:
    static constexpr size_t maxPressedKeys = 32;

    // What the full release will answer.
    struct Pending {
        enum class Kind { commit, retry, cancel };
        Kind kind;
        std::string name;
    };

    std::set<uint16_t> pressed_;
    HotkeyFormatter::Modifiers modifiers_;
    std::optional<Pending> pending_;
    bool active_ = false;
};

} // namespace tovi
