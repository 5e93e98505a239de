/*
 * Checks the stored update state: how it is loaded and saved, which releases it lets through, when
 * a check is due and what a channel change resets. Most methods are tried on states filled in
 * directly, while the file tests write to a temporary folder and compare the whole text. The
 * channel, the offered release and the skipped version act together in pending(). No request is
 * made, and times are passed in, so results do not depend on the clock.
 */
#include "TOVICore/Maintenance/AppUpdateState.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;
using namespace std::chrono_literals;

namespace {

// Leaves build and prerelease absent unless given, which the rows rely on: an absent flag and a
// false one are separate inputs.
AppRelease releaseOf(const std::string& version, std::optional<int64_t> build = std::nullopt,
                     std::optional<bool> prerelease = std::nullopt) {
    return {.product = "tovi", .version = version, .build = build, .prerelease = prerelease,
            .files = {{"pkg", {"TOVI-" + version + ".pkg"}}}};
}

const Date march1 = *parseISO8601("2025-03-01T08:00:00Z");

} // namespace

TEST(AppUpdateState, LoadsDefaultsForAMissingOrUndecodableFile) {
    // Nulls count as absent and keep the defaults. One value that cannot be decoded discards the
    // whole file, so autoCheck returns to true even where the text says false. The number
    // 1740816000 is the same moment as march1, but lastCheck must be ISO 8601 text.
    const struct {
        std::optional<std::string> file;
        bool autoCheck;
    } cases[] = {
        {std::nullopt, true},
        {"", true},
        {"{}", true},
        {R"({"autoCheck": null, "receiveBeta": null})", true},
        {R"({"autoCheck": false})", false},
        {R"({"autoCheck": false, "lastCheck": 1740816000})", true},
        {R"({"autoCheck": false, "lastCheck": "2025-03-01 08:00"})", true},
        {R"({"autoCheck": false, "available": {"product": "tovi", "files": {}}})", true},
        {R"({"autoCheck": "no"})", true},
        {"[]", true},
    };
    for (const auto& item : cases) {
        test::TempDir user;
        if (item.file) test::writeFile(user / "tovi/update.json", *item.file);
        // Starts from the defaults and changes autoCheck alone, so the comparison also shows that
        // no other value of a refused file was kept.
        AppUpdateState expected;
        expected.autoCheck = item.autoCheck;
        EXPECT_EQ(AppUpdateState::load(TOVIPaths(user.path())), expected) << item.file.value_or("(missing)");
    }
}

TEST(AppUpdateState, SavesSortedKeysAndReadsThemBack) {
    test::TempDir user;
    const TOVIPaths paths(user.path());
    AppUpdateState().save(paths);
    // Absent optional values are left out, and the file ends without a line break. The two
    // switches are written even when they hold their defaults.
    EXPECT_EQ(test::readFile(user / "tovi/update.json"), "{\n  \"autoCheck\" : true,\n  \"receiveBeta\" : false\n}");

    AppUpdateState state;
    state.receiveBeta = true;
    state.lastCheck = march1;
    // Sets the optional prerelease flag as well, so that it is seen in the file and survives the
    // way back.
    state.available = releaseOf("1.5.0", 120, true);
    state.skipped = "1.4.0 (100)";
    state.save(paths);
    EXPECT_EQ(test::readFile(user / "tovi/update.json"),
              "{\n"
              "  \"autoCheck\" : true,\n"
              "  \"available\" : {\n"
              "    \"build\" : 120,\n"
              "    \"files\" : {\n"
              "      \"pkg\" : {\n"
              "        \"name\" : \"TOVI-1.5.0.pkg\"\n"
              "      }\n"
              "    },\n"
              "    \"prerelease\" : true,\n"
              "    \"product\" : \"tovi\",\n"
              "    \"version\" : \"1.5.0\"\n"
              "  },\n"
              "  \"lastCheck\" : \"2025-03-01T08:00:00Z\",\n"
              "  \"receiveBeta\" : true,\n"
              "  \"skipped\" : \"1.4.0 (100)\"\n"
              "}");
    EXPECT_EQ(AppUpdateState::load(paths), state);
}

TEST(AppUpdateState, ChannelAcceptsReleases) {
    // A false flag is the same as none, and a version suffix such as "-rc.1" marks a prerelease
    // without any flag. The beta channel takes all four.
    const struct {
        AppRelease release;
        bool stable;
    } cases[] = {
        {releaseOf("2.0.0"), true},
        {releaseOf("2.0.0", std::nullopt, false), true},
        {releaseOf("2.0.0", std::nullopt, true), false},
        {releaseOf("2.0.0-rc.1"), false},
    };
    for (const auto& item : cases) {
        AppUpdateState state;
        EXPECT_EQ(state.accepts(item.release), item.stable) << item.release.version;
        state.receiveBeta = true;
        EXPECT_TRUE(state.accepts(item.release)) << item.release.version;
    }
}

