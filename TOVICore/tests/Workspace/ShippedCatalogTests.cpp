// The shipped catalogue and frontend configuration are product data: these
// tests hold them to what the programs rely on and to the RIME data they
// describe.

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/Workspace/ThemePackage.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>

namespace tovi {
namespace {

using Kind = SettingCatalog::Kind;
using Setting = SettingCatalog::Setting;

// The first test compares this bundled copy with the one in the source tree, so the others can
// check this one alone.
const SettingCatalog& shipped() { return SettingCatalog::bundled(); }

ConfigValue shippedFrontend() { return ConfigValue::load(test::sourceDir() / "SharedSupport/tovi.yaml"); }

ConfigValue rimeData(const std::string& file) { return ConfigValue::load(test::sharedSupport() / file); }

// Gives a missing value and an explicit null texts of their own. The tests that compare defaults
// compare these texts, so a value missing on both sides counts as equal. Trailing line breaks are
// cut so the text fits inside a message.
std::string describe(const std::optional<ConfigValue>& value) {
    if (!value) return "nothing";
    if (value->isNull()) return "null";
    auto text = value->yamlString();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A map with its entries in key order: RIME does not care in which order a
// binding's keys are written.
ConfigValue keySorted(ConfigValue value) {
    // Sorts the outermost map of its own copy; nested maps keep their order, and anything that is
    // no map comes back unchanged.
    if (auto* entries = value.mutableEntries())
        std::stable_sort(entries->begin(), entries->end(),
                         [](const auto& a, const auto& b) { return a.key < b.key; });
    return value;
}

// Both sides go through keySorted, so {accept: x, send: y} is found in a list that holds {send: y,
// accept: x}.
bool contains(const ConfigValue::List& list, const ConfigValue& item) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ConfigValue& element) { return keySorted(element) == keySorted(item); });
}

// A list as RIME builds it from "__patch" references such as "pinyin:/abbreviation"
// (each naming an "__append" list of another file) or from a plain list.
ConfigValue::List resolveList(const ConfigValue* value) {
    // A key the file doesn't have gives an empty list, in which no item is found.
    if (!value) return {};
    if (auto* list = value->listValue()) return *list;
    ConfigValue::List result;
    auto* patches = value->valueAt("__patch");
    if (!patches || !patches->listValue()) return result;
    for (const auto& reference : *patches->listValue()) {
        // A reference that isn't text, or that has no ":/", is skipped. "pinyin:/abbreviation"
        // splits at index 6 into the file pinyin.yaml and the path abbreviation/__append.
        auto text = reference.stringValue().value_or("");
        auto colon = text.find(":/");
        if (colon == std::string::npos) continue;
        auto data = rimeData(text.substr(0, colon) + ".yaml");
        // The elements are copied into the result because `data`, which holds them, ends with this
        // round of the loop.
        if (auto* appended = data.valueAt(text.substr(colon + 2) + "/__append"); appended && appended->listValue())
            result.insert(result.end(), appended->listValue()->begin(), appended->listValue()->end());
    }
    return result;
}

// Lays the keys of a map over another as RIME lays a file over the one it
// includes: maps member by member, anything else replaced.
void layOver(ConfigValue& base, const ConfigValue& over) {
    // Changes `base` in place. Laying {m: {y: 2}, b: 3} over {a: 1, m: {x: 1}} gives {a: 1, m: {x:
    // 1, y: 2}, b: 3}; laying a list over a list leaves just the new one.
    auto* baseEntries = base.mutableEntries();
    if (!baseEntries || !over.entries()) {
        base = over;
        return;
    }
    for (const auto& entry : *over.entries()) {
        // The include is an instruction that schemaData has already followed, not a setting, so it
        // isn't carried over.
        if (entry.key == "__include") continue;
        // Searching from the back finds the last entry when a key occurs twice. push_back may
        // invalidate the iterator, so it must not be used after that.
        auto existing = std::find_if(baseEntries->rbegin(), baseEntries->rend(),
                                     [&](const auto& candidate) { return candidate.key == entry.key; });
        if (existing == baseEntries->rend()) baseEntries->push_back(entry);
        else layOver(existing->value, entry.value);
    }
}

