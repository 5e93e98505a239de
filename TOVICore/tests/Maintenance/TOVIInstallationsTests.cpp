/*
 * Checks how an application bundle is read from its Info.plist and which of two installed copies
 * wins. read() gives the place, version text and build number of a bundle with the right
 * identifier, and nothing for other folders. A TOVIInstallations object made from a per-user and a
 * system-wide path then ranks the two by build number, which decides what preferred(), stale() and
 * isDuplicate() answer. The tests write real bundles into temporary folders, in both property list
 * formats.
 */
#include "TOVICore/Maintenance/TOVIInstallations.h"

#include "TOVICore/tests/BundleFixture.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;
using Install = TOVIInstallations::Install;
using test::PlistFormat;
using test::PlistValue;

namespace {

// A value not given leaves its key out altogether, which keeps "no build" apart from the "empty"
// case, where the key is there with empty text.
std::vector<std::pair<std::string, PlistValue>> info(const std::string& identifier, std::optional<std::string> version,
                                                      std::optional<std::string> build) {
    std::vector<std::pair<std::string, PlistValue>> entries = {{"CFBundleIdentifier", identifier}};
    if (version) entries.emplace_back("CFBundleShortVersionString", *version);
    if (build) entries.emplace_back("CFBundleVersion", *build);
    return entries;
}

} // namespace

TEST(TOVIInstallations, ReadsOneBundle) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::pair<std::string, PlistValue>>> entries;  // nothing: garbage bytes
        std::optional<Install> expected;  // url filled in below
    };
    const std::string id(TOVIInstallations::bundleID);
    // A version that is missing or not text reads as "?". A build counts only if the whole text is
    // a number with at most one sign: "+7" gives 7, while " 7" and "1.2" give 0.
    // 9223372036854775808 is one more than INT64_MAX and gives 0 too, not a wrapped or clamped
    // value. The identifier must match exactly, case included.
    const Case cases[] = {
        {"plain", info(id, "1.4.0", "42"), Install{{}, "1.4.0", 42}},
        {"no build", info(id, "1.4.0", std::nullopt), Install{{}, "1.4.0", 0}},
        {"no version", info(id, std::nullopt, "42"), Install{{}, "?", 42}},
        {"version not text",
         std::vector<std::pair<std::string, PlistValue>>{{"CFBundleIdentifier", id}, {"CFBundleShortVersionString", int64_t(2)}},
         Install{{}, "?", 0}},
        {"plus sign", info(id, "1", "+7"), Install{{}, "1", 7}},
        {"minus sign", info(id, "1", "-3"), Install{{}, "1", -3}},
        {"leading space", info(id, "1", " 7"), Install{{}, "1", 0}},
        {"trailing space", info(id, "1", "7 "), Install{{}, "1", 0}},
        {"dotted", info(id, "1", "1.2"), Install{{}, "1", 0}},
        {"empty", info(id, "1", ""), Install{{}, "1", 0}},
        {"two signs", info(id, "1", "+-3"), Install{{}, "1", 0}},
        {"beyond 64 bits", info(id, "1", "9223372036854775808"), Install{{}, "1", 0}},
        {"largest", info(id, "1", "9223372036854775807"), Install{{}, "1", INT64_MAX}},
        {"the input mode's identifier", info("app.brelt.inputmethod.tovi.hans", "1", "1"), std::nullopt},
        {"identifier in another case", info("app.brelt.inputmethod.TOVI", "1", "1"), std::nullopt},
        {"unreadable", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The format must make no difference to what is read.
        for (const auto format : {PlistFormat::xml, PlistFormat::binary}) {
            test::TempDir bundle;
            // The bytes start with the mark of a binary property list, but nothing valid follows.
            if (c.entries) test::writeBundle(bundle.path(), *c.entries, format);
            else test::writeFile(bundle / "Contents/Info.plist", "bplist00 garbage");
            std::optional<Install> expected = c.expected;
            // The folder is a new one in each round, so its path can't stand in the table above.
            if (expected) expected->url = bundle.path();
            EXPECT_EQ(TOVIInstallations::read(bundle.path()), expected) << c.name;
        }
    }
    // A folder without an Info.plist gives nothing and doesn't throw.
    test::TempDir empty;
    EXPECT_EQ(TOVIInstallations::read(empty.path()), std::nullopt);
}

TEST(TOVIInstallations, PrefersTheSystemWideCopyUnlessThePerUserOneIsNewer) {
    struct Case {
        std::optional<std::string> userBuild;  // nothing: no bundle there
        std::optional<std::string> systemBuild;
        bool userPreferred;
    };
    // The per-user copy needs a strictly higher build: 43 against 42 wins, 42 against 42 doesn't.
    // A copy that stands alone is preferred wherever it lies.
    const Case cases[] = {
        {"42", "42", false},
        {"43", "42", true},
        {"41", "42", false},
        {"42", std::nullopt, true},
        {std::nullopt, "42", false},
    };
    for (const Case& c : cases) {
        test::TempDir home;
        const fs::path user = TOVIInstallations::userURL(home.path());
        const fs::path system = home / "system/TOVI.app";
        // Both copies get version "1.0", so the build alone can decide.
        if (c.userBuild) test::writeTOVIBundle(user, "1.0", *c.userBuild);
        if (c.systemBuild) test::writeTOVIBundle(system, "1.0", *c.systemBuild, PlistFormat::binary);
        const std::string label = c.userBuild.value_or("-") + "/" + c.systemBuild.value_or("-");

        const TOVIInstallations installations(user, system);
        EXPECT_EQ(installations.isDuplicate(), c.userBuild && c.systemBuild) << label;
        // Each case has at least one bundle, so there must be a preferred one; the check has to
        // stop the test before the next line dereferences it.
        ASSERT_TRUE(installations.preferred()) << label;
        EXPECT_EQ(installations.preferred()->url, c.userPreferred ? user : system) << label;
        // Only the loser of two copies is stale. A single copy has nothing newer beside it.
        if (installations.isDuplicate()) {
            ASSERT_TRUE(installations.stale()) << label;
            EXPECT_EQ(installations.stale()->url, c.userPreferred ? system : user) << label;
        } else {
            EXPECT_FALSE(installations.stale()) << label;
        }
    }

    test::TempDir nowhere;
    // With no bundle at either path both answers are empty.
    const TOVIInstallations none(nowhere / "a", nowhere / "b");
    EXPECT_FALSE(none.preferred());
    EXPECT_FALSE(none.stale());
    // A program's private files on this platform: ~/.local/lib per user, /usr/lib system-wide.
    EXPECT_EQ(TOVIInstallations::userURL("/home/me"), "/home/me/.local/lib/tovi/TOVI.app");
    EXPECT_EQ(TOVIInstallations::systemURL(), "/usr/lib/tovi/TOVI.app");
}
