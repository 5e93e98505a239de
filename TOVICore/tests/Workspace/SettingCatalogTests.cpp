/*
 * Checks how the settings catalog is decoded from JSON, searched and tied to configuration
 * targets. Most decoding tests build their text with two helpers, one for a single setting and one
 * for the catalog around it, so that each case shows only what differs. The lookup and target
 * tests build their objects directly and need no JSON. The last test compares the bundled catalog
 * with the file in the source tree.
 */
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;

namespace {

// Both arguments are pasted in as raw JSON. The settings text has no brackets of its own, so
// several settings are joined with commas by the caller, while the groups text must be a complete
// array.
std::string catalogWith(const std::string& settings, const std::string& groups = "[]") {
    return R"({"version": 3, "groups": )" + groups + R"(, "settings": [)" + settings + "]}";
}

// The result is a valid setting when nothing is added. Extra members go in after "type", so their
// text must begin with a comma.
std::string settingJSON(const std::string& extra, const std::string& id = "menu.page_size") {
    return R"({"id": ")" + id + R"(", "group": "general", "title": "候选数", "file": "default",
               "keypath": "menu/page_size", "type": "int")" + extra + "}";
}

} // namespace

// An unknown member is ignored, and a null description or default counts as absent. A null option
// value is different: it is kept as a null value.
TEST(SettingCatalog, DecodesEveryMemberInFileOrder) {
    const auto catalog = SettingCatalog::decode(catalogWith(
        settingJSON(R"(, "description": "每页候选", "min": 1, "max": 9.5, "step": 1, "default": 5,
                       "options": [{"value": 2, "title": "二"}, {"value": 0.5, "title": "半"},
                                   {"value": [1], "title": "列表"}, {"value": null, "title": "空"}],
                       "doc": "d", "unknown": true)") +
            "," + settingJSON(R"(, "default": null, "algebra": [], "items": [1, 2])", "second"),
        R"([{"id": "general", "title": "常规", "icon": "gear"}, {"id": "keys", "title": "按键", "description": null}])"));

    EXPECT_EQ(catalog.version(), 3);
    ASSERT_EQ(catalog.groups().size(), 2u);
    EXPECT_EQ(catalog.groups()[0], (SettingCatalog::Group{"general", "常规", "gear", std::nullopt}));
    EXPECT_EQ(catalog.groups()[1].description, std::nullopt);

    ASSERT_EQ(catalog.settings().size(), 2u);
    const auto& first = catalog.settings()[0];
    EXPECT_EQ(first.type, SettingCatalog::Kind::Int);
    EXPECT_EQ(first.min, 1.0);
    EXPECT_EQ(first.max, 9.5);
    EXPECT_EQ(first.defaultValue, ConfigValue(5));
    ASSERT_TRUE(first.options);
    std::vector<std::string> optionIDs;
    for (const auto& option : *first.options) optionIDs.push_back(option.id());
    // An option's ID is the text of its value when that is a plain value. A list or null has no
    // such text, so the title serves instead.
    EXPECT_EQ(optionIDs, (std::vector<std::string>{"2", "0.5", "列表", "空"}));
    EXPECT_TRUE((*first.options)[3].value.isNull());
    EXPECT_FALSE(first.isListToggle());

    const auto& second = catalog.settings()[1];
    EXPECT_EQ(second.defaultValue, std::nullopt);
    // The algebra list is present but empty, so the items are used.
    EXPECT_EQ(second.listItems(), (std::vector<ConfigValue>{1, 2}));
}

// Algebra rules win over items only while there are some. When both lists are empty the answer is
// nothing, not an empty list, and the setting is then no list toggle.
TEST(SettingCatalog, ListItemsPreferNonEmptyAlgebraAsStrings) {
    SettingCatalog::Setting setting;
    setting.algebra = std::vector<std::string>{"derive/^zh/z/"};
    setting.items = std::vector<ConfigValue>{1};
    EXPECT_EQ(setting.listItems(), (std::vector<ConfigValue>{"derive/^zh/z/"}));
    setting.algebra = std::vector<std::string>{};
    setting.items = std::vector<ConfigValue>{};
    EXPECT_EQ(setting.listItems(), std::nullopt);
    EXPECT_FALSE(setting.isListToggle());
}