// A schema as RIME reads it: a top-level "__include: other:/" brings in the
// whole of the other file, under the schema's own keys.
ConfigValue schemaData(const std::string& id) {
    ConfigValue schema = rimeData(id + ".schema.yaml");
    const auto include = schema["__include"] ? schema["__include"]->stringValue() : std::nullopt;
    // Without an include, or with one that names a part of a file ("other:/part"), the schema is
    // returned as it was read.
    if (!include || !include->ends_with(":/")) return schema;
    ConfigValue included = rimeData(include->substr(0, include->size() - 2) + ".yaml");
    // The included file is the base, so the schema's own keys win. This goes one level deep: an
    // include inside the included file isn't followed.
    layOver(included, schema);
    return included;
}

// The value RIME itself holds for a setting in the shipped data: default.yaml,
// or the first schema of the shipped schema list; nothing when it holds none.
std::optional<ConfigValue> rimeValue(const Setting& setting) {
    ConfigValue config;
    if (setting.file == "default") {
        config = rimeData("default.yaml");
    } else if (setting.file == "schema") {
        // The first schema comes from the list patched in by these defaults, not from the
        // default.yaml read above. `@0` picks the first element.
        auto defaults = rimeData("tovi/defaults/default.yaml");
        auto* primary = defaults.valueAt("patch/schema_list/@0/schema");
        if (!primary || !primary->stringValue()) return std::nullopt;
        config = schemaData(*primary->stringValue());
    } else {
        // Frontend settings have no counterpart in RIME's data, so the comparison passes them
        // over.
        return std::nullopt;
    }
    // A list toggle has no value of its own in the data: it is on when all of its items are in the
    // list, so one absent item makes it false.
    if (auto items = setting.listItems()) {
        auto list = resolveList(config.valueAt(setting.keypath));
        return ConfigValue(std::all_of(items->begin(), items->end(),
                                       [&](const ConfigValue& item) { return contains(list, item); }));
    }
    // A selector "@field=text" picks the list element whose field has that text.
    static const std::regex selector("^(.*)/@([^=/]+)=([^/]+)/(.*)$");
    std::smatch match;
    // The match results point into this string, so it must live as long as they are read. With
    // "switches/@name=x/reset" the groups are the list `switches`, the field `name`, the text `x`
    // and the path `reset` inside the element found.
    std::string keypath = setting.keypath;
    if (std::regex_match(keypath, match, selector)) {
        auto* list = config.valueAt(match[1].str());
        if (!list || !list->listValue()) return std::nullopt;
        for (const auto& element : *list->listValue()) {
            auto* field = element[match[2].str()];
            // The first element that matches decides: if it lacks the value the answer is nothing,
            // and later elements aren't tried.
            if (field && field->stringValue() == match[3].str()) {
                auto* value = element.valueAt(match[4].str());
                return value ? std::optional(*value) : std::nullopt;
            }
        }
        return std::nullopt;
    }
    auto* value = config.valueAt(keypath);
    // A node with "__patch" is an instruction for building a value, so there is no plain value to
    // compare.
    if (!value || value->valueAt("__patch")) return std::nullopt;
    return *value;
}

TEST(ShippedCatalog, DecodesFromTheCoreResources) {
    auto fromSource = SettingCatalog::load(test::sourceDir() / "TOVICore/Resources/catalog.json");
    EXPECT_FALSE(fromSource.settings().empty());
    // Compares whole catalogues, so a bundled copy that lags behind an edit to catalog.json fails
    // here.
    EXPECT_TRUE(shipped() == fromSource) << "the bundled catalogue is missing, stale or does not decode";

    std::set<std::string> ids;
    for (const auto& setting : shipped().settings())
        EXPECT_TRUE(ids.insert(setting.id).second) << "duplicate id " << setting.id;

    std::set<std::string> groups;
    for (const auto& group : shipped().groups()) groups.insert(group.id);
    // Both directions are checked: these groups must exist and hold settings, and below, each
    // setting must name a group that is listed.
    for (const auto& group : {"general", "switching", "spelling", "keys", "appearance"}) {
        EXPECT_TRUE(groups.count(group)) << group;
        EXPECT_FALSE(shipped().settings(group).empty()) << group;
    }
    for (const auto& setting : shipped().settings())
        EXPECT_TRUE(groups.count(setting.group)) << setting.id << " names no listed group";
}

