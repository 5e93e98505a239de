/*
 * Tests the assistant's apps step at two levels. Table tests call the static helpers and a bare
 * scanner directly, so they pin exact positions, sentences and delays without a model. The fixture
 * tests then build a workspace with application bundles and a rules file, let the step scan them,
 * and wait for the model to reach its review phase. From there they follow the ticks in the rows
 * to the summary sentence, the assistant's main button, the stored app options and the deployed
 * YAML. Bundles and rules have to be written before the step is shown, because showing it is what
 * leads to the scan.
 */
#include "TOVI_Settings/App/Onboarding/AppsStep.h"
#include "TOVI_Settings/App/Onboarding/OrbitScanner.h"
#include "TOVI_Settings/App/Shared/SuggestionRow.h"
#include "TOVI_Settings/App/tests/Onboarding/OnboardingTestSupport.h"
#include "TOVI_Settings/Kit/ProminentButton.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>
#include <numbers>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;
using Step = OnboardingView::Step;
using Kind = SettingsModel::AppScanPhase::Kind;

// ---- Tables ----

TEST(OnboardingAppsTables, OrbitPositions) {
    // slot → radius, side, angle in degrees at turn 0 (the outer orbit turns back by 0.7 × 90° at turn 0.25)
    const struct {
        // The inner orbit has six places 60° apart and the outer one eight places 45° apart,
        // starting at 22.5°, which makes 14 places in all. Slots 12 and 13 are both outer and are
        // not in order of angle: 337.5° comes before 292.5°. Slot 14 wraps round to the place of
        // slot 0.
        int slot;
        double radius;
        double side;
        double degrees;
    } cases[] = {
        {0, 110, 44, 0},      {1, 175, 50, 22.5},   {2, 110, 44, 60},     {3, 175, 50, 67.5},  {4, 110, 44, 120},
        {5, 175, 50, 112.5},  {6, 110, 44, 180},    {7, 175, 50, 157.5},  {8, 110, 44, 240},   {9, 175, 50, 202.5},
        {10, 110, 44, 300},   {11, 175, 50, 247.5}, {12, 175, 50, 337.5}, {13, 175, 50, 292.5}, {14, 110, 44, 0},
    };
    for (const auto& c : cases) {
        for (const double turn : {0.0, 0.25}) {
            // A quarter turn moves the inner orbit by +90° and the outer one by -63°. Slot 2 thus
            // goes from 60° to 150°, and slot 1 from 22.5° to -40.5°.
            const double degrees = c.degrees + (c.radius == 110 ? 90 : -63) * (turn / 0.25);
            const double angle = degrees * std::numbers::pi / 180;
            const auto place = OrbitScanner::position(c.slot, turn);
            EXPECT_NEAR(place.offset.x(), c.radius * std::cos(angle), 1e-9) << c.slot << " at " << turn;
            EXPECT_NEAR(place.offset.y(), c.radius * std::sin(angle), 1e-9) << c.slot << " at " << turn;
            EXPECT_EQ(place.side, c.side) << c.slot;
        }
    }
    // One turn every 120 s from 2001-01-01 00:00 UTC.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // The reference instant itself has to give exactly 0, so this one is compared without a
    // tolerance.
    EXPECT_EQ(OrbitScanner::turn(reference), 0);
    EXPECT_DOUBLE_EQ(OrbitScanner::turn(reference.addSecs(30)), 0.25);
    // A thousand whole turns and 90 s more: the whole turns drop out and 90 / 120 leaves 0.75, so
    // the result stays a fraction of one turn however late the date is.
    EXPECT_DOUBLE_EQ(OrbitScanner::turn(reference.addSecs(120 * 1000 + 90)), 0.75);
}

