/*
 * Checks three small rules of input state: which ASCII state an application should get, whether a
 * recent Caps Lock press explains a source being deactivated, and whether an input source
 * identifier belongs to TOVI. The policy tests first record a state and then query it, since the
 * scope in force affects both calls. Time is passed in as a value, so the Caps Lock cases need no
 * waiting.
 */
#include "TOVICore/Features/AsciiStatePolicy.h"
#include "TOVICore/Features/CapsLockSourceSwitch.h"
#include "TOVICore/Features/InputSourceReturn.h"

#include <gtest/gtest.h>

using namespace tovi;
using namespace std::chrono_literals;

TEST(AsciiStateScope, RawValues) {
    // Every scope must survive the trip through its raw value; the match is case-sensitive, so
    // Global is refused.
    for (const auto scope : AsciiStateScope::allCases()) EXPECT_EQ(AsciiStateScope::fromRawValue(scope.rawValue()), scope);
    EXPECT_EQ(AsciiStateScope::allCases()[0].rawValue(), "global");
    EXPECT_EQ(AsciiStateScope::fromRawValue("Global"), std::nullopt);
    EXPECT_EQ(AsciiStateScope::fromRawValue(""), std::nullopt);
}

TEST(AsciiStatePolicy, AnswersPerScope) {
    const std::optional<std::string> a = "com.a", b = "com.b", none;
    // An absent answer means that the policy has no opinion, which the cases below expect only in
    // window scope without a new session.
    struct Query {
        std::optional<std::string> app;
        std::optional<bool> appDefault;
        bool newSession;
        std::optional<bool> answer;
    };
    struct Case {
        const char* name;
        AsciiStateScope scope;
        // record(true, app, appDefault, isActive) before the queries
        std::optional<std::string> recordApp;
        // Also affects where the state is stored: in global scope an application with a default
        // keeps its own state instead of changing the shared one.
        std::optional<bool> recordDefault;
        bool isActive;
        std::vector<Query> queries;
    };
    // In window scope a new session gets the application's default, or false without one. In app
    // scope a recorded state wins, then the default, then false. In the last global case, com.a
    // has a default, so recording true stays with it: com.b without a default still answers false.
    const std::vector<Case> cases = {
        {"window ignores what is recorded", AsciiStateScope::window, a, std::nullopt, true,
         {{a, std::nullopt, false, std::nullopt}, {a, std::nullopt, true, false}, {a, true, true, true}}},
        {"app: the recorded application only", AsciiStateScope::app, a, std::nullopt, true,
         {{a, std::nullopt, false, true}, {b, std::nullopt, false, false}, {b, true, false, true}, {none, std::nullopt, false, false}}},
        {"app: recording while inactive changes nothing", AsciiStateScope::app, a, std::nullopt, false,
         {{a, std::nullopt, false, false}}},
        {"app: recording without an application changes nothing", AsciiStateScope::app, none, std::nullopt, true,
         {{a, std::nullopt, false, false}, {none, std::nullopt, false, false}}},
        {"global: every application without a default", AsciiStateScope::global, a, std::nullopt, true,
         {{b, std::nullopt, true, true}, {none, std::nullopt, false, true}, {b, false, false, false}}},
        {"global: an application with a default keeps its own", AsciiStateScope::global, a, false, true,
         {{a, false, false, true}, {b, std::nullopt, false, false}, {b, true, false, true}}},
    };
    for (const auto& c : cases) {
        AsciiStatePolicy policy(c.scope);
        policy.record(true, c.recordApp, c.recordDefault, c.isActive);
        for (const auto& q : c.queries) EXPECT_EQ(policy.state(q.app, q.appDefault, q.newSession), q.answer) << c.name;
    }
}

// Recording in window scope stores nothing, so the false here does not replace the earlier true.
// The first record went to the shared state alone, because no default was given.
TEST(AsciiStatePolicy, RememberedStatesSurviveAChangeOfScope) {
    AsciiStatePolicy policy(AsciiStateScope::global);
    policy.record(true, "com.a", std::nullopt, true);
    policy.scope = AsciiStateScope::window;
    policy.record(false, "com.a", std::nullopt, true);
    policy.scope = AsciiStateScope::global;
    EXPECT_TRUE(policy.global());
    EXPECT_TRUE(policy.perApp().empty());
}

// The elapsed time must be strictly below 0.3 s. A deactivation stamped before the press gives a
// negative time and still counts, so a clock set back does not lose the state.
TEST(CapsLockSourceSwitch, HandsBackTheStateOnlyRightAfterThePress) {
    const Date press = std::chrono::system_clock::now();
    struct Case {
        const char* name;
        std::chrono::nanoseconds after;
        std::optional<bool> answer;
    };
    const std::vector<Case> cases = {
        {"0.29 s", 290ms, true}, {"0.3 s", 300ms, std::nullopt}, {"before the press", -1s, true}};
    for (const auto& c : cases) {
        CapsLockSourceSwitch caps;
        caps.pressed(true, press);
        EXPECT_EQ(caps.deactivated(press + c.after), c.answer) << c.name;
        // The same moment is asked again, so only the first call having used up the press can
        // explain the empty answer.
        EXPECT_EQ(caps.deactivated(press + c.after), std::nullopt) << c.name << ": a press is answered once";
    }
    CapsLockSourceSwitch idle;
    EXPECT_EQ(idle.deactivated(press), std::nullopt);
    // Asking without a press must leave no trace in the value.
    EXPECT_EQ(idle, CapsLockSourceSwitch());
}

TEST(InputSourceReturn, IsTOVI) {
    // The identifier must be the exact name or continue with a dot, so tovi.hans matches and tovix
    // does not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"app.brelt.inputmethod.tovi", true},  {"app.brelt.inputmethod.tovi.hans", true},
        {"app.brelt.inputmethod.tovix", false}, {"app.brelt.inputmethod", false},
        {"com.apple.inputmethod.SCIM", false}, {"", false},
    };
    for (const auto& [id, isTOVI] : cases) EXPECT_EQ(InputSourceReturn::isTOVI(id), isTOVI) << id;
}