// Every id the programs look up, with what they rely on.
TEST(ShippedCatalog, HoldsEverySettingThePanesAndStoreName) {
    struct Expected {
        const char* id;
        Kind kind;
        const char* file;
        const char* keypath;
    };
    const Expected table[] = {
        {"grammar.language", Kind::GramModel, "schema", "grammar/language"},
        {"menu.page_size", Kind::Int, "default", "menu/page_size"},
        {"keys.paging_brackets", Kind::Bool, "default", "key_binder/bindings"},
        {"key_binder.select_first_character", Kind::Hotkey, "default", "key_binder/select_first_character"},
        {"key_binder.select_last_character", Kind::Hotkey, "default", "key_binder/select_last_character"},
        {"switcher.hotkeys", Kind::HotkeyList, "default", "switcher/hotkeys"},
        {"traditionalize.opencc_config", Kind::Enum, "schema", "traditionalize/opencc_config"},
        {"vocabulary.subscription_priority", Kind::Enum, "frontend", "vocabulary/subscription_priority"},
        {"appearance.candidate_list_layout", Kind::Enum, "frontend", "style/tovi/candidate_list_layout"},
        {"appearance.inline_preedit", Kind::Bool, "frontend", "style/tovi/inline_preedit"},
        {"appearance.inline_candidate", Kind::Bool, "frontend", "style/tovi/inline_candidate"},
        {"appearance.translucency", Kind::Bool, "frontend", "style/tovi/translucency"},
        {"appearance.alpha", Kind::Double, "frontend", "style/tovi/alpha"},
        {"appearance.font_face", Kind::Font, "frontend", "style/tovi/font_face"},
        {"appearance.font_point", Kind::Double, "frontend", "style/tovi/font_point"},
        {"appearance.label_font_face", Kind::Font, "frontend", "style/tovi/label_font_face"},
        {"appearance.label_font_point", Kind::Double, "frontend", "style/tovi/label_font_point"},
        {"appearance.comment_font_face", Kind::Font, "frontend", "style/tovi/comment_font_face"},
        {"appearance.comment_font_point", Kind::Double, "frontend", "style/tovi/comment_font_point"},
        {"appearance.candidate_format", Kind::Enum, "frontend", "style/tovi/candidate_format"},
        {"appearance.max_width", Kind::Double, "frontend", "style/tovi/max_width"},
        {"appearance.corner_radius", Kind::Double, "frontend", "style/tovi/corner_radius"},
        {"appearance.hilited_corner_radius", Kind::Double, "frontend", "style/tovi/hilited_corner_radius"},
        {"appearance.border_width", Kind::Double, "frontend", "style/tovi/border_width"},
        {"appearance.border_height", Kind::Double, "frontend", "style/tovi/border_height"},
        {"appearance.spacing", Kind::Double, "frontend", "style/tovi/spacing"},
        {"appearance.line_spacing", Kind::Double, "frontend", "style/tovi/line_spacing"},
        {"appearance.base_offset", Kind::Double, "frontend", "style/tovi/base_offset"},
        {"appearance.color_scheme", Kind::Enum, "frontend", "style/color_scheme"},
        {"appearance.color_scheme_dark", Kind::Enum, "frontend", "style/color_scheme_dark"},
    };
    for (const auto& expected : table) {
        auto setting = shipped().setting(expected.id);
        // A missing setting ends the test here, since the lines below read through it; other
        // mismatches are collected over the whole table.
        ASSERT_TRUE(setting) << expected.id;
        EXPECT_EQ(setting->type, expected.kind) << expected.id;
        EXPECT_EQ(setting->file, expected.file) << expected.id;
        EXPECT_EQ(setting->keypath, expected.keypath) << expected.id;
    }

    // The bracket exclusivity switches the paging setting as a bool.
    EXPECT_TRUE(shipped().setting("keys.paging_brackets")->isListToggle());
    // The onboarding writes these values as they are.
    std::vector<ConfigValue> layouts;
    auto layout = shipped().setting("appearance.candidate_list_layout");
    // Whole vectors are compared below, so adding, dropping or reordering a layout fails too.
    for (const auto& option : *layout->options) layouts.push_back(option.value);
    EXPECT_EQ(layouts, (std::vector<ConfigValue>{"linear", "stacked"}));
    // The vocabulary tables rank subscriptions higher only for "prefer".
    auto priorities = *shipped().setting("vocabulary.subscription_priority")->options;
    EXPECT_TRUE(std::any_of(priorities.begin(), priorities.end(),
                            [](const auto& option) { return option.value == ConfigValue("prefer"); }));
    // The appearance pane edits the user's own scheme colour by colour.
    auto appearance = shipped().settings("appearance");
    // A colour key added to themes needs its own colour setting at this path, or the loop reports
    // it.
    for (auto key : ThemePackage::colorKeys()) {
        EXPECT_TRUE(std::any_of(appearance.begin(), appearance.end(), [&](const Setting& setting) {
            return setting.keypath == "preset_color_schemes/tovi_custom/" + std::string(key) &&
                   setting.type == Kind::Color;
        })) << key;
    }
}