TEST(AppUpdateState, PendingOffersANewerAcceptedUnskippedRelease) {
    // A release is pending if the channel accepts it, it is newer than the running app and it is
    // not the skipped one. Builds decide only when both sides have one: 319 beats 318, but not a
    // 1.4.0 without a build. Skipping compares the full description, so "1.5.0 (120)" blocks
    // neither build 121 nor a 1.5.0 without a build.
    const struct {
        bool beta;
        AppRelease available;
        AppVersion running;
        std::optional<std::string> skipped;
        bool pending;
    } cases[] = {
        {false, releaseOf("2.0.0", std::nullopt, true), AppVersion("1.4.0"), std::nullopt, false},
        {true, releaseOf("2.0.0", std::nullopt, true), AppVersion("1.4.0"), std::nullopt, true},
        {false, releaseOf("2.0.0-rc.1"), AppVersion("1.4.0"), std::nullopt, false},
        {true, releaseOf("2.0.0-rc.1"), AppVersion("1.4.0"), std::nullopt, true},
        {false, releaseOf("1.4.0"), AppVersion("1.4.0"), std::nullopt, false},
        {false, releaseOf("1.4.0"), AppVersion("1.4.0-beta.3"), std::nullopt, true},
        {false, releaseOf("1.4.0", 319), AppVersion("1.4.0", 318), std::nullopt, true},
        {false, releaseOf("1.4.0", 319), AppVersion("1.4.0"), std::nullopt, false},
        {false, releaseOf("1.5.0", 120), AppVersion("1.4.0"), "1.5.0 (120)", false},
        {false, releaseOf("1.5.0", 121), AppVersion("1.4.0"), "1.5.0 (120)", true},
        {false, releaseOf("1.5.0"), AppVersion("1.4.0"), "1.5.0 (120)", true},
    };
    for (const auto& item : cases) {
        AppUpdateState state;
        state.receiveBeta = item.beta;
        state.available = item.available;
        state.skipped = item.skipped;
        EXPECT_EQ(state.pending(item.running).has_value(), item.pending)
            << item.available.appVersion().description() << " over " << item.running.description();
    }
    // Even the lowest running version gets no offer when the state holds no release.
    EXPECT_FALSE(AppUpdateState().pending(AppVersion("0")));
}

TEST(AppUpdateState, IsDueOnceTheIntervalHasPassed) {
    // The boundary counts as passed: 86,399 seconds are too few and 86,400 are enough. Without an
    // earlier check one is due at once, but autoCheck set to false overrides both. A lastCheck 10
    // seconds ahead, as after a clock change, is not due.
    const struct {
        bool autoCheck;
        std::optional<Date> lastCheck;
        bool due;
    } cases[] = {
        {true, std::nullopt, true},
        {false, std::nullopt, false},
        {true, march1 - 86'399s, false},
        {true, march1 - 86'400s, true},
        {false, march1 - 86'400s, false},
        {true, march1 + 10s, false},
    };
    for (const auto& item : cases) {
        AppUpdateState state;
        state.autoCheck = item.autoCheck;
        state.lastCheck = item.lastCheck;
        EXPECT_EQ(state.isDue(march1, 86'400), item.due);
    }
}

TEST(AppUpdateState, SwitchingTheChannelDropsTheFoundReleaseAndTheLastCheck) {
    AppUpdateState state;
    state.available = releaseOf("1.5.0");
    state.skipped = "1.5.0";
    state.lastCheck = march1;
    const AppUpdateState before = state;

    // Choosing the channel that is already set must change nothing, or each such call would lose
    // the offer and force a new check.
    state.setReceiveBeta(false);
    EXPECT_EQ(state, before);

    state.setReceiveBeta(true);
    // Only receiveBeta differs from the defaults, so the skipped version is dropped along with the
    // offer and the time. With lastCheck gone, a check on the new channel is due at once if
    // autoCheck is on.
    AppUpdateState expected;
    expected.receiveBeta = true;
    EXPECT_EQ(state, expected);
}

TEST(AppUpdateState, ManifestAddressFollowsTheChannel) {
    // The final slash must not be doubled when the product folder is appended.
    test::ScopedEnv server("TOVI_UPDATE_URL", "https://updates.example/root/");
    AppUpdateState state;
    EXPECT_EQ(state.manifestURL()->absoluteString(), "https://updates.example/root/tovi/latest.json");
    // Set directly because the address depends on this field alone and the resets of
    // setReceiveBeta() do not matter here.
    state.receiveBeta = true;
    EXPECT_EQ(state.manifestURL()->absoluteString(), "https://updates.example/root/tovi/latest-beta.json");
}
