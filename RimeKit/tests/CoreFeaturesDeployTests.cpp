// The core's phrase tables, double-pinyin codes, theme import and language
// models, proven by real librime deploys of a temporary workspace.

#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "RimeTestWorkspace.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Packages/DoublePinyin.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/ThemeImportPlan.h"
#include "TOVICore/Workspace/ThemePackage.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovi;
using test::candidatesFor;
using test::contains;

TEST(CoreFeaturesDeploy, DoublePinyinCodesTypeTheirWords) {
    test::RimeWorkspace workspace;
    // The schema list has to be on disk before the deploy, because librime builds the schemas it
    // finds listed there.
    test::writeFile(workspace.userDir() / "default.custom.yaml",
                    "patch:\n  schema_list:\n    - schema: double_pinyin_flypy\n    - schema: double_pinyin\n");
    auto& engine = workspace.initializeAndDeploy();
    auto session = engine.createSession();
    for (DoublePinyin layout : DoublePinyin::allCases()) {
        const auto code = layout.codeForPinyin("ni hao");
        ASSERT_TRUE(code);
        // In "ni hao" the first syllable stays "ni", and "hao" becomes "h" plus the layout's key
        // for "ao": "c" in flypy, "k" in the others. A layout with another key for "ao" would need
        // its own expectation here.
        EXPECT_EQ(*code, layout == DoublePinyin::flypy ? "nihc" : "nihk");
        const std::string schemaID = layout.schemaIDs().front();
        // Checks the way back as well: the schema id must lead to the layout it came from.
        EXPECT_EQ(DoublePinyin::layout(schemaID), layout);
        EXPECT_TRUE(contains(candidatesFor(*session, schemaID, *code), "你好")) << schemaID;
    }
}

// Follows phrases through load, add, save, deploy and typing, so a fault in the saved table's
// format shows up as a missing candidate.
TEST(CoreFeaturesDeploy, SavedCustomPhrasesAreTypedByTheirCodes) {
    test::RimeWorkspace workspace;
    const auto file = workspace.userDir() / "custom_phrase.txt";
    // A table saved before its header had librime's marker line, holding a row that starts with "#".
    test::writeFile(file, "# Rime table\n#@/db_name\tcustom_phrase.txt\n#@/db_type\ttabledb\n#\n"
                          "# 此行之后不能写注释\n#旧话题\ttvjht\t100\n");
    // The old row starting with "#" must be loaded as a phrase and not as a comment. Its code
    // "tvjht" is typed at the end to show that it also survived the save.
    auto phrases = CustomPhrases::load(file);
    ASSERT_TRUE(phrases.add(CustomPhrases::Phrase("托维输入法", "tvsrf", 100)));
    ASSERT_TRUE(phrases.add(CustomPhrases::Phrase("#话题", "tvht", 100)));
    phrases.save(file);

    auto& engine = workspace.initializeAndDeploy();
    auto session = engine.createSession();
    const struct {
        const char* code;
        const char* text;
    } cases[] = {{"tvsrf", "托维输入法"}, {"tvht", "#话题"}, {"tvjht", "#旧话题"}};
    for (const auto& c : cases) {
        const auto candidates = candidatesFor(*session, "luna_pinyin", c.code);
        ASSERT_FALSE(candidates.empty()) << c.code;
        // The phrase has to come first; being somewhere in the list is not enough.
        EXPECT_EQ(candidates.front(), c.text) << c.code;
    }
}

TEST(CoreFeaturesDeploy, ImportedThemeIsBuiltIntoTheFrontend) {
    test::RimeWorkspace workspace;
    std::map<std::string, std::string> colors;
    // All colours get the same value, so any one of them, back_color below, can be checked against
    // a known string.
    for (auto key : ThemePackage::colorKeys()) colors[std::string(key)] = "0xFF204060";
    const ThemePackage sent("deep_sea", "深海", "TOVI", colors, std::map<std::string, double>{{"font_point", 20}});
    // The theme goes through its URL form and back, so the encoding is tested along with the
    // import.
    const auto decoded = ThemePackage::decodeURL(sent.url());

    TOVIPaths paths(workspace.userDir(), std::nullopt, test::sharedSupport());
    const ConfigLayers layers(paths);
    // The plan is worked out from the shipped configuration and the patch as it stands, before
    // updateGenerated() changes that patch.
    const ThemeImportPlan plan(decoded.package, ConfigValue::load(test::sharedSupport() / "tovi.yaml"),
                               layers.generatedPatch(ConfigTarget::frontend()));
    ASSERT_FALSE(plan.isBuiltIn);
    layers.updateGenerated(ConfigTarget::frontend(), [&](ConfigLayers::Entries& entries) {
        plan.apply(entries, true, ThemeImportPlan::Target::light, true);
    });

    auto& engine = workspace.initializeAndDeploy();
    // The workspace deploy covers librime's own configuration and the schemas; the frontend's file
    // has to be built by a call of its own before it can be read.
    ASSERT_TRUE(engine.deployConfigFile("tovi.yaml", "config_version"));
    workspace.pump();
    const ConfigValue built = ConfigValue::load(workspace.buildDir() / "tovi.yaml");
    ASSERT_TRUE(built.valueAt("style/color_scheme"));
    EXPECT_EQ(built.valueAt("style/color_scheme")->stringValue(), "deep_sea");
    // The import was applied to the light target, so the dark scheme keeps its shipped value.
    EXPECT_EQ(built.valueAt("style/color_scheme_dark")->stringValue(), "tovi_dark");
    const ConfigValue* scheme = built.valueAt("preset_color_schemes/deep_sea");
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->valueAt("name")->stringValue(), "深海");
    EXPECT_EQ(scheme->valueAt("back_color")->stringValue(), "0xFF204060");
    // The font size belongs to the frontend's style and is not stored inside the colour scheme.
    EXPECT_EQ(built.valueAt("style/tovi/font_point")->doubleValue(), 20.0);
    EXPECT_TRUE(built.valueAt("preset_color_schemes/tovi_light"));  // shipped schemes stay
}

