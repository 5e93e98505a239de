#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// How far the ASCII (English) state is remembered.
class AsciiStateScope {
public:
    enum Value {
        global,  // one state for all applications but those with a default of their own
        app,     // one state per application
        window,  // nothing remembered: every session starts from the application's default
    };

    constexpr AsciiStateScope(Value value) : value_(value) {}

    // "global", "app" or "window", case-sensitive; nothing for other text.
    static std::optional<AsciiStateScope> fromRawValue(std::string_view rawValue);
    static const std::array<AsciiStateScope, 3>& allCases();

    std::string rawValue() const;

    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(AsciiStateScope a, AsciiStateScope b) { return a.value_ == b.value_; }

private:
    Value value_;
};

// Remembers the ASCII state per scope and says which state a newly focused
// client starts in. `app` is the client's bundle identifier when known,
// `appDefault` the application's own configured state when it has one.
class AsciiStatePolicy {
public:
    AsciiStateScope scope;

    explicit AsciiStatePolicy(AsciiStateScope scope) : scope(scope) {}

    bool global() const { return global_; }
    const std::map<std::string, bool>& perApp() const { return perApp_; }

    // The state the client should take; nothing to leave the current one.
    std::optional<bool> state(const std::optional<std::string>& app, std::optional<bool> appDefault,
                              bool newSession) const;
    // Remembers the client's state while its session is active.
    void record(bool ascii, const std::optional<std::string>& app, std::optional<bool> appDefault, bool isActive);

private:
    bool global_ = false;
    std::map<std::string, bool> perApp_;
};

} // namespace tovi