TEST(OnboardingAppsTables, SummariesAndCascade) {
    // A count of zero drops its part of the sentence, and the separators follow: "、" joins the two
    // found parts, "；" appears only when existing apps come after them, and with three zeros a
    // sentence of its own takes over.
    const struct {
        int recommended;
        int optional;
        int existing;
        QString text;
    } cases[] = {
        {3, 2, 4, "找到 3 个推荐（已勾选）、2 个可选（需要时勾选）；已设置过的 4 个应用保持不变。"},
        {0, 3, 0, "找到 3 个可选（需要时勾选）。"},
        {2, 0, 0, "找到 2 个推荐（已勾选）。"},
        {0, 0, 2, "已设置过的 2 个应用保持不变。"},
        {0, 0, 0, "没有需要特别设置的应用。"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppsStep::summary(c.recommended, c.optional, c.existing), c.text);
    // Each row starts 45 after the one before, up to row 12 with 12 × 45 = 540. Row 20 would come
    // to 900 but stays at 540, so a long list does not keep its last rows waiting.
    for (const auto& [index, delay] : {std::pair{0, 0}, {1, 45}, {12, 540}, {20, 540}})
        EXPECT_EQ(AppsStep::rowTransitionDelay(index), delay) << index;
}

TEST(OnboardingAppsTables, ScannerAccessibleProgress) {
    // The percentage is cut, not rounded: 0.999 reads as 99%, so a screen reader does not hear
    // 100% before the scan is complete.
    for (const auto& [fraction, text] : {std::pair{0.0, "正在扫描已安装的应用，已完成 0%"},
                                         {0.999, "正在扫描已安装的应用，已完成 99%"},
                                         {0.5, "正在扫描已安装的应用，已完成 50%"}}) {
        OrbitScanner scanner({}, 0.3, true);
        scanner.setFraction(fraction);
        EXPECT_EQ(scanner.accessibleName(), text);
    }
}

// ---- The step on a real model ----

SuggestionRow* suggestionRow(const QWidget* step, const QString& bundleID) {
    // Rows carry the bundle ID as their object name, which finds them whatever order the review
    // puts them in. The result is null when no row has that ID.
    for (SuggestionRow* row : descendants<SuggestionRow>(step))
        if (row->objectName() == bundleID) return row;
    return nullptr;
}

// Whether a YAML file of the folder holds the text.
bool mentions(const fs::path& folder, const std::string& text) {
    // With the error code, a folder that does not exist gives an empty iteration and so false,
    // instead of an exception. Only files directly in the folder are read, not those in
    // subfolders.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".yaml" && readFile(entry.path()).find(text) != std::string::npos) return true;
    return false;
}

// Applications in "~/Applications" (XML and binary property lists) and rules
// of the workspace's own.
class OnboardingAppsTest : public ::testing::Test {
protected:
    fs::path addApplication(const std::string& name, const std::string& bundleID, PlistFormat format = PlistFormat::xml) {
        const fs::path bundle = workspace.home() / "Applications" / (name + ".app");
        writeBundle(bundle, {{"CFBundleIdentifier", bundleID}}, format);
        return bundle;
    }
    // The "editors" rule leaves out "selected_by_default" and its rows come ticked, while "chat"
    // sets it to false and its row comes unticked. That difference gives the tests both
    // recommended and optional suggestions.
    void writeRules() {
        writeFile(workspace.userDir() / "tovi/app-recommendations.json", R"({"version": 1, "rules": [
            {"id": "editors", "title": "编辑器", "reason": "写代码时用英文。", "options": {"ascii_mode": true},
             "bundle_ids": ["org.example.editor", "org.example.terminal"]},
            {"id": "chat", "title": "聊天", "reason": "聊天时用中文。", "options": {"ascii_mode": false},
             "bundle_ids": ["org.example.chat"], "selected_by_default": false}]})");
    }
    bool waitForReview() {
        return QTest::qWaitFor([&] { return model.appScanPhase().kind == Kind::review; }, 20000);
    }

    AssistantWorkspace workspace;
    // A reference into the workspace, which is why the workspace is declared first: it has to
    // exist before this line and outlive the state below.
    SettingsModel& model = *workspace.model;
    OnboardingState state;
};

TEST_F(OnboardingAppsTest, ScanReviewAndApply) {
    writeRules();
    addApplication("Editor", "org.example.editor");
    addApplication("Chat", "org.example.chat", PlistFormat::binary);
    addApplication("Terminal", "org.example.terminal");
    // The step is set before the view is built, so the assistant opens on the apps page and the
    // scan begins without a click.
    state.setStep(Step::apps);
    OnboardingView view(model, state, true, [] {});
    view.resize(900, 740);
    view.show();
    auto* step = descendant<AppsStep>(view.stepWidget());
    ASSERT_TRUE(step);
    ASSERT_TRUE(waitForReview());
    EXPECT_TRUE(step->showsReview());
    EXPECT_EQ(step->scannedCount(), 3);
    EXPECT_EQ(step->summaryLabel()->text(), "找到 2 个推荐（已勾选）、1 个可选（需要时勾选）。");
    ASSERT_EQ(step->rows().size(), 3);
    EXPECT_EQ(view.primaryButton()->text(), "应用并继续");

    // Unticking the two selected rows turns the button into "继续".
    for (const char* id : {"org.example.editor", "org.example.terminal"}) {
        auto* row = suggestionRow(step, id);
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->checkbox()->accessibleName(), QString("应用到 ") + (QString(id).endsWith("editor") ? "Editor" : "Terminal"));
        row->checkbox()->click();
    }
    // The summary counts the ticks as they are now, not the rules' defaults: with the two editors'
    // rows unticked, all three count as optional.
    EXPECT_EQ(step->summaryLabel()->text(), "找到 3 个可选（需要时勾选）。");
    EXPECT_EQ(view.primaryButton()->text(), "继续");
    suggestionRow(step, "org.example.chat")->checkbox()->click();
    EXPECT_EQ(view.primaryButton()->text(), "应用并继续");

    // Deploying by itself is resumed before the click, because the wait below relies on the
    // applied options leading to a deploy.
    model.resumeAutoDeploy();
    view.primaryButton()->click();
    EXPECT_EQ(state.step(), Step::smart);
    EXPECT_EQ(model.appScanPhase(), SettingsModel::AppScanPhase::applied(1));
    const auto options = model.store().appOptions();
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options.front().bundleID, "org.example.chat");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.deployState().kind == SettingsModel::DeployState::Kind::succeeded; }, 60000))
        << model.deployState().message;
    const auto runs = workspace.toolRuns();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "deploy"), 1);
    // The option is looked for twice: in the file TOVI generates from the answers, then in the
    // build folder, which shows that the deploy really took it up.
    EXPECT_TRUE(mentions(workspace.userDir() / "tovi/generated", "app_options/org.example.chat:\n    ascii_mode: false"));
    EXPECT_TRUE(mentions(workspace.userDir() / "build", "org.example.chat"));
}