// Holds each setting to the rules for its type. The trace adds the setting's ID to failures. A
// failed ASSERT ends the whole test, so settings after it go unchecked in that run.
TEST(ShippedCatalog, KindsBoundsOptionsAndDefaultsAgree) {
    // Eight upper-case digits are required: 0xFF00AA11 passes, 0xff00aa11 and 0xAA11 don't.
    static const std::regex color("^0x[0-9A-F]{8}$");
    for (const auto& setting : shipped().settings()) {
        SCOPED_TRACE(setting.id);
        EXPECT_TRUE(setting.target("luna_pinyin").has_value()) << "file word " << setting.file;
        EXPECT_FALSE(setting.title.empty());
        const auto& value = setting.defaultValue;
        // Looks at the kind when there is a default; a setting without one passes.
        auto expectDefaultKind = [&](ConfigValue::Kind kind) {
            if (value) {
                EXPECT_EQ(value->kind(), kind) << describe(value);
            }
        };
        if (setting.min && setting.max) {
            EXPECT_LE(*setting.min, *setting.max);
        }
        // A bound that isn't set counts as infinite, so a setting with just a minimum is checked
        // on that side alone.
        if (value && (value->kind() == ConfigValue::Kind::Int || value->kind() == ConfigValue::Kind::Double)) {
            EXPECT_GE(*value->doubleValue(), setting.min.value_or(-INFINITY));
            EXPECT_LE(*value->doubleValue(), setting.max.value_or(INFINITY));
        }
        // A toggle's default says whether its items are on, so it must be a bool. That settles the
        // setting, and `continue` skips the switch.
        if (setting.isListToggle()) {
            EXPECT_EQ(setting.type, Kind::Bool);
            expectDefaultKind(ConfigValue::Kind::Bool);
            continue;
        }
        switch (setting.type) {
        case Kind::Bool:
            expectDefaultKind(ConfigValue::Kind::Bool);
            break;
        case Kind::Int:
            // Both bounds are read right below, hence ASSERT. They must also equal their truncated
            // value: 9.0 passes, 9.5 doesn't.
            ASSERT_TRUE(setting.min && setting.max);
            EXPECT_EQ(*setting.min, std::trunc(*setting.min));
            EXPECT_EQ(*setting.max, std::trunc(*setting.max));
            expectDefaultKind(ConfigValue::Kind::Int);
            break;
        case Kind::Double:
            ASSERT_TRUE(setting.min && setting.max);
            expectDefaultKind(ConfigValue::Kind::Double);
            // A double may come without options. When it has some, each must itself be a double
            // inside the bounds.
            for (const auto& option : setting.options.value_or(std::vector<SettingCatalog::Option>{})) {
                ASSERT_EQ(option.value.kind(), ConfigValue::Kind::Double) << option.title;
                EXPECT_GE(*option.value.doubleValue(), *setting.min) << option.title;
                EXPECT_LE(*option.value.doubleValue(), *setting.max) << option.title;
            }
            break;
        case Kind::Enum: {
            // An enum can't do without a default: it must be there and be one of the options,
            // whose IDs must differ.
            ASSERT_TRUE(setting.options && !setting.options->empty());
            std::set<std::string> optionIDs;
            for (const auto& option : *setting.options)
                EXPECT_TRUE(optionIDs.insert(option.id()).second) << "two options " << option.id();
            ASSERT_TRUE(value);
            EXPECT_TRUE(std::any_of(setting.options->begin(), setting.options->end(),
                                    [&](const auto& option) { return option.value == *value; }))
                << describe(value) << " is no option";
            break;
        }
        case Kind::Color:
            if (value) {
                EXPECT_TRUE(std::regex_match(value->stringValue().value_or(""), color));
            }
            break;
        case Kind::StringList:
        case Kind::HotkeyList:
        case Kind::SwitchList:
            expectDefaultKind(ConfigValue::Kind::List);
            // The element check is skipped when the default isn't a list, which the line above has
            // already reported.
            if (value && value->listValue()) {
                for (const auto& element : *value->listValue())
                    EXPECT_EQ(element.kind(), ConfigValue::Kind::String);
            }
            break;
        case Kind::String:
        case Kind::Font:
        case Kind::Hotkey:
        case Kind::GramModel:
            expectDefaultKind(ConfigValue::Kind::String);
            break;
        case Kind::Custom:
            break;
        }
    }
}

