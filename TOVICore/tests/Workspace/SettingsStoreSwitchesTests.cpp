/*
 * Checks how SettingsStore finds a schema's switches and writes their starting states. The first
 * two tests feed parsed YAML to static lookups: which switch drives the script converter, where a
 * switch stands, which key toggles it. The other two run the setters on a temporary user folder
 * over the shipped and system schemas. There the lookup supplies the switch's name, the generated
 * layer stores the reset under that name, and the managed file gets it under a position, so the
 * same state is looked for in two spellings.
 */
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;

namespace {

using ScriptSwitch = SettingsStore::ScriptSwitch;

// Positions matter below: ascii_mode is 0, full_shape 1, simplification 2 and ascii_punct 3. The
// text ends inside the list with a newline, so a case can append another switch or go on with a
// top-level key.
constexpr const char* lunaSwitches =
    "switches:\n"
    "  - {name: ascii_mode, reset: 0, states: [中文, 西文]}\n"
    "  - {name: full_shape, states: [半角, 全角]}\n"
    "  - {name: simplification, states: [漢字, 汉字]}\n"
    "  - {name: ascii_punct, states: [。，, ．，]}\n";

} // namespace

TEST(SettingsStoreSwitches, TheScriptSwitchIsTheOneItsConverterFollows) {
    // The expected pair is the switch's position and whether turning it on gives Traditional. The
    // converter's option_name decides: in the zh_trad case position 0 is found although
    // simplification stands at 1. Without an option_name, simplification is looked for. The emoji
    // converter is passed over although it comes first. A source with no engine of its own still
    // yields simplification, but an engine that lists no simplifier yields nothing.
    const std::vector<std::tuple<const char*, std::string, std::optional<ScriptSwitch>>> cases{
        {"librime's defaults", std::string(lunaSwitches) + "engine: {filters: [simplifier, uniquifier]}\n",
         ScriptSwitch{2, false}},
        {"an option of its own",
         "switches:\n  - {name: ascii_mode}\n  - {name: zh_simp, reset: 1}\n"
         "engine: {filters: [simplifier]}\nsimplifier: {option_name: zh_simp}\n",
         ScriptSwitch{1, false}},
        {"to Traditional, in a name space",
         "switches:\n  - {name: zh_trad}\n  - {name: simplification}\n"
         "engine: {filters: [\"simplifier@trad\"]}\ntrad: {option_name: zh_trad, opencc_config: s2twp.json}\n",
         ScriptSwitch{0, true}},
        {"an emoji converter first",
         std::string(lunaSwitches) + "  - {name: emoji}\n" +
             "engine: {filters: [\"simplifier@emoji\", simplifier]}\n"
             "emoji: {option_name: emoji, opencc_config: emoji.json}\n",
         ScriptSwitch{2, false}},
        {"a source whose engine comes from an include",
         std::string(lunaSwitches) + "__include: luna_pinyin.schema:/\n", ScriptSwitch{2, false}},
        {"no converter", std::string(lunaSwitches) + "engine: {filters: [uniquifier]}\n", std::nullopt},
        {"no switch for it",
         "switches:\n  - {name: ascii_mode}\nengine: {filters: [simplifier]}\nsimplifier: {option_name: zh_simp}\n",
         std::nullopt},
        {"no switches", "engine: {filters: [simplifier]}\n", std::nullopt},
    };
    for (const auto& [name, yaml, expected] : cases)
        EXPECT_EQ(SettingsStore::scriptSwitch(ConfigValue::parse(yaml)), expected) << name;
    EXPECT_EQ(SettingsStore::switchIndex(ConfigValue::parse(lunaSwitches), "ascii_punct"), 3u);
    EXPECT_EQ(SettingsStore::switchIndex(ConfigValue::parse(lunaSwitches), "emoji"), std::nullopt);
}

TEST(SettingsStoreSwitches, TheToggleKeyIsTheFirstBindingOfTheSwitch) {
    const ConfigValue schema = ConfigValue::parse(
        "key_binder:\n  bindings:\n"
        "    - {when: composing, accept: Control+p, send: Up}\n"
        "    - {when: always, accept: Control+Shift+3, toggle: full_shape}\n"
        "    - {when: always, accept: Control+Shift+4, toggle: simplification}\n"
        "    - {when: always, accept: Control+Shift+dollar, toggle: simplification}\n"
        "    - {when: always, toggle: zh_simp}\n"
        "    - {when: always, accept: Control+period, toggle: ascii_punct}\n");
    // Two bindings toggle simplification; the earlier one in the list wins, so
    // Control+Shift+dollar is not reported.
    EXPECT_EQ(SettingsStore::toggleKey(schema, "simplification"), "Control+Shift+4");
    EXPECT_EQ(SettingsStore::toggleKey(schema, "ascii_punct"), "Control+period");
    EXPECT_EQ(SettingsStore::toggleKey(schema, "full_shape"), "Control+Shift+3");
    EXPECT_EQ(SettingsStore::toggleKey(schema, "zh_simp"), std::nullopt);  // no key to press
    EXPECT_EQ(SettingsStore::toggleKey(schema, "extended_charset"), std::nullopt);
    // A schema with no key_binder section at all has no toggle key, and asking is no error.
    EXPECT_EQ(SettingsStore::toggleKey(ConfigValue::parse(lunaSwitches), "ascii_punct"), std::nullopt);
}