// Runs in two halves: a model set before the first deploy must appear in the built schema, and
// after a reset and a second deploy its keys must be gone.
TEST(CoreFeaturesDeploy, LanguageModelIsBuiltIntoTheSchemaUntilReset) {
    test::RimeWorkspace workspace;
    const SettingsStore store(TOVIPaths(workspace.userDir(), std::nullopt, test::sharedSupport()),
                              SettingCatalog::bundled());
    // Only the built YAML is read and no session is opened, so the file's content is never put to
    // use as a model.
    test::writeFile(workspace.userDir() / "tiny.gram", "not a real model, but not empty");
    store.setLanguageModel("tiny", "luna_pinyin");

    auto& engine = workspace.initializeAndDeploy();
    const auto builtSchema = workspace.buildDir() / "luna_pinyin.schema.yaml";
    ConfigValue built = ConfigValue::load(builtSchema);
    ASSERT_TRUE(built.valueAt("grammar/language"));
    EXPECT_EQ(built.valueAt("grammar/language")->stringValue(), "tiny");
    for (const auto& tuning : SettingsStore::languageModelDefaults) {
        ASSERT_TRUE(built.valueAt(tuning.key)) << tuning.key;
        // librime writes negative numbers as quoted text.
        EXPECT_EQ(built.valueAt(tuning.key)->stringValue(), std::to_string(tuning.value)) << tuning.key;
    }

    // The order matters: the reset changes the patch, the preparation then removes the outdated
    // build, and the deploy makes a new one.
    store.resetLanguageModel("luna_pinyin");
    // As every deploy does: the changed schema's built file goes first, so that
    // librime rebuilds it even within the same second.
    store.layers().prepareForDeploy({});
    engine.deployAndWait(true);
    workspace.pump();
    // A loaded ConfigValue does not follow the file, so the rebuilt schema has to be read again.
    built = ConfigValue::load(builtSchema);
    EXPECT_EQ(built.valueAt("grammar"), nullptr);
    EXPECT_EQ(built.valueAt("tovi/_language_model_defaults"), nullptr);
    // The two checks above would also pass on an empty file; this one shows that the rest of the
    // schema was really built.
    EXPECT_TRUE(built.valueAt("translator/dictionary"));
    // Only the vocabulary tables' mount, which every deploy preparation adds, is left.
    for (const auto& entry : store.layers().generatedPatch(ConfigTarget::schema("luna_pinyin")))
        EXPECT_TRUE(entry.key == "tovi_online" || entry.key == "engine/translators/+") << entry.key;
}

// The default script and punctuation reach any frontend as the starting states
// of the schemas' own switches: luna_pinyin's "simplification" and
// luna_pinyin_simp's "zh_simp" (on for Simplified in both), and "ascii_punct".
TEST(CoreFeaturesDeploy, StartingStatesDecideWhatASessionTypes) {
    test::RimeWorkspace workspace;
    test::writeFile(workspace.userDir() / "default.custom.yaml",
                    "patch:\n  schema_list:\n    - schema: luna_pinyin\n    - schema: luna_pinyin_simp\n");
    const SettingsStore store(TOVIPaths(workspace.userDir(), std::nullopt, test::sharedSupport()),
                              SettingCatalog::bundled());
    const std::vector<std::string> schemas{"luna_pinyin", "luna_pinyin_simp"};
    auto& engine = workspace.initializeAndDeploy();
    const auto redeploy = [&] {
        // As every deploy does: the changed schemas' built files go first.
        store.layers().prepareForDeploy({});
        engine.deployAndWait(true);
        workspace.pump();
    };

    // The sequence crosses the setting in both directions, so a value left over from the deploy
    // before would be noticed.
    for (const bool traditional : {true, false, true}) {
        store.setStartingScript(traditional, schemas);
        // One flag drives both settings: true expects "中國" with ASCII punctuation on, false
        // expects "中国" with it off.
        store.setStartingASCIIPunctuation(traditional, schemas);
        redeploy();
        for (const std::string& schema : schemas) {
            // A new session for each schema starts from the deployed states, untouched by options
            // that an earlier session may have switched.
            auto session = engine.createSession();
            const auto candidates = candidatesFor(*session, schema, "zhongguo");
            ASSERT_FALSE(candidates.empty()) << schema;
            EXPECT_EQ(candidates.front(), traditional ? "中國" : "中国") << schema;
            EXPECT_EQ(session->option("ascii_punct"), traditional) << schema;
        }
    }
}