TEST(SettingCatalog, OneMalformedMemberFailsTheWholeFile) {
    // Each text but the one that isn't JSON has a single defect in an otherwise valid catalog: a
    // missing member, a wrong JSON type or a kind in the wrong case. The fifth replaces the 13
    // characters of the type member. The last shows that a number out of range fails the file even
    // in a member that is otherwise unknown.
    const std::vector<std::string> broken = {
        R"({"groups": [], "settings": []})",
        R"({"version": 1, "settings": []})",
        R"({"version": 1, "groups": []})",
        R"({"version": "1", "groups": [], "settings": []})",
        catalogWith(settingJSON("").replace(settingJSON("").find(R"("type": "int")"), 13, R"("type": "Bool")")),
        catalogWith(settingJSON(R"(, "min": "1")")),
        catalogWith(settingJSON(R"(, "options": [{"title": "无值"}])")),
        catalogWith(settingJSON(R"(, "algebra": [1])")),
        catalogWith(R"({"id": "a", "group": "g", "title": "t", "file": "default", "type": "int"})"),
        catalogWith("", R"([{"id": "g"}])"),
        "not json",
        R"({"version": 1, "groups": [], "settings": [], "scale": 1e400})",  // beyond a double
    };
    for (const auto& text : broken) EXPECT_THROW(SettingCatalog::decode(text), SettingCatalog::DecodingError) << text;
}

TEST(SettingCatalog, LookupsKeepFileOrderAndFindTheFirstOfEqualIDs) {
    SettingCatalog::Setting a{.id = "x", .group = "g1", .title = "first"};
    // This group isn't among the catalog's groups, yet its settings can still be found by the
    // group's name. The shared ID "x" shows that setting() returns the earlier of two.
    SettingCatalog::Setting b{.id = "x", .group = "orphan", .title = "second"};
    SettingCatalog::Setting c{.id = "y", .group = "g1", .title = "third"};
    const SettingCatalog catalog(1, {{"g1", "组"}}, {a, b, c});
    EXPECT_EQ(catalog.setting("x")->title, "first");
    EXPECT_EQ(catalog.setting("z"), std::nullopt);
    EXPECT_EQ(catalog.settings("g1"), (std::vector<SettingCatalog::Setting>{a, c}));
    EXPECT_EQ(catalog.settings("orphan"), (std::vector<SettingCatalog::Setting>{b}));
    EXPECT_TRUE(catalog.settings("none").empty());
}

TEST(SettingCatalog, KindRawValuesRoundTripAndAreCaseSensitive) {
    // Both directions are checked for each word, so a kind whose two mappings disagree fails here.
    for (const char* raw : {"bool", "int", "double", "string", "enum", "color", "font", "hotkey", "stringList",
                            "hotkeyList", "switchList", "gramModel", "custom"}) {
        const auto kind = SettingCatalog::kindFromRawValue(raw);
        ASSERT_TRUE(kind) << raw;
        EXPECT_EQ(SettingCatalog::rawValue(*kind), raw);
    }
    EXPECT_EQ(SettingCatalog::kindFromRawValue("Bool"), std::nullopt);
}

TEST(SettingCatalog, LoadReadsAFileAndReportsAMissingOne) {
    test::TempDir dir;
    test::writeFile(dir / "catalog.json", catalogWith(settingJSON("")));
    EXPECT_EQ(SettingCatalog::load(dir / "catalog.json").settings().size(), 1u);
    // A file that can't be found raises the filesystem's own error, which callers can tell apart
    // from a DecodingError for bad contents.
    EXPECT_THROW(SettingCatalog::load(dir / "missing.json"), std::filesystem::filesystem_error);
}

TEST(SettingCatalog, TargetFollowsTheFileWord) {
    SettingCatalog::Setting setting{.file = "schema"};
    // A schema setting has no target until a schema is named. The frontend target below needs
    // none.
    EXPECT_EQ(setting.target(std::nullopt), std::nullopt);
    EXPECT_EQ(setting.target("luna_pinyin"), ConfigTarget::schema("luna_pinyin"));
    // The file word is case-sensitive, so this one matches nothing even with a schema given.
    setting.file = "Frontend";
    EXPECT_EQ(setting.target("luna_pinyin"), std::nullopt);
    setting.file = "squirrel";
    EXPECT_EQ(setting.target(std::nullopt), ConfigTarget::frontend());
}

TEST(SettingCatalog, BundledIsTheShippedFileLoadedOnce) {
    const auto& bundled = SettingCatalog::bundled();
    // Equal addresses show that both calls return the same object, not two equal ones.
    EXPECT_EQ(&bundled, &SettingCatalog::bundled());
    EXPECT_EQ(bundled, SettingCatalog::load(test::sourceDir() / "TOVICore/Resources/catalog.json"));
}