// The shipped schemas as Debian's RIME data has them, before any deploy (their
// sources) and after one (the built files): each gets the reset of its own
// switch, and a schema without the switch is left alone.
TEST(SettingsStoreSwitches, StartingStatesAreWrittenIntoEachSchemasGeneratedLayer) {
    test::TempDir user;
    // The catalogue is empty on purpose: starting states are found from the schemas, not from
    // catalogue settings.
    const SettingsStore store(TOVIPaths(user.path(), std::nullopt, test::sharedSupport()), SettingCatalog());
    // A built luna_pinyin_simp, as librime writes it, decides over its source.
    test::writeFile(user / "build/luna_pinyin_simp.schema.yaml",
                    "switches:\n  - {name: ascii_mode}\n  - {name: zh_simp}\n"
                    "engine: {filters: [simplifier]}\nsimplifier: {option_name: zh_simp}\n");
    // The last two cover the skipped cases: pinyin_simp gets no script reset, and missing has
    // neither a source nor a built file.
    const std::vector<std::string> schemas{"luna_pinyin", "luna_pinyin_simp", "pinyin_simp", "missing"};
    // Written under the switch's name, which the managed file places.
    const auto reset = [&](const std::string& schema, const std::string& name) {
        // Looks up the literal name-based keypath in the generated layer, so an entry stored under
        // a position would not be found here.
        return store.layers().generatedValue(ConfigTarget::schema(schema), "switches/@name=" + name + "/reset");
    };
    // What an earlier version wrote under the switch's place goes.
    store.layers().setGenerated(ConfigTarget::schema("luna_pinyin"), "switches/@2/reset", ConfigValue(1));

    // True asks for Traditional, which for a switch that simplifies means starting off, hence 0
    // below.
    store.setStartingScript(true, schemas);
    EXPECT_EQ(reset("luna_pinyin", "simplification"), ConfigValue(0));
    EXPECT_EQ(store.layers().generatedValue(ConfigTarget::schema("luna_pinyin"), "switches/@2/reset"), std::nullopt);
    EXPECT_NE(test::readFile(user / "luna_pinyin.custom.yaml").find("switches/@2/reset: 0"), std::string::npos);
    // The name zh_simp comes from the built file, where the switch is at position 1; the managed
    // file nevertheless says 2, the position in the source.
    EXPECT_EQ(reset("luna_pinyin_simp", "zh_simp"), ConfigValue(0));
    // Placed where the source the patch applies to has it.
    EXPECT_NE(test::readFile(user / "luna_pinyin_simp.custom.yaml").find("switches/@2/reset: 0"), std::string::npos);
    EXPECT_TRUE(store.layers().generatedPatch(ConfigTarget::schema("pinyin_simp")).empty());
    EXPECT_FALSE(std::filesystem::exists(user / "missing.schema.custom.yaml"));
    // Dirty targets carry the .schema suffix, which the managed file's name lacks.
    EXPECT_TRUE(store.layers().dirtyTargets().contains("luna_pinyin.schema"));

    // Simplified is stored as an explicit 1, not by dropping the earlier 0.
    store.setStartingScript(false, {"luna_pinyin"});
    EXPECT_EQ(reset("luna_pinyin", "simplification"), ConfigValue(1));

    store.setStartingASCIIPunctuation(true, schemas);
    EXPECT_EQ(reset("luna_pinyin", "ascii_punct"), ConfigValue(1));
    EXPECT_EQ(reset("luna_pinyin", "simplification"), ConfigValue(1));  // the script's reset stays
    // The two setters are independent: this schema was skipped for the script but has an
    // ascii_punct switch, so it gets this reset.
    EXPECT_EQ(reset("pinyin_simp", "ascii_punct"), ConfigValue(1));
    EXPECT_NE(test::readFile(user / "pinyin_simp.custom.yaml").find("switches/@2/reset: 1"), std::string::npos);
    store.setStartingASCIIPunctuation(false, {"pinyin_simp"});
    // Turning the state off stores 0 and keeps the entry, so the schema's own reset doesn't come
    // back.
    EXPECT_EQ(reset("pinyin_simp", "ascii_punct"), ConfigValue(0));
}

// A schema only the system's RIME data folder holds, never built in this
// workspace, gets its starting states too: librime builds it from there.
TEST(SettingsStoreSwitches, ASchemaOfTheSystemsRimeDataGetsItsStartingStatesBeforeItsFirstBuild) {
    test::TempDir user;
    const TOVIPaths paths(user.path(), std::nullopt, test::sharedSupport());
    // These two conditions give the test its meaning. If the shipped data held this schema, the
    // system folder would not be needed to find it; if the system folder lacked it, there would be
    // no source to read.
    ASSERT_FALSE(std::filesystem::exists(test::sharedSupport() / "cangjie5.schema.yaml"));
    ASSERT_TRUE(std::filesystem::exists(TOVIPaths::rimeDataDir() / "cangjie5.schema.yaml"));
    const SettingsStore store(paths, SettingCatalog());
    store.setStartingScript(true, {"cangjie5"});
    store.setStartingASCIIPunctuation(true, {"cangjie5"});
    // Both resets must be in the one file, so the second setter has to keep what the first wrote.
    // The ascii_punct switch is at 4 here but at 3 in the list at the top, which shows that
    // positions are taken from the schema itself.
    const std::string managed = test::readFile(user / "cangjie5.custom.yaml");
    EXPECT_NE(managed.find("switches/@2/reset: 0"), std::string::npos) << managed;  // simplification off: Traditional
    EXPECT_NE(managed.find("switches/@4/reset: 1"), std::string::npos) << managed;  // ascii_punct
}