// Spelling switches toggle the rules RIME's own pinyin.yaml defines, key
// switches the bindings of its key_bindings.yaml; no item belongs to two
// switches, so switching one never takes another's rules away.
TEST(ShippedCatalog, ListTogglesSwitchRealRimeRulesAndBindings) {
    // Every "__append" list of a RIME data file, joined.
    auto appendedLists = [](const std::string& file) {
        // Walks the top-level keys and passes over those without an "__append" list. The file must
        // be a map, since its entries are read without a check.
        ConfigValue::List all;
        auto data = rimeData(file);
        for (const auto& entry : *data.entries())
            if (auto* appended = entry.value["__append"]; appended && appended->listValue())
                all.insert(all.end(), appended->listValue()->begin(), appended->listValue()->end());
        return all;
    };
    auto rules = appendedLists("pinyin.yaml");
    auto bindings = appendedLists("key_bindings.yaml");

    // Items already claimed, grouped by the list they belong to, so a rule is compared with rules
    // and a binding with bindings.
    std::map<std::string, ConfigValue::List> switchedByList;
    for (const auto& setting : shipped().settings()) {
        auto items = setting.listItems();
        if (!items) continue;
        SCOPED_TRACE(setting.id);
        const auto& known = setting.keypath == "speller/algebra" ? rules : bindings;
        // Anything but the algebra list was just taken for bindings; this stops a setting on a
        // third list from being held to the wrong data.
        ASSERT_TRUE(setting.keypath == "speller/algebra" || setting.keypath == "key_binder/bindings");
        EXPECT_EQ(setting.file, setting.keypath == "speller/algebra" ? "schema" : "default");
        auto& switched = switchedByList[setting.keypath];
        for (const auto& item : *items) {
            EXPECT_TRUE(contains(known, item)) << describe(item) << " is not in the RIME data";
            EXPECT_FALSE(contains(switched, item)) << describe(item) << " is switched twice";
            // Added after the check, or the item would be found as its own duplicate.
            switched.push_back(item);
        }
    }
    // These lower bounds show that the loop met real toggles and didn't pass for lack of them.
    EXPECT_GE(switchedByList["speller/algebra"].size(), 10u);
    EXPECT_FALSE(switchedByList["key_binder/bindings"].empty());
}

