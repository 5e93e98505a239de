/*
 * Checks how importing a theme rewrites the ordered list of generated config entries. A
 * ThemeImportPlan is built from a package, the frontend's config and the entries generated so far,
 * which settles whether the theme is built in or replaces an earlier import. Its apply() then
 * edits an entry list in place. Order matters throughout, so the tests compare key sequences as
 * well as values.
 */
#include "TOVICore/Workspace/ThemeImportPlan.h"

#include <gtest/gtest.h>

using namespace tovi;
using Entry = ConfigValue::Entry;
using Target = ThemeImportPlan::Target;

namespace {

// Gives every colour key the same value, as these tests depend only on the ID and the layout.
ThemePackage package(std::string id, std::optional<std::map<std::string, double>> layout = std::nullopt) {
    std::map<std::string, std::string> colors;
    for (auto key : ThemePackage::colorKeys()) colors[std::string(key)] = "0xFF101010";
    return ThemePackage(std::move(id), "新主题", std::nullopt, colors, std::move(layout));
}

// Keeps order and duplicates, so a leftover or misplaced entry shows up in the comparison.
std::vector<std::string> keys(const ConfigValue::Map& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.key);
    return result;
}

// Makes `native` and `ocean` the schemes that the frontend itself defines; `sunset`, used further
// down, is deliberately not among them.
const ConfigValue kFrontend = ConfigValue::parse(
    "style:\n  color_scheme: native\npreset_color_schemes:\n  native:\n    name: 系统\n  ocean:\n    name: 海洋\n");

} // namespace

TEST(ThemeImportPlan, BuiltInSchemeIsOnlySelected) {
    const ThemeImportPlan plan(package("native"), kFrontend, {});
    EXPECT_TRUE(plan.isBuiltIn);
    EXPECT_EQ(plan.replaces, std::nullopt);
    ConfigValue::Map entries{Entry("preset_color_schemes/native/back_color", "0xFF000000"), Entry("style/color_scheme", "x")};
    // For a built-in theme only the selection changes: the existing override below the scheme key
    // survives and no scheme entry is written.
    plan.apply(entries, true, Target::both, true);
    EXPECT_EQ(entries, (ConfigValue::Map{Entry("preset_color_schemes/native/back_color", "0xFF000000"),
                                         Entry("style/color_scheme", "native"), Entry("style/color_scheme_dark", "native")}));
}

TEST(ThemeImportPlan, EarlierImportIsReplaced) {
    struct Case {
        ConfigValue stored;
        std::string replaces;
    };
    // The replaced theme is reported by its stored name. Of two `name` entries the last counts,
    // and its number 2 is given as text. A value without a name, or one that is no map, falls back
    // to the ID.
    const Case cases[] = {
        {ConfigValue::parse("name: 旧海洋\nback_color: 0x0\n"), "旧海洋"},
        {ConfigValue::map({Entry("name", 1), Entry("name", 2)}), "2"},
        {ConfigValue("not a map"), "ocean"},
        {ConfigValue::parse("back_color: 0x0\n"), "ocean"},
    };
    for (const Case& c : cases) {
        const ConfigValue::Map generated{Entry("style/font_point", 14), Entry("preset_color_schemes/ocean", c.stored),
                                         Entry("preset_color_schemes/ocean/text_color", "0xFFFFFFFF"),
                                         Entry("preset_color_schemes/ocean_deep", "keep"),
                                         Entry("style/color_scheme", "ocean")};
        // The frontend defines `ocean` too, yet a generated entry at exactly that scheme key makes
        // this a replacement and not a built-in theme.
        const ThemeImportPlan plan(package("ocean"), kFrontend, generated);
        EXPECT_FALSE(plan.isBuiltIn);
        EXPECT_EQ(plan.replaces, c.replaces);
        auto entries = generated;
        plan.apply(entries, false, Target::light, false);
        // The old scheme entry and the entry below it are both dropped and the new scheme goes to
        // the end. `ocean_deep` merely starts with the same letters and must stay.
        EXPECT_EQ(keys(entries), (std::vector<std::string>{"style/font_point", "preset_color_schemes/ocean_deep",
                                                           "style/color_scheme", "preset_color_schemes/ocean"}));
        EXPECT_EQ(entries.back().value, plan.package.schemeValue());
        EXPECT_EQ(entries[2].value, ConfigValue("ocean"));
    }
    // A stored entry below the scheme key is not an earlier import.
    const ThemeImportPlan below(package("ocean"), kFrontend, {Entry("preset_color_schemes/ocean/name", "x")});
    EXPECT_TRUE(below.isBuiltIn);
}

TEST(ThemeImportPlan, AppliesLayoutSchemeAndSelectionInOrder) {
    // The layout sets font_point alone, so of the two earlier style/tovi entries only that one is
    // replaced and spacing keeps its place.
    const ThemeImportPlan plan(package("sunset", std::map<std::string, double>{{"font_point", 18}}), kFrontend, {});
    EXPECT_FALSE(plan.isBuiltIn);
    const ConfigValue::Map before{Entry("style/tovi/font_point", 12.0), Entry("style/tovi/spacing", 5.0),
                                  Entry("style/color_scheme", "native"), Entry("style/color_scheme_dark", "native")};
    auto entries = before;
    plan.apply(entries, true, Target::dark, true);
    // Replaced keys are removed and appended again: first layout, then scheme, then selection. The
    // dark target leaves style/color_scheme on `native`.
    EXPECT_EQ(keys(entries), (std::vector<std::string>{"style/tovi/spacing", "style/color_scheme", "style/tovi/font_point",
                                                       "preset_color_schemes/sunset", "style/color_scheme_dark"}));
    EXPECT_EQ(entries[2].value, ConfigValue(18.0));
    EXPECT_EQ(entries[1].value, ConfigValue("native"));
    EXPECT_EQ(entries[4].value, ConfigValue("sunset"));
    auto twice = entries;
    plan.apply(twice, true, Target::dark, true);
    // Applying the same plan again must change nothing, neither by adding duplicates nor by
    // reordering.
    EXPECT_EQ(twice, entries);

    auto withoutLayout = before;
    // With false as second argument the selection keys stay untouched even though the target is
    // both. The package has no layout, so the earlier font size and spacing remain as well.
    ThemeImportPlan(package("sunset"), kFrontend, {}).apply(withoutLayout, false, Target::both, true);
    EXPECT_EQ(keys(withoutLayout), (std::vector<std::string>{"style/tovi/font_point", "style/tovi/spacing", "style/color_scheme",
                                                             "style/color_scheme_dark", "preset_color_schemes/sunset"}));
}

TEST(ThemeImportPlan, TargetsByRawValue) {
    EXPECT_EQ(Target::fromRawValue("dark"), Target::dark);
    // Raw values are matched with their case, so the capital letter gives no target.
    EXPECT_EQ(Target::fromRawValue("Light"), std::nullopt);
    EXPECT_EQ(Target(Target::both).rawValue(), "both");
    EXPECT_EQ(Target::allCases()[0], Target::light);
    // The combined target writes two keys, with the light one first.
    EXPECT_EQ(Target(Target::both).activationKeys(), (std::vector<std::string>{"style/color_scheme", "style/color_scheme_dark"}));
}
