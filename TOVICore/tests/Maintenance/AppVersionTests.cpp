/*
 * Checks how version texts are parsed, printed and ordered, and how the running version is read
 * from a bundle's Info.plist. Parsing splits a text into numeric parts and prerelease identifiers
 * but keeps the original for display. The comparisons use the parsed values and the separate build
 * number. The bundle tests write small bundles into temporary folders, so they do not depend on an
 * installed app.
 */
#include "TOVICore/Maintenance/AppVersion.h"

#include "TOVICore/tests/BundleFixture.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(AppVersion, ParsesTheCoreThePrereleaseAndKeepsTheText) {
    // Empty pieces are skipped, so "1..2" gives 1 and 2. A part that is no number or overflows
    // int64_t becomes 0, as in "v1.2". Text after a later plus sign is ignored. The first hyphen
    // after the core starts the prerelease, so "1.2.3--rc" yields "-rc", while "-beta" has no core
    // before it and yields just 0.
    const struct {
        std::string text;
        std::vector<int64_t> parts;
        std::vector<std::string> prerelease;
    } cases[] = {
        {"1.2.3", {1, 2, 3}, {}},
        {"1..2", {1, 2}, {}},
        {"v1.2", {0, 2}, {}},
        {"99999999999999999999.1", {0, 1}, {}},
        {"1.4.0-beta.2", {1, 4, 0}, {"beta", "2"}},
        {"1.2.3+7", {1, 2, 3}, {}},
        {"++1.2+3", {1, 2}, {}},
        {"-beta", {0}, {}},
        {"1.2.3-", {1, 2, 3}, {}},
        {"1.2.3--rc", {1, 2, 3}, {"-rc"}},
        {"1.2.3-rc..1", {1, 2, 3}, {"rc", "1"}},
        {"", {0}, {}},
        {"+", {0}, {}},
    };
    for (const auto& item : cases) {
        const AppVersion version(item.text);
        EXPECT_EQ(version.parts, item.parts) << item.text;
        EXPECT_EQ(version.prerelease, item.prerelease) << item.text;
        EXPECT_EQ(version.isPrerelease(), !item.prerelease.empty()) << item.text;
        EXPECT_EQ(version.string, item.text);
    }
}

TEST(AppVersion, DescriptionAddsTheBuildNumber) {
    EXPECT_EQ(AppVersion("1.4.0", 318).description(), "1.4.0 (318)");
    // The "+7" belongs to the text and is not taken as a build number, so no parentheses are
    // added.
    EXPECT_EQ(AppVersion("1.2.3+7").description(), "1.2.3+7");
    EXPECT_EQ(AppVersion("").description(), "");
    EXPECT_EQ(AppVersion("", 5).description(), " (5)");
}

TEST(AppVersion, OrdersByPartsThenPrereleaseThenBuild) {
    // Numbers compare by value, so 1.9 comes before 1.10. A prerelease precedes its release, a
    // shorter identifier list precedes a longer one with the same start, and a numeric identifier
    // precedes a textual one. Text compares by character code, which puts "RC" before "beta". The
    // build decides last.
    const struct {
        AppVersion earlier;
        AppVersion later;
    } before[] = {
        {AppVersion("1.9"), AppVersion("1.10")},
        {AppVersion("1.99.99"), AppVersion("2")},
        {AppVersion("1.2.3-beta"), AppVersion("1.2.3")},
        {AppVersion("1.2.3-alpha"), AppVersion("1.2.3-alpha.1")},
        {AppVersion("1.2.3-2"), AppVersion("1.2.3-10")},
        {AppVersion("1.2.3-beta.2"), AppVersion("1.2.3-beta.11")},
        {AppVersion("1.2.3-rc.1"), AppVersion("1.2.3-rc.a")},
        {AppVersion("1.2.3-RC"), AppVersion("1.2.3-beta")},
        {AppVersion("1.2", 5), AppVersion("1.2", 6)},
    };
    for (const auto& item : before) {
        EXPECT_TRUE(item.earlier < item.later) << item.earlier.description() << " < " << item.later.description();
        EXPECT_FALSE(item.later < item.earlier) << item.later.description();
        // Checks the other operators too, so that they cannot disagree with the less-than
        // operator.
        EXPECT_TRUE(item.earlier <= item.later && item.later > item.earlier && item.later >= item.earlier);
        EXPECT_FALSE(item.earlier == item.later);
    }

    // Missing parts count as 0, with or without a prerelease. A build on one side only is ignored,
    // and so is the text after a plus sign.
    const struct {
        AppVersion a;
        AppVersion b;
    } equal[] = {
        {AppVersion("1.2"), AppVersion("1.2.0")},
        {AppVersion("1.2.3"), AppVersion("1.2.3", 9)},
        {AppVersion("1.2.3+7"), AppVersion("1.2.3")},
        {AppVersion("1.0-beta"), AppVersion("1.0.0-beta")},
    };
    for (const auto& item : equal) {
        EXPECT_TRUE(item.a == item.b) << item.a.description() << " == " << item.b.description();
        EXPECT_TRUE(item.a <= item.b && item.a >= item.b);
    }
}

TEST(AppVersion, CurrentReadsTheBundlesInfoPlist) {
    using test::PlistFormat;
    // TOVIReleaseVersion wins if it is a string, and otherwise CFBundleShortVersionString is used.
    // The build must be a string holding one whole number: "+7" gives 7, while "1.2.3" and a plist
    // integer give none. Without a version string the result is "0".
    const struct {
        std::vector<std::pair<std::string, test::PlistValue>> entries;
        std::string string;
        std::optional<int64_t> build;
    } cases[] = {
        {{{"TOVIReleaseVersion", std::string("1.4.0-beta.2")},
          {"CFBundleShortVersionString", std::string("1.4.0")},
          {"CFBundleVersion", std::string("+7")}},
         "1.4.0-beta.2",
         7},
        {{{"CFBundleShortVersionString", std::string("1.4.0")}, {"CFBundleVersion", std::string("318")}}, "1.4.0", 318},
        {{{"TOVIReleaseVersion", int64_t(2)}, {"CFBundleShortVersionString", std::string("1.4.0")}}, "1.4.0", std::nullopt},
        {{{"CFBundleShortVersionString", std::string("1.4.0")}, {"CFBundleVersion", std::string("1.2.3")}},
         "1.4.0",
         std::nullopt},
        {{{"CFBundleVersion", int64_t(12)}}, "0", std::nullopt},
        {{{"CFBundleVersion", std::string("")}}, "0", std::nullopt},
    };
    // Both plist encodings must give the same result for each row.
    for (const auto format : {PlistFormat::xml, PlistFormat::binary}) {
        for (const auto& item : cases) {
            test::TempDir bundle;
            test::writeBundle(bundle.path(), item.entries, format);
            const AppVersion version = AppVersion::current(bundle.path());
            EXPECT_EQ(version.string, item.string);
            EXPECT_EQ(version.build, item.build) << item.string;
        }
    }
    // A folder without an Info.plist is no error and gives version 0 without a build.
    test::TempDir empty;
    EXPECT_EQ(AppVersion::current(empty.path()).description(), "0");
}

TEST(AppVersion, NoBundleIsADistributionBuildOnThisPlatform) {
    test::TempDir bundle;
    // The bundle has an Info.plist with an identifier, so the answer cannot be put down to an
    // empty folder.
    test::writeBundle(bundle.path(), {{"CFBundleIdentifier", std::string("app.brelt.tovi.settings")}},
                      test::PlistFormat::xml);
    EXPECT_FALSE(AppVersion::isDistributionBuild(bundle.path()));
}
