/*
 * Remembers whether a client was in ASCII state and answers which state it should start in. record
 * stores the state and state looks it up, both choosing between the global value and the
 * per-application map by the same test.
 */
#include "TOVICore/Features/AsciiStatePolicy.h"

namespace tovi {

std::optional<AsciiStateScope> AsciiStateScope::fromRawValue(std::string_view rawValue) {
    for (const AsciiStateScope scope : allCases())
        if (scope.rawValue() == rawValue) return scope;
    return std::nullopt;
}

const std::array<AsciiStateScope, 3>& AsciiStateScope::allCases() {
    static const std::array<AsciiStateScope, 3> cases{global, app, window};
    return cases;
}

std::string AsciiStateScope::rawValue() const {
    switch (value_) {
    case global: return "global";
    case app: return "app";
    case window: return "window";
    }
    return {};
}

std::optional<bool> AsciiStatePolicy::state(const std::optional<std::string>& app, std::optional<bool> appDefault,
                                            bool newSession) const {
    // Only a new session gets an answer; a continuing one keeps its current state.
    if (scope == AsciiStateScope::window) return newSession ? std::optional(appDefault.value_or(false)) : std::nullopt;
    // An application with a default of its own skips the shared state and uses its own entry
    // below.
    if (scope == AsciiStateScope::global && !appDefault) return global_;
    if (app) {
        if (const auto found = perApp_.find(*app); found != perApp_.end()) return found->second;
    }
    return appDefault.value_or(false);
}

void AsciiStatePolicy::record(bool ascii, const std::optional<std::string>& app, std::optional<bool> appDefault,
                              bool isActive) {
    if (!isActive || scope == AsciiStateScope::window) return;
    // Must match the choice made in state, or a value would be stored where it is never looked up.
    if (scope == AsciiStateScope::global && !appDefault) global_ = ascii;
    else if (app) perApp_[*app] = ascii;
}

} // namespace tovi
