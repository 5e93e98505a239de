/*
 * Follows an imported theme from its link to the built configuration. A link is decoded into a
 * queue, and confirming or cancelling takes the entry at its head; a confirmed theme is written to
 * the generated layer, which a deploy then builds. The tests also check the preview of a theme
 * that is not yet imported, the notices and errors on the way, and the choice between light and
 * dark that is offered first. Automatic deploys are paused in the models made here, so the pending
 * changes they leave start no run.
 */
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/ConfigTarget.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Target = ThemeImportPlan::Target;

// Fills every colour key with the same light grey, so the package is complete, and then replaces
// the background. Without a layout argument the theme carries colours only.
ThemePackage package(const std::string& id, const std::string& name, const std::string& back = "0xFF202020",
                     std::optional<std::map<std::string, double>> layout = std::nullopt) {
    std::map<std::string, std::string> colors;
    for (auto key : ThemePackage::colorKeys()) colors[std::string(key)] = "0xFFE0E0E0";
    colors["back_color"] = back;
    return ThemePackage(id, name, "作者", colors, std::move(layout));
}

const std::string badLink = "https://example.org/not-a-theme";

// The frontend's generated entries as "key=value" lines, scheme maps shown by their name.
std::vector<std::string> generatedLines(const SettingsModel& model) {
    std::vector<std::string> lines;
    for (const auto& entry : model.store().layers().generatedPatch(ConfigTarget::frontend())) {
        // A scheme entry is a map with a name inside, while a plain value has none and gives null,
        // which picks the branch below. Numbers such as 4.0 appear through stringValue; the
        // to_string fallback would write 4.000000.
        const ConfigValue* name = entry.value["name"];
        lines.push_back(entry.key + "=" +
                        (name ? "{" + name->stringValue().value_or("") + "}"
                              : entry.value.stringValue().value_or(std::to_string(entry.value.doubleValue().value_or(0)))));
    }
    return lines;
}

class SettingsModelThemesTests : public testing::Test {
protected:
    SettingsModelThemesTests() {
        // The bundle must be installed before the model is made, which is why the model is a
        // pointer filled in here and not a plain member.
        home.installBundle();
        model = std::make_unique<SettingsModel>();
        model->pauseAutoDeploy();
    }

    std::vector<std::string> queued() const {
        std::vector<std::string> ids;
        for (const auto& decoded : model->themeImports()) ids.push_back(decoded.package.id);
        return ids;
    }

    // Declared before the model, so it is destroyed after it and the model's folders outlast the
    // model.
    SettingsHome home;
    std::unique_ptr<SettingsModel> model;
};

// Each case plays its steps on a new model and compares the ids left in the queue, in order, and
// whether an error is still shown.
TEST_F(SettingsModelThemesTests, Queue) {
    const ThemePackage ocean = package("ocean", "海洋");
    const ThemePackage forest = package("forest", "森林");
    using Step = std::function<void(SettingsModel&)>;
    const auto receive = [](const ThemePackage& theme) -> Step {
        // The link is captured by value, so a step doesn't depend on the package it was made from.
        return [url = theme.url()](SettingsModel& model) { model.receiveThemeLink(url); };
    };
    const Step bad = [](SettingsModel& model) { model.receiveThemeLink(badLink); };
    // Imports without activating, so the target plays no part; what matters here is that the head
    // leaves the queue.
    const Step confirm = [](SettingsModel& model) { model.confirmThemeImport(false, Target::light, true); };
    const Step cancel = [](SettingsModel& model) { model.cancelThemeImport(); };
    // An append clears the error, but a duplicate is not an append: it leaves both the queue and
    // the pending error as they were. Once a theme has been confirmed or cancelled, the same link
    // counts as new again.
    const struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> queue;
        bool error;
    } cases[] = {
        {"a duplicate keeps one entry and the pending error", {receive(ocean), bad, receive(ocean)}, {"ocean"}, true},
        {"queued again after a confirm", {receive(ocean), confirm, receive(ocean)}, {"ocean"}, false},
        {"queued again after a cancel", {receive(ocean), cancel, receive(ocean)}, {"ocean"}, false},
        {"two themes in order", {receive(ocean), receive(forest)}, {"ocean", "forest"}, false},
        {"the next one after a cancel", {receive(ocean), receive(forest), cancel}, {"forest"}, false},
        {"a failure while queued", {receive(ocean), bad}, {"ocean"}, true},
        {"an append clears the error", {bad, receive(forest)}, {"forest"}, false},
        {"cancel on an empty queue", {cancel}, {}, false},
    };
    for (const Case& c : cases) {
        // The models share the fixture's home, yet each starts with an empty queue, so a case
        // doesn't see the links of the one before.
        SettingsModel fresh;
        fresh.pauseAutoDeploy();
        for (const Step& step : c.steps) step(fresh);
        std::vector<std::string> ids;
        for (const auto& decoded : fresh.themeImports()) ids.push_back(decoded.package.id);
        EXPECT_EQ(ids, c.queue) << c.name;
        EXPECT_EQ(fresh.themeImportError().has_value(), c.error) << c.name;
    }
    model->receiveThemeLink(badLink);
    EXPECT_EQ(model->themeImportError(), "这不是 TOVI 主题链接");
    model->dismissThemeImportError();
    EXPECT_FALSE(model->themeImportError());
}