// Where RIME's shipped data holds a setting's value (default.yaml, or the
// first shipped schema), the catalogue's default is that value.
TEST(ShippedCatalog, DefaultsAreTheRimeDataValues) {
    // Counts real comparisons. Settings RIME doesn't hold are skipped, so without the minimum
    // below the test would pass even if rimeValue found nothing.
    int compared = 0;
    for (const auto& setting : shipped().settings()) {
        auto rime = rimeValue(setting);
        if (!rime) continue;
        ++compared;
        EXPECT_EQ(describe(setting.defaultValue), describe(rime)) << setting.id;
    }
    EXPECT_GE(compared, 20);
}

TEST(ShippedFrontend, ParsesAndAgreesWithTheCatalogue) {
    auto frontend = shippedFrontend();
    ASSERT_TRUE(frontend.valueAt("config_version"));
    EXPECT_EQ(frontend.valueAt("config_version")->kind(), ConfigValue::Kind::String);

    // Every style value the appearance settings read is shipped, and equals the
    // catalogue default, so a setting reads the same before and after the first deploy.
    for (const auto& setting : shipped().settings()) {
        // The colours of the user's own scheme live under preset_color_schemes/ and are left out
        // here.
        if (setting.file != "frontend" || !setting.keypath.starts_with("style/")) continue;
        auto* shippedValue = frontend.valueAt(setting.keypath);
        // With a value missing on both sides the texts agree, so a setting without a default needs
        // no shipped value; a shipped value without a default fails.
        EXPECT_EQ(describe(setting.defaultValue), describe(shippedValue ? std::optional(*shippedValue) : std::nullopt))
            << setting.id;
    }

    // Every style/tovi value belongs to a setting.
    auto* tovi = frontend.valueAt("style/tovi");
    ASSERT_TRUE(tovi && tovi->entries());
    // The other direction: a shipped style value that no setting covers fails here.
    for (const auto& entry : *tovi->entries()) {
        const auto& settings = shipped().settings();
        EXPECT_TRUE(std::any_of(settings.begin(), settings.end(), [&](const Setting& setting) {
            return setting.keypath == "style/tovi/" + entry.key;
        })) << entry.key;
    }
}

TEST(ShippedFrontend, SchemesAreCompleteAndThemeRangesMatchTheCatalogue) {
    auto frontend = shippedFrontend();
    for (const char* id : {"appearance.color_scheme", "appearance.color_scheme_dark"}) {
        auto setting = shipped().setting(id);
        for (const auto& option : *setting->options) {
            auto scheme = option.value.stringValue().value();
            SCOPED_TRACE(scheme);
            auto* value = frontend.valueAt("preset_color_schemes/" + scheme);
            ASSERT_TRUE(value && value->entries());
            EXPECT_NE(scheme, ThemePackage::reservedID);
            EXPECT_EQ((*value)["color_format"]->stringValue(), "argb");
            for (auto key : ThemePackage::colorKeys()) {
                auto* color = (*value)[key];
                ASSERT_TRUE(color) << key;
                // Normalising must change nothing, so shipped colours have to be written in the
                // normal form already.
                EXPECT_EQ(ThemePackage::normalizedColor(color->stringValue().value_or("")), color->stringValue())
                    << key;
            }
        }
    }
    // A theme's layout lands on these settings, so the store must take every value a theme may carry.
    for (const auto& layout : ThemePackage::layoutKeys()) {
        auto setting = shipped().setting("appearance." + std::string(layout.key));
        ASSERT_TRUE(setting) << layout.key;
        EXPECT_EQ(setting->keypath, "style/tovi/" + std::string(layout.key));
        // The bounds must be equal, not just wide enough, so a range changed in one place has to
        // be changed in the other.
        EXPECT_EQ(setting->min, layout.lowest) << layout.key;
        EXPECT_EQ(setting->max, layout.highest) << layout.key;
    }
}

} // namespace
} // namespace tovi
