// The core's phrase tables, double-pinyin codes and theme import, proven by
// real librime deploys of a temporary workspace.

#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "RimeTestWorkspace.h"
#include "TOVICore/ConfigLayers.h"
#include "TOVICore/CustomPhrases.h"
#include "TOVICore/DoublePinyin.h"
#include "TOVICore/ThemeImportPlan.h"
#include "TOVICore/ThemePackage.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovi;

namespace {

std::vector<std::string> candidatesFor(RimeSession& session, const std::string& schemaID, const std::string& keys) {
    EXPECT_TRUE(session.selectSchema(schemaID));
    session.clearComposition();
    for (char key : keys) EXPECT_TRUE(session.processKey(RimeKey::keysymForCharacter(key), 0)) << key;
    std::vector<std::string> texts;
    for (const auto& candidate : session.context().candidates) texts.push_back(candidate.text);
    session.clearComposition();
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

TEST(CoreFeaturesDeploy, DoublePinyinCodesTypeTheirWords) {
    test::RimeWorkspace workspace;
    test::writeFile(workspace.userDir() / "default.custom.yaml",
                    "patch:\n  schema_list:\n    - schema: double_pinyin_flypy\n    - schema: double_pinyin\n");
    auto& engine = workspace.initializeAndDeploy();
    auto session = engine.createSession();
    for (DoublePinyin layout : DoublePinyin::allCases()) {
        const auto code = layout.codeForPinyin("ni hao");
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, layout == DoublePinyin::flypy ? "nihc" : "nihk");
        const std::string schemaID = layout.schemaIDs().front();
        EXPECT_EQ(DoublePinyin::layout(schemaID), layout);
        EXPECT_TRUE(contains(candidatesFor(*session, schemaID, *code), "你好")) << schemaID;
    }
}

TEST(CoreFeaturesDeploy, SavedCustomPhraseIsTypedByItsCode) {
    test::RimeWorkspace workspace;
    const auto file = workspace.userDir() / "custom_phrase.txt";
    auto phrases = CustomPhrases::load(file);
    ASSERT_TRUE(phrases.add(CustomPhrases::Phrase("托维输入法", "tvsrf", 100)));
    phrases.save(file);

    auto& engine = workspace.initializeAndDeploy();
    auto session = engine.createSession();
    const auto candidates = candidatesFor(*session, "luna_pinyin", "tvsrf");
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front(), "托维输入法");
}

TEST(CoreFeaturesDeploy, ImportedThemeIsBuiltIntoTheFrontend) {
    test::RimeWorkspace workspace;
    std::map<std::string, std::string> colors;
    for (auto key : ThemePackage::colorKeys()) colors[std::string(key)] = "0xFF204060";
    const ThemePackage sent("deep_sea", "深海", "TOVI", colors, std::map<std::string, double>{{"font_point", 20}});
    const auto decoded = ThemePackage::decodeURL(sent.url());

    TOVIPaths paths(workspace.userDir(), std::nullopt, test::sharedSupport());
    const ConfigLayers layers(paths);
    const ThemeImportPlan plan(decoded.package, ConfigValue::load(test::sharedSupport() / "tovi.yaml"),
                               layers.generatedPatch(ConfigTarget::frontend()));
    ASSERT_FALSE(plan.isBuiltIn);
    layers.updateGenerated(ConfigTarget::frontend(), [&](ConfigLayers::Entries& entries) {
        plan.apply(entries, true, ThemeImportPlan::Target::light, true);
    });

    auto& engine = workspace.initializeAndDeploy();
    ASSERT_TRUE(engine.deployConfigFile("tovi.yaml", "config_version"));
    workspace.pump();
    const ConfigValue built = ConfigValue::load(workspace.buildDir() / "tovi.yaml");
    ASSERT_TRUE(built.valueAt("style/color_scheme"));
    EXPECT_EQ(built.valueAt("style/color_scheme")->stringValue(), "deep_sea");
    EXPECT_EQ(built.valueAt("style/color_scheme_dark")->stringValue(), "tovi_dark");
    const ConfigValue* scheme = built.valueAt("preset_color_schemes/deep_sea");
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->valueAt("name")->stringValue(), "深海");
    EXPECT_EQ(scheme->valueAt("back_color")->stringValue(), "0xFF204060");
    EXPECT_EQ(built.valueAt("style/tovi/font_point")->doubleValue(), 20.0);
    EXPECT_TRUE(built.valueAt("preset_color_schemes/tovi_light"));  // shipped schemes stay
}