TEST_F(SettingsModelThemesTests, ConfirmWritesTheGeneratedLayer) {
    const std::map<std::string, double> layout{{"font_point", 20}, {"corner_radius", 4}};
    // The entries are compared in order: adopted layout values first, then the scheme itself, then
    // the keys that activate it. The first case names a target but doesn't activate, so no
    // color_scheme line may appear; without adoptLayout the two layout lines are left out.
    const struct Case {
        bool activate;
        Target target;
        bool adoptLayout;
        std::vector<std::string> entries;
        std::string notice;
    } cases[] = {
        {false, Target::light, true,
         {"style/tovi/corner_radius=4.0", "style/tovi/font_point=20.0", "preset_color_schemes/ocean={海洋}"},
         "已导入「海洋」，可在外观中选择"},
        {true, Target::light, false,
         {"preset_color_schemes/ocean={海洋}", "style/color_scheme=ocean"}, "已导入并启用「海洋」"},
        {true, Target::dark, false,
         {"preset_color_schemes/ocean={海洋}", "style/color_scheme_dark=ocean"}, "已导入并启用「海洋」"},
        {true, Target::both, true,
         {"style/tovi/corner_radius=4.0", "style/tovi/font_point=20.0", "preset_color_schemes/ocean={海洋}",
          "style/color_scheme=ocean", "style/color_scheme_dark=ocean"},
         "已导入并启用「海洋」"},
    };
    for (const Case& c : cases) {
        // A home of its own for each case, made before the model. In a shared one the entries
        // written by the earlier cases would still be in the generated layer.
        SettingsHome caseHome;
        caseHome.installBundle();
        SettingsModel fresh;
        fresh.pauseAutoDeploy();
        fresh.receiveThemeLink(package("ocean", "海洋", "0xFF202020", layout).url());
        // Read after the link was received, so the step of 1 checked below belongs to the confirm
        // alone.
        const int revision = fresh.revision();
        fresh.confirmThemeImport(c.activate, c.target, c.adoptLayout);
        EXPECT_EQ(generatedLines(fresh), c.entries) << c.notice;
        EXPECT_EQ(fresh.themeNotice(), c.notice);
        EXPECT_TRUE(fresh.hasPendingChanges());
        EXPECT_EQ(fresh.revision(), revision + 1);
        EXPECT_TRUE(fresh.themeImports().empty());
        EXPECT_TRUE(fs::exists(caseHome.userDir() / "tovi/generated/tovi.yaml"));
    }
}

TEST_F(SettingsModelThemesTests, TheDeployBuildsTheImportedScheme) {
    // This background differs from the helper's default, so finding it in the build proves that
    // the colours came from this link.
    model->receiveThemeLink(package("ocean", "海洋", "0xFF102030").url());
    model->confirmThemeImport(true, Target::both, true);
    // Runs although automatic deploys are paused, as the pause doesn't hold back a manual one.
    await(model->deploy(false));
    const ConfigValue built = ConfigValue::load(home.userDir() / "build/tovi.yaml");
    EXPECT_EQ(built.valueAt("style/color_scheme")->stringValue(), "ocean");
    EXPECT_EQ(built.valueAt("style/color_scheme_dark")->stringValue(), "ocean");
    EXPECT_EQ(built.valueAt("preset_color_schemes/ocean/back_color")->stringValue(), "0xFF102030");
    // Reads the built file as the dark panel would, which depends on color_scheme_dark having been
    // set by Target::both.
    EXPECT_EQ(PanelTheme(built, true).schemeName, "ocean");
}