TEST_F(OnboardingAppsTest, TheFifteenthIconTakesTheFirstPlace) {
    for (int i = 1; i <= 15; ++i) addApplication("App " + std::to_string(i), "org.example.app" + std::to_string(i));
    std::vector<QString> reported;
    // Connected before the step exists, so that not even the first application reported is missed.
    QObject::connect(&model, &SettingsModel::appScanPhaseChanged, [&] {
        const auto& phase = model.appScanPhase();
        if (phase.kind == Kind::scanning && phase.path) reported.push_back(QString::fromStdString(*phase.path));
    });
    AppsStep step(model, true);
    step.show();
    ASSERT_TRUE(waitForReview());
    ASSERT_EQ(reported.size(), 15u);
    EXPECT_EQ(step.scannedCount(), 15);
    // There are 14 places for 15 applications, so the last one replaces the icon in slot 0. The
    // test compares it with the last path reported, not with "App 15", since the order of a
    // folder's entries is not fixed.
    EXPECT_EQ(step.seen().size(), 14u);
    const auto first = std::find_if(step.seen().begin(), step.seen().end(), [](const auto& icon) { return icon.slot == 0; });
    ASSERT_NE(first, step.seen().end());
    EXPECT_EQ(first->id, reported.back());
    EXPECT_EQ(step.scanner()->icons(), step.seen());

    // The caption counted them all while scanning.
    model.setAppScanPhase(SettingsModel::AppScanPhase::idle());
    EXPECT_EQ(step.caption()->text(), "已查看 15 个应用 · 只读取应用名称与标识，不读取任何内容");
    EXPECT_EQ(step.headline()->text(), "正在查看已安装的应用…");
}

TEST_F(OnboardingAppsTest, EnteringInReviewStartsNoScan) {
    AppRecommendations::InstalledApp app{"org.example.editor", "Editor", std::nullopt, std::nullopt};
    AppRecommendations::Rule rule;
    rule.id = "editors";
    rule.options = {{"vim_mode", true}, {"no_inline", true}};
    model.setAppSuggestions({AppRecommendations::Suggestion(app, rule, false)});
    model.setAppScanPhase(SettingsModel::AppScanPhase::review());
    // Counting starts after the test's own change to review, so any phase counted here would come
    // from the step.
    int phases = 0;
    QObject::connect(&model, &SettingsModel::appScanPhaseChanged, [&] { ++phases; });
    AppsStep step(model, true);
    step.show();
    // Gives a scan started from the event loop the time to show itself before the count is
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(phases, 0);
    EXPECT_TRUE(step.showsReview());
    ASSERT_EQ(step.rows().size(), 1);
    EXPECT_EQ(SuggestionRow::extras(model.appSuggestions().front()), "Vim 模式 · 不内联");
    EXPECT_FALSE(suggestionRow(&step, "org.example.editor")->checkbox()->isChecked());

    // The step follows the model while it is in review: once the suggestions are gone, the
    // sentence for an empty result takes the place of the rows.
    model.setAppSuggestions({});
    EXPECT_TRUE(step.emptyLabel()->isVisible());
    EXPECT_EQ(step.emptyLabel()->text(), "没有需要特别设置的应用。之后可以在「应用」里随时添加。");
}

} // namespace
} // namespace tovi::test
