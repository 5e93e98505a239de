/*
 * Checks how a bundle's property list is read: text entries by key, declared input modes, and the
 * empty answer for a file that can't be used. Bundles are written to a temporary folder first,
 * mostly in both XML and binary form, so the two encodings must give the same answers.
 */
#include "TOVICore/Support/InfoPlist.h"

#include "TOVICore/tests/BundleFixture.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(InfoPlist, ReadsTheTextEntriesOfXMLAndBinaryPropertyLists) {
    for (const auto format : {test::PlistFormat::xml, test::PlistFormat::binary}) {
        test::TempDir bundle;
        test::writeBundle(bundle.path(), {{"CFBundleIdentifier", std::string("app.brelt.tovi")}, {"Count", int64_t(3)}},
                          format);
        const auto info = InfoPlist::read(bundle.path());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->string("CFBundleIdentifier"), "app.brelt.tovi");
        // Count is there as the integer 3, but a number is not turned into text, so it looks the
        // same as a missing key.
        EXPECT_EQ(info->string("Count"), std::nullopt);
        EXPECT_EQ(info->string("Missing"), std::nullopt);
    }
}

TEST(InfoPlist, GivesNothingForAMissingOrUnreadableFile) {
    test::TempDir bundle;
    EXPECT_FALSE(InfoPlist::read(bundle.path()));
    // The last text is a well-formed list whose root is an array; only a dictionary root is
    // accepted.
    for (const std::string text : {"", "not a property list", "<plist><array><string>x</string></array></plist>"}) {
        test::writeFile(bundle / "Contents/Info.plist", text);
        EXPECT_FALSE(InfoPlist::read(bundle.path())) << text;
    }
}

TEST(InfoPlist, ListsTheInputModesABundleDeclares) {
    for (const auto format : {test::PlistFormat::xml, test::PlistFormat::binary}) {
        test::TempDir bundle;
        test::writeBundle(bundle.path(), {}, format, {"x.mode.b", "x.mode.a"});
        // The modes were written b before a, so the expected order is sorted.
        EXPECT_EQ(InfoPlist::read(bundle.path())->inputModes(), (std::vector<std::string>{"x.mode.a", "x.mode.b"}));
    }
    test::TempDir bundle;
    test::writeBundle(bundle.path(), {{"ComponentInputModeDict", std::string("not a dictionary")}},
                      test::PlistFormat::xml);
    EXPECT_TRUE(InfoPlist::read(bundle.path())->inputModes().empty());
}