TEST_F(SettingsModelThemesTests, BuiltInSchemesAnEmptyQueueAndAFailedWrite) {
    // A built-in id never imported: the built-in notice, with and without activation.
    for (const bool activate : {false, true}) {
        // The id decides that this is a built-in scheme, while the notice shows the name the link
        // came with.
        model->receiveThemeLink(package("tovi_dark", "深夜").url());
        model->confirmThemeImport(activate, Target::dark, false);
        EXPECT_EQ(model->themeNotice(), "已切换到内置主题「深夜」") << activate;
    }
    model->dismissThemeNotice();
    EXPECT_FALSE(model->themeNotice());

    // An empty queue: nothing at all.
    const int revision = model->revision();
    model->confirmThemeImport(true, Target::both, true);
    EXPECT_EQ(model->revision(), revision);
    EXPECT_FALSE(model->themeNotice());

    // The generated folder can't be written: the banner's text, no notice, the head gone.
    model->setHasPendingChanges(false);
    const fs::path folder = home.userDir() / "tovi/generated";
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    // A plain file with the folder's name makes every write below it fail, whatever rights the
    // user running the tests has.
    writeFile(folder, "not a folder");
    model->receiveThemeLink(package("ocean", "海洋").url());
    model->receiveThemeLink(package("forest", "森林").url());
    model->confirmThemeImport(true, Target::light, true);
    EXPECT_TRUE(model->lastError());
    EXPECT_FALSE(model->themeNotice());
    EXPECT_FALSE(model->hasPendingChanges());
    // The revision moves even though the write failed. The failed theme is also dropped from the
    // queue, so the next one can be handled and the same error isn't met again at the head.
    EXPECT_EQ(model->revision(), revision + 1);
    EXPECT_EQ(queued(), std::vector<std::string>{"forest"});
}

TEST_F(SettingsModelThemesTests, PreviewForcesTheImportedScheme) {
    // The user's own scheme is set to another one first, so the preview has to override a real
    // choice and not just fill a gap.
    model->set(ConfigValue("tovi_light"), *model->catalog().setting("appearance.color_scheme"));
    const ThemePackage ocean = package("ocean", "海洋", "0xFF102030", std::map<std::string, double>{{"font_point", 25}});
    for (const bool dark : {false, true}) {
        const PanelTheme withLayout = model->theme(ocean, dark, true);
        EXPECT_EQ(withLayout.schemeName, "ocean");
        EXPECT_EQ(withLayout.backColor.argbString(), "0xFF102030");
        EXPECT_EQ(withLayout.fontPoint, 25);
        // Without the layout the font size must be the user's current one, not the theme's 25,
        // while the colours still come from the theme.
        EXPECT_EQ(model->theme(ocean, dark, false).fontPoint, PanelTheme(model->store().previewFrontend(), dark).fontPoint);
    }
}

// Needs neither home nor model, since initialThemeTarget is static and looks only at the package.
TEST(SettingsModelThemes, InitialTarget) {
    const struct {
        std::optional<std::string> back;
        // A dark background suggests the dark slot: grey 0x2E, 46 of 255, counts as dark, and
        // 0x80, 128, already as light. A missing or unreadable colour falls back to light.
        Target target;
    } cases[] = {
        {std::nullopt, Target::light},  {"0xFF101010", Target::dark}, {"0xFFF0F0F0", Target::light},
        {"0xFF2E2E2E", Target::dark},   {"0xFF808080", Target::light}, {"bogus", Target::light},
    };
    for (const auto& c : cases) {
        ThemePackage theme = package("x", "x");
        if (c.back)
            theme.colors["back_color"] = *c.back;
        else
            theme.colors.erase("back_color");
        EXPECT_EQ(SettingsModel::initialThemeTarget(theme), c.target) << c.back.value_or("none");
    }
}

} // namespace
} // namespace tovi
