/*
 * Checks how the symbol and emoji tables are found, decoded and written back. Loading prefers the
 * file in the user folder and turns to the shared copy when that file is absent or does not
 * decode; with neither, the result is an empty Symbols. The same rules are run for symbols.json
 * and emoji.json. The last test reads the real shipped tables and uses ICU to check each emoji in
 * them.
 */
#include "TOVICore/Features/QuickMenu.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/ustring.h>
#include <unicode/uchar.h>

using namespace tovi;
using Symbols = QuickMenu::Symbols;
using Category = Symbols::Category;

namespace {

// The id "shared" reveals which copy was loaded, as no user file below uses it.
const char* const kShared = R"({"categories": [{"id": "shared", "title": "共享", "items": ["，"]}]})";

// Members are initialised in declaration order, so both folders have to stand before paths, which
// takes their locations.
struct Workspace {
    test::TempDir user, shared;
    TOVIPaths paths{user.path(), std::nullopt, shared.path()};
};

// True when the whole text is one emoji of the RGI set, multi-code-point sequences included. A
// UTF-8 text never needs more UTF-16 units than it has bytes (three bytes become one unit, four
// become two), so text.size() units are enough. ASCII fills the buffer without room for a
// terminator; ICU reports that as a warning, which U_SUCCESS accepts, and length is passed on
// explicitly.
bool isRGIEmoji(const std::string& text) {
    std::u16string utf16(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status) && u_stringHasBinaryProperty(reinterpret_cast<const UChar*>(utf16.data()), length, UCHAR_RGI_EMOJI);
}

} // namespace

TEST(QuickMenuSymbols, UserFileOrSharedCopy) {
    struct Case {
        const char* name;
        std::optional<std::string> user;
        std::vector<std::string> expectedIDs;
    };
    // What decides is whether the user file decodes, not whether it has content. A missing or
    // mistyped key sends loading to the shared copy, while an empty list is a valid choice and
    // hides the shared one.
    const Case cases[] = {
        {"no user file", std::nullopt, {"shared"}},
        {"not JSON", "{categories", {"shared"}},
        {"a category without items", R"({"categories": [{"id": "a", "title": "A"}]})", {"shared"}},
        {"items of the wrong type", R"({"categories": [{"id": "a", "title": "A", "items": [1]}]})", {"shared"}},
        {"no categories key", R"({"items": []})", {"shared"}},
        {"empty categories win", R"({"categories": []})", {}},
        {"an empty category wins", R"({"categories": [{"id": "a", "title": "A", "items": []}]})", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each case, so a user file from an earlier case cannot affect the next.
        Workspace workspace;
        test::writeFile(workspace.shared / "tovi/symbols.json", kShared);
        test::writeFile(workspace.shared / "tovi/emoji.json", kShared);
        if (c.user) {
            test::writeFile(workspace.user / "tovi/symbols.json", *c.user);
            test::writeFile(workspace.user / "tovi/emoji.json", *c.user);
        }
        for (const Symbols& symbols : {Symbols::load(workspace.paths), Symbols::loadEmojis(workspace.paths)}) {
            std::vector<std::string> ids;
            for (const auto& category : symbols.categories) ids.push_back(category.id);
            EXPECT_EQ(ids, c.expectedIDs);
        }
    }

    Workspace nothing;
    EXPECT_EQ(Symbols::load(nothing.paths), Symbols{});
    test::writeFile(nothing.shared / "tovi/symbols.json", "[]");
    EXPECT_EQ(Symbols::load(TOVIPaths(nothing.user.path())), Symbols{});
}

TEST(QuickMenuSymbols, JSONCoding) {
    // Unknown keys such as extra are ignored, and a missing symbol reads the same as a null one.
    const auto decoded = nlohmann::json::parse(R"({"categories": [
        {"id": "a", "title": "A", "items": ["x"], "extra": 1},
        {"id": "b", "title": "B", "symbol": null, "items": []},
        {"id": "c", "title": "C", "symbol": "number", "items": ["y", "z"]}]})")
                             .get<Symbols>();
    const Symbols expected{{{"a", "A", std::nullopt, {"x"}}, {"b", "B", std::nullopt, {}}, {"c", "C", "number", {"y", "z"}}}};
    EXPECT_EQ(decoded, expected);
    // An unset symbol is written as no key at all, not as null. The json is const, and its
    // operator[] must not be given a missing key there, hence contains.
    const nlohmann::json encoded = expected;
    EXPECT_FALSE(encoded["categories"][0].contains("symbol"));
    EXPECT_EQ(encoded["categories"][2]["symbol"], "number");
    EXPECT_EQ(encoded.get<Symbols>(), expected);
}

TEST(QuickMenuSymbols, ShippedFilesDecodeWithRGIEmojiOnly) {
    // The user path is a separate name inside the shared folder, which leaves the shipped tables
    // to be found through the shared path.
    const TOVIPaths shipped(test::sharedSupport() / "no-user-dir", std::nullopt, test::sharedSupport());
    for (const Symbols& symbols : {Symbols::load(shipped), Symbols::loadEmojis(shipped)}) {
        // Stops here on an empty table, since the loops below would otherwise pass without
        // checking anything.
        ASSERT_FALSE(symbols.categories.empty());
        for (const auto& category : symbols.categories) {
            EXPECT_FALSE(category.items.empty()) << category.id;
            EXPECT_FALSE(category.title.empty()) << category.id;
        }
    }
    for (const auto& category : Symbols::loadEmojis(shipped).categories)
        for (const auto& emoji : category.items) EXPECT_TRUE(isRGIEmoji(emoji)) << category.id << " " << emoji;
    // U+270C alone defaults to text style; the RGI set lists it with U+FE0F after it. A table
    // entry that lost the invisible selector would therefore fail the loop above.
    EXPECT_FALSE(isRGIEmoji("✌"));  // without the presentation selector
    EXPECT_TRUE(isRGIEmoji("✌️"));
}
