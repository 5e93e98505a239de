/*
 * Drives the settings app's overview pane, its import sheet, update card and version footer on a
 * temporary workspace, and checks the Chinese texts, visibility and enabled states they end up
 * with. Static helpers such as StatusCard::deployCard are checked first against tables of literal
 * texts; the pane tests then compare the live cards with what those helpers return. The fixture's
 * SettingsModel is the shared state: a test changes the model, the files under its paths or the
 * environment, and waits for the pane to catch up through the event loop. Reports, update state
 * and environment have to be in place before the pane is built. File dialogs, frontend detection
 * and the clock are replaced by lambdas, while deploys and imports run the real tool.
 */
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Overview/ImportSheet.h"
#include "TOVI_Settings/App/Shared/LaunchOptions.h"
#include "TOVI_Settings/App/Overview/OverviewView.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/Overview/StatusCard.h"
#include "TOVI_Settings/App/Overview/Tag.h"
#include "TOVI_Settings/App/Overview/UpdateCard.h"
#include "TOVI_Settings/App/Overview/VersionFooter.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/ClampedLabel.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/WidthSwitch.h"
#include "TOVI_Settings/Kit/tests/Waits.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Maintenance/Diagnostics.h"
#include "TOVICore/Maintenance/SquirrelImporter.h"
#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/tests/LoopbackServer.h"
#include "RimeKit/RimeEngine.h"
#include "tovi/tests/ToviProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <sys/stat.h>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;
using Content = StatusCard::Content;
using Action = SquirrelImporter::Action;

// The texts of the labels under a widget, in layout order, hidden ones left out.
QStringList visibleTexts(const QWidget* widget) {
    QStringList texts;
    // isVisibleTo asks whether the label would show if the given widget were shown, so the result
    // doesn't depend on the window being on screen. A label holding a single space counts as text:
    // the card for no schemas yields its title, "0 个启用" and " ".
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisibleTo(widget) && !label->text().isEmpty()) texts.append(label->text());
    return texts;
}

// Restores the file panels whatever a test set.
struct SeamsReset {
    // The panels are process-wide function objects, and the tests assign lambdas that capture
    // their locals by reference. A destructor also runs when an ASSERT leaves a test early, so no
    // later test calls into locals that are gone.
    ~SeamsReset() { FilePanels::resetToDialogs(); }
};

// A Squirrel-style RIME folder with a hand-written patch, a phrase table, a
// schema of its own and a build folder.
void writeRimeFolder(const fs::path& folder) {
    // These four entries make the four rows and the plan size of 4 expected in
    // TheSheetPlansTheChosenFolder; another file here changes both. There is no sync folder, which
    // is what brings the single warning after the import in
    // ReturnImportsOnlyWhileEnabledAndEscapeCloses.
    writeFile(folder / "default.custom.yaml", "patch:\n  menu/page_size: 7\n");
    writeFile(folder / "custom_phrase.txt", "# Rime table\n托维\ttovi\t1\n");
    writeFile(folder / "luna_pinyin.custom.yaml", "patch:\n  switches/@0/reset: 1\n");
    writeFile(folder / "build/default.yaml", "x: 1\n");
}

// Members are built in the order declared and destroyed in reverse, so the update server is
// already unset when the workspace and its model come up. Panes live in the test bodies and
// therefore go before the model and the AppState they refer to.
class OverviewViewTests : public testing::Test {
protected:
    OverviewViewTests() { workspace.installBundle(); }

    SettingsModel& model() { return workspace.model(); }
    TOVIPaths paths() { return model().paths(); }

    // The pane in a window of the given width, shown.
    std::unique_ptr<OverviewView> showPane(int width = 1000, bool importSheet = false) {
        // The pane refers to the fixture's model and state, so the returned pointer must not
        // outlive the test. Changes a test makes to files or environment before this call are seen
        // by the constructor.
        auto pane = std::make_unique<OverviewView>(model(), state, std::nullopt, importSheet);
        pane->resize(width, 900);
        pane->show();
        // An ASSERT can't be used here: it returns without a value, and this function returns the
        // pane. A window that isn't exposed is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return pane;
    }

    SeamsReset seams;
    // A server set in the caller's environment would bring up the update controls. Tests that need
    // a server nest a ScopedEnv of their own over this one.
    ScopedEnv noUpdateServer{"TOVI_UPDATE_URL", std::nullopt};
    ModelWorkspace workspace;
    AppState state{Pane::overview};
};

// ---- Status cards ----

TEST(StatusCardTests, Contents) {
    using FState = FrontendStatus::State;
    using DeployState = SettingsModel::DeployState;
    // The wording for IBus depends on this variable. The table expects the place in IBus's own
    // preferences; the check after the loop switches to GNOME and expects the input sources
    // instead.
    const ScopedEnv notGnome("XDG_CURRENT_DESKTOP", "XFCE");
    const RimeFrontend fcitx{RimeFrontend::Kind::fcitx5};
    const RimeFrontend ibus{RimeFrontend::Kind::ibus};
    // The engine name may stay empty, as when the framework gave none. The card then falls back to
    // 「RIME」, which the third engineDisabled case covers.
    const auto status = [](FState state, std::optional<RimeFrontend> frontend, std::string engine = {}) {
        return std::optional(FrontendStatus{state, frontend, std::move(engine)});
    };
    // The card's title names the framework in use.
    const auto input = [](QString value, QString detail, bool ok, QString framework = {}) {
        return Content{framework.isEmpty() ? "输入法" : "输入法 · " + framework, value, detail, "keyboard.badge.ellipsis", ok};
    };
    const auto deploy = [](QString value, QString detail, bool ok) { return Content{"部署", value, detail, "shippingbox", ok}; };
    // A default date is enough, as no text in the table mentions when the deploy took place.
    const DeployState succeeded = DeployState::succeeded(Date{});
    // Each pair is the card made and the card expected. The two flags of deployCard read as
    // deployed and pending. With (true, true), a succeeded state still says "正在应用更改…", because
    // newer changes wait, while a failed state keeps its message. In this table a deploy card is
    // ok only when deployed, with nothing pending, and idle or succeeded without a frontend that
    // still has to start. The schema card counts five schemas but names the first three, and is
    // not ok at zero.
    const std::vector<std::pair<Content, Content>> cases{
        {StatusCard::inputMethodCard(std::nullopt), input("正在检测…", " ", false)},
        {StatusCard::inputMethodCard(status(FState::notInstalled, std::nullopt)),
         input("未安装", "安装 fcitx5 与 fcitx5-rime，或 ibus 与 ibus-rime", false)},
        {StatusCard::inputMethodCard(status(FState::notRunning, fcitx)),
         input("未运行", "已安装 Fcitx 5，启动它或重新登录后即可输入", false, "Fcitx 5")},
        {StatusCard::inputMethodCard(status(FState::notRunning, ibus)),
         input("未运行", "已安装 IBus，启动它或重新登录后即可输入", false, "IBus")},
        // Where to add it: the place in the running framework's settings,
        // with the framework's own name for the engine.
        {StatusCard::inputMethodCard(status(FState::engineDisabled, fcitx, "中州韵")),
         input("未启用", "Fcitx 5 配置 › 输入法 中添加「中州韵」", false, "Fcitx 5")},
        {StatusCard::inputMethodCard(status(FState::engineDisabled, ibus, "Rime")),
         input("未启用", "IBus 首选项 › 输入法 中添加「Rime」", false, "IBus")},
        {StatusCard::inputMethodCard(status(FState::engineDisabled, fcitx)),
         input("未启用", "Fcitx 5 配置 › 输入法 中添加「RIME」", false, "Fcitx 5")},
        {StatusCard::inputMethodCard(status(FState::engineEnabled, fcitx, "中州韵")),
         input("已启用", "按 Ctrl+空格 切换到「中州韵」即可输入", true, "Fcitx 5")},
        {StatusCard::inputMethodCard(status(FState::engineEnabled, ibus, "中州韻")),
         input("已启用", "按 Super+空格 切换到「中州韻」即可输入", true, "IBus")},
        {StatusCard::deployCard(false, true, DeployState::idle()), deploy("等待首次部署", "正在应用更改…", false)},
        {StatusCard::deployCard(true, false, DeployState::idle()), deploy("已部署", "配置与输入法一致", true)},
        {StatusCard::deployCard(true, true, succeeded), deploy("已部署", "正在应用更改…", false)},
        // Never deployed and nothing pending: nothing is "consistent" yet.
        {StatusCard::deployCard(false, false, DeployState::idle()), deploy("等待首次部署", "更改任何设置后自动部署", false)},
        {StatusCard::deployCard(true, false, DeployState::deploying()), deploy("已部署", "正在应用更改…", false)},
        {StatusCard::deployCard(true, false, succeeded), deploy("已部署", "配置与输入法一致", true)},
        // Deployed while the frontend wasn't running: it loads the change when it starts.
        {StatusCard::deployCard(true, false, DeployState::succeeded(Date{}, "IBus")),
         deploy("已部署", "IBus 下次启动时生效", false)},
        // A failure stays on the card though its changes are still pending.
        {StatusCard::deployCard(true, true, DeployState::failed("已部署，但 Fcitx 5 没有载入新配置：超时")),
         deploy("已部署", "应用失败：已部署，但 Fcitx 5 没有载入新配置：超时", false)},
        {StatusCard::deployCard(true, false, DeployState::failed("")), deploy("已部署", "应用失败", false)},
        {StatusCard::schemaCard({"a", "b", "c", "d", "e"}),
         {"输入方案", "5 个启用", "a · b · c", "character.book.closed", true}},
        {StatusCard::schemaCard({"luna_pinyin"}), {"输入方案", "1 个启用", "luna_pinyin", "character.book.closed", true}},
        {StatusCard::schemaCard({}), {"输入方案", "0 个启用", " ", "character.book.closed", false}},
    };
    // Compared field by field with the index printed, so a failure names both the field and the
    // row of the table.
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [actual, expected] = cases[i];
        EXPECT_EQ(actual.title, expected.title) << i;
        EXPECT_EQ(actual.value, expected.value) << i;
        EXPECT_EQ(actual.detail, expected.detail) << i;
        EXPECT_EQ(actual.symbol, expected.symbol) << i;
        EXPECT_EQ(actual.ok, expected.ok) << i;
    }

    // On GNOME, IBus's engines are GNOME's input sources.
    const ScopedEnv gnome("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    // XDG_CURRENT_DESKTOP is a colon-separated list, so GNOME has to be recognised as one entry of
    // "ubuntu:GNOME", not by comparing the whole value.
    EXPECT_EQ(StatusCard::inputMethodCard(status(FState::engineDisabled, ibus, "汉语 (Rime)")).detail,
              "设置 › 键盘 › 输入源 中添加「汉语 (Rime)」");
}

TEST_F(OverviewViewTests, AFreshWorkspace) {
    // Pins the detected state; otherwise the first card would depend on the frameworks running on
    // the machine that runs the test.
    detectFrontendAs(model(), FrontendStatus::State::notRunning);
    auto pane = showPane();
    // The cards stand in a fixed order: input method, deploy, schemas. The reference is taken once
    // and read again after later refreshes, so it relies on the pane updating its cards in place.
    const auto& cards = pane->statusCards();
    EXPECT_EQ(cards[0]->content(), StatusCard::inputMethodCard(model().frontendStatus()));
    // The line before compares the card with the model and would pass for whatever state the model
    // holds; the literal pins the state meant here.
    EXPECT_EQ(cards[0]->content().value, "未运行");
    EXPECT_EQ(cards[1]->content(), StatusCard::deployCard(false, false, SettingsModel::DeployState::idle()));
    EXPECT_EQ(cards[2]->content(), StatusCard::schemaCard({}));
    EXPECT_EQ(visibleTexts(cards[2]), QStringList({"输入方案", "0 个启用", " "}));
    // The three cards keep one height although their details differ in length. The schema card's
    // detail is a single space here, so its second line is blank.
    EXPECT_EQ(cards[0]->height(), cards[2]->height());
    EXPECT_EQ(cards[1]->height(), cards[2]->height());
    // The librime running, the one this build was made against.
    std::string built = readFile(sharedSupport() / "tovi/LIBRIME_VERSION");
    while (!built.empty() && built.back() == '\n') built.pop_back();
    // The recorded version has lost its trailing newlines by now. A librime loaded at run time
    // that differs from the recorded version fails here.
    EXPECT_EQ(pane->engineTag()->text(), "librime " + QString::fromStdString(built));
    EXPECT_EQ(pane->schemaTag()->text(), "尚未部署");
    EXPECT_EQ(pane->importTitle()->text(), "导入 RIME 配置");
    EXPECT_EQ(pane->importButton()->text(), "导入…");
    EXPECT_TRUE(pane->importWarnings().isEmpty());
    EXPECT_FALSE(pane->updateCard()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->footer()->objectName(), "version");

    // A write moves the revision: the schemas and the pending change show at once.
    model().setEnabledSchemas({"luna_pinyin", "double_pinyin_flypy", "pinyin_simp", "luna_pinyin_simp", "stroke"});
    // Only the tag is waited for. The cards are read straight after it, which relies on one
    // refresh setting the tag and the cards together.
    WAIT_EQ(pane->schemaTag()->text(), "主方案 luna_pinyin");
    EXPECT_EQ(cards[2]->content().value, "5 个启用");
    EXPECT_EQ(cards[2]->content().detail, "luna_pinyin · double_pinyin_flypy · pinyin_simp");
    // Not deployed, a change pending and the state still idle: the write alone has not started a
    // deploy.
    EXPECT_EQ(cards[1]->content(), StatusCard::deployCard(false, true, SettingsModel::DeployState::idle()));
}

// Deployed by someone else (the frontend, the command-line tool) while the
// pane is shown: the hero tag and the cards say the same, read afresh; the
// tag says "尚未部署" only while nothing was deployed.
TEST_F(OverviewViewTests, TheHeroTagAndTheCardsSayTheSameOfTheDeploy) {
    detectFrontendAs(model(), FrontendStatus::State::notRunning);
    auto pane = showPane();
    const auto& cards = pane->statusCards();
    // Both texts are read from the same folder state. A tag and a card that disagreed here would
    // tell the user two different things about one deploy.
    EXPECT_EQ(pane->schemaTag()->text(), "尚未部署");
    EXPECT_EQ(cards[1]->content().value, "等待首次部署");

    // Deployed, but with no schema enabled: deployed all the same.
    writeFile(workspace.userDir() / "build/default.yaml", "schema_list: []\n");
    // The file was written behind the model's back. The detected state differs at each step of
    // this test, which gives the open pane a change to react to and a reason to read the folder
    // again.
    detectFrontendAs(model(), FrontendStatus::State::engineDisabled);
    WAIT_EQ(cards[1]->content().value, "已部署");
    // An empty schema_list in the built file still counts as deployed, so the tag moves from
    // "尚未部署" to "没有启用的方案" instead of keeping the old text.
    EXPECT_EQ(pane->schemaTag()->text(), "没有启用的方案");
    EXPECT_EQ(cards[2]->content().value, "0 个启用");

    // Runs the command-line tool directly instead of deploying through the model, so the pane has
    // to learn of the deploy from the folder.
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(workspace.userDir())).status, 0);
    detectFrontendAs(model(), FrontendStatus::State::engineEnabled);
    const std::vector<std::string> schemas = model().store().pendingSchemas();
    // Guards the call to front() below, which is undefined on an empty list.
    ASSERT_FALSE(schemas.empty());
    WAIT_EQ(pane->schemaTag()->text(), "主方案 " + QString::fromStdString(schemas.front()));
    EXPECT_EQ(cards[1]->content().value, "已部署");
    EXPECT_EQ(cards[2]->content(), StatusCard::schemaCard(schemas));
}

// A frontend's folder its frontend hasn't built yet, whose own files list the
// schemas: the cards count the list the takeover keeps (the one the next build
// takes) while the takeover runs and after it failed, when nothing was
// recorded in the folder.
TEST_F(OverviewViewTests, AFrontendsFolderNotYetBuiltCountsTheSchemasItLists) {
    // The tool's sync, which the takeover runs first, holds until released, then fails.
    const fs::path release = workspace.home() / "release";
    // The script lies where the workspace's home would hold a user installation, which is how the
    // model comes to run it as its tool.
    const fs::path tool = TOVIInstallations::userURL(workspace.home()) / "Contents/Helpers/tovi";
    // Polling for a file lets the test, not a timer, decide how long the takeover lasts. The
    // script is made executable below, since without that it could not be started and the takeover
    // would fail at once.
    writeFile(tool, "#!/bin/sh\nwhile [ ! -e '" + release.string() +
                        "' ]; do sleep 0.02; done\necho 'sync failed: no engine'\nexit 1\n");
    ::chmod(tool.c_str(), 0755);
    // The two cases list their schemas in different places: the first as a patch in
    // default.custom.yaml, the second in default.yaml next to a patch that leaves the list alone.
    // The second also has two schemas, so the order is checked: the first one listed is the main
    // schema.
    const struct {
        const char* folder;
        std::map<std::string, std::string> files;
        std::vector<std::string> schemas;
    } cases[] = {
        {".local/share/fcitx5/rime",
         {{"default.custom.yaml", "patch:\n  schema_list:\n    - schema: luna_pinyin\n"}},
         {"luna_pinyin"}},
        {".config/ibus/rime",
         {{"default.yaml", "schema_list:\n  - schema: double_pinyin_flypy\n  - schema: luna_pinyin\n"},
          {"default.custom.yaml", "patch:\n  menu/page_size: 7\n"}},
         {"double_pinyin_flypy", "luna_pinyin"}},
    };
    for (const auto& c : cases) {
        const fs::path folder = workspace.home() / c.folder;
        for (const auto& [name, text] : c.files) writeFile(folder / name, text);
        fs::create_directories(folder / "luna_pinyin.userdb");
        // The first case leaves the release file behind. It must be gone before the next model
        // starts, or the script would fail straight away and the checks made during the takeover
        // would come too late.
        fs::remove(release);
        // Set before the model is constructed, which takes its user folder from the environment.
        // The scope ends with the loop's body, so each case gets its own folder.
        const ScopedEnv userDir("TOVI_USER_DIR", folder.string());
        // A separate model, not the fixture's, because the folder is settled when a model starts.
        // No further call is needed to set the takeover off.
        SettingsModel model;
        model.pauseAutoDeploy();
        // Builds a new pane at each call and reads it without waiting, so what is checked is what
        // a pane says from the start, not what it corrects itself to later.
        const auto expectCounted = [&](const char* when) {
            OverviewView pane(model, state);
            pane.resize(1000, 900);
            pane.show();
            const auto& cards = pane.statusCards();
            EXPECT_EQ(cards[2]->content(), StatusCard::schemaCard(c.schemas)) << c.folder << when;
            EXPECT_EQ(cards[2]->content().value, QString::number(c.schemas.size()) + " 个启用") << c.folder << when;
            EXPECT_EQ(pane.schemaTag()->text(), "主方案 " + QString::fromStdString(c.schemas.front())) << c.folder << when;
            EXPECT_EQ(cards[1]->content().value, "等待首次部署") << c.folder << when;
        };
        expectCounted(" while the takeover runs");
        // No error and no tovi folder yet prove that the counts above were taken while the tool
        // was still held, before anything was recorded.
        EXPECT_FALSE(model.lastError()) << c.folder;
        EXPECT_FALSE(fs::exists(folder / "tovi")) << c.folder;

        // Creating the file ends the script's loop; it then exits with 1 and the takeover fails.
        // The failure arrives through the event loop, hence the wait.
        writeFile(release, "");
        ASSERT_TRUE(waitUntil([&] { return model.lastError().has_value(); }, 30s)) << c.folder;
        // The failed sync surfaces as a failed backup of this folder. lastError is known to hold a
        // value here because the ASSERT above returned otherwise.
        EXPECT_TRUE(model.lastError()->starts_with("没能备份 " + folder.string())) << *model.lastError();
        EXPECT_FALSE(fs::exists(folder / "tovi")) << c.folder;
        expectCounted(" after the takeover failed");
        // The store's own list, which the starting states of new schemas go by, is still the built one: none.
        EXPECT_TRUE(model.store().pendingSchemas().empty()) << c.folder;

        // Pictures are taken for the case with a single schema only; the second would add nothing
        // but a longer list.
        if (c.schemas.size() > 1) continue;
        for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
            ForcedAppearance forced(appearance);
            OverviewView pane(model, state);
            pane.resize(900, 700);
            pane.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
            saveScreenshot(pane.grab().toImage(), std::string("overview-unbuilt-frontend-folder-") +
                                                      (appearance == Theme::Appearance::light ? "light" : "dark"));
        }
    }
}

// The card says what the detection found, asked again once the pane is on
// screen and never on the way to it.
TEST_F(OverviewViewTests, TheInputMethodCardFollowsTheDetectedFrontend) {
    using State = FrontendStatus::State;
    // Clears what the model knows, so the card has to start at "正在检测…" instead of showing a state
    // left from the fixture.
    detectFrontendAs(model(), std::nullopt);  // not known yet
    std::atomic<int> detections = 0;
    model().detectFrontend = [&] {
        // The counter is atomic so that it may be raised from whatever thread the model runs the
        // detection on while this thread reads it.
        ++detections;
        return FrontendStatus{State::engineDisabled, RimeFrontend{RimeFrontend::Kind::fcitx5}, "中州韵"};
    };
    OverviewView pane(model(), state);
    EXPECT_EQ(pane.statusCards()[0]->content().value, "正在检测…");
    // Building the pane must not detect; a slow framework would otherwise hold up the window. The
    // count is read before show(), which is what sets the detection off.
    EXPECT_EQ(detections, 0);
    pane.resize(1000, 900);
    pane.show();
    WAIT_EQ(pane.statusCards()[0]->content().value, "未启用");
    EXPECT_EQ(pane.statusCards()[0]->content().detail, "Fcitx 5 配置 › 输入法 中添加「中州韵」");

    // Enabled meanwhile: the next detection turns the card.
    model().detectFrontend = [] {
        // Unlike the function it replaces, this one captures nothing, so the model, which outlives
        // the test's locals, is not left with a reference to the counter.
        return FrontendStatus{State::engineEnabled, RimeFrontend{RimeFrontend::Kind::fcitx5}, "中州韵"};
    };
    model().refreshFrontendStatus();
    WAIT_EQ(pane.statusCards()[0]->content().value, "已启用");
    EXPECT_TRUE(pane.statusCards()[0]->content().ok);
    // A pane made later shows what is known at once.
    OverviewView later(model(), state);
    // Read without waiting and without showing the pane: the known state is taken in the
    // constructor.
    EXPECT_EQ(later.statusCards()[0]->content().value, "已启用");
}

TEST_F(OverviewViewTests, TheEngineTagTakesTheRunningLibrarysWordOnceItHasBeenDrawn) {
    OverviewView pane(model(), state);
    pane.resize(1000, 900);
    // A marker text put in before the pane is shown proves that the tag is written again
    // afterwards. Without it the check below could pass on the text set by the constructor.
    pane.engineTag()->setText(QStringLiteral("librime ?"));
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    WAIT_EQ(pane.engineTag()->text(), "librime " + QString::fromStdString(RimeEngine::shared().version()));
}

// ---- Import card and sheet ----

TEST_F(OverviewViewTests, ImportCardShowsTheLastReportAndFollowsDeploys) {
    SquirrelImporter::Report report;
    report.source = (workspace.home() / "Library/Rime").string();
    report.importedAt = std::chrono::system_clock::now();
    report.warnings = {SquirrelImporter::noSyncFolderWarning, "lua 扩展 rime.lua 需要 librime-lua，已跳过。"};
    // Saved before the pane is built, which then finds the report under the same paths and offers
    // to import again.
    report.save(paths());

    auto pane = showPane();
    EXPECT_EQ(pane->importTitle()->text(), "重新导入 RIME 配置");
    EXPECT_EQ(pane->importButton()->text(), "重新导入…");
    // The importer's constant for a folder without sync shows as the first sentence, and the Lua
    // warning appears as it was stored. The order of the report is kept.
    EXPECT_EQ(pane->importWarnings(),
              QStringList({"导入源没有 sync 目录，学习到的词频不会迁移。", "lua 扩展 rime.lua 需要 librime-lua，已跳过。"}));

    // Only the state is set; no deploy runs. The button is locked during one because an import
    // deploys too, and it has to come back once the state is succeeded.
    model().setDeployState(SettingsModel::DeployState::deploying());
    WAIT_TRUE(!pane->importButton()->isEnabled());
    model().setDeployState(SettingsModel::DeployState::succeeded(std::chrono::system_clock::now()));
    WAIT_TRUE(pane->importButton()->isEnabled());
}

// The card offers the first RIME folder of this machine that holds a setup,
// named by its frontend, and the sheet starts there.
TEST_F(OverviewViewTests, TheImportCardNamesTheFrontendWhoseFolderItOffers) {
    const fs::path ibus = workspace.home() / ".config/ibus/rime";
    writeRimeFolder(ibus);
    // Both folders hold a complete setup, so the choice rests on their order alone. Were this the
    // only one, the description would name no IBus.
    writeRimeFolder(TOVIPaths::squirrelUserDir());  // comes after the frontends' folders
    auto pane = showPane();
    EXPECT_EQ(pane->importDescription()->text(),
              "从 IBus 的 RIME 目录导入方案、词库、全拼 / 双拼自定义短语与词频（只读，短语自动合并）。");
    pane->presentImport();
    ASSERT_TRUE(pane->importSheet());
    // The card's text and the sheet's source have to come from the same choice, or the user would
    // import another folder than the one named.
    EXPECT_EQ(pane->importSheet()->source(), ibus);
    pane->importSheet()->reject();
}

TEST_F(OverviewViewTests, TheImportSheetFlagOpensTheSheetAfterTheDelay) {
    writeRimeFolder(TOVIPaths::squirrelUserDir());
    // The flag is parsed from a whole argument list, with other options around it, just as the
    // application receives it.
    const bool importSheet =
        LaunchOptions::hasFlag({"TOVI Settings", "--import-sheet", "--pane", "overview"}, "--import-sheet");

    // A pane left before the delay opens nothing.
    showPane(1000, importSheet).reset();
    // Longer than the delay, so a timer that survived its pane would have fired by now.
    QTest::qWait(600);
    // The sheet is a window of its own, so one opened by mistake would be among the top-level
    // widgets even though its pane is gone.
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<ImportSheet*>(window), nullptr);

    QElapsedTimer clock;
    // Started before the pane is built, so the time measured includes building and showing it. It
    // can therefore exceed the sheet's delay but not fall short of it, and 380 ms works as a lower
    // bound.
    clock.start();
    auto pane = showPane(1000, importSheet);
    WAIT_TRUE(pane->importSheet() && pane->importSheet()->isVisible());
    EXPECT_GE(clock.elapsed(), 380);
    ImportSheet* sheet = pane->importSheet();
    EXPECT_EQ(sheet->source(), TOVIPaths::squirrelUserDir());
    EXPECT_EQ(sheet->sourceLabel()->text(), QString::fromStdString(TOVIPaths::squirrelUserDir().string()));
    // Window modality blocks the pane's own window while the sheet is open, not the other windows
    // of the application.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->width(), 620);
    EXPECT_FALSE(sheet->plan().empty());
    EXPECT_TRUE(sheet->importButton()->isEnabled());
}

TEST(ImportSheetTests, RowTexts) {
    // A copied phrase table says that it is merged, while a dictionary shows just its name. Files
    // of hand-written patches point to the layer they go to: the frontend's as tovi, a schema's
    // under its id. The skip reason here is already Chinese and comes through unchanged, as
    // skipReason returns a text it doesn't know.
    const std::vector<std::pair<Action, QString>> cases{
        {Action::copy("custom_phrase_double.txt"), "custom_phrase_double.txt · 合并短语"},
        {Action::copy("luna_pinyin.dict.yaml"), "luna_pinyin.dict.yaml"},
        {Action::importCustom("squirrel.custom.yaml", ConfigTarget::frontend()), "squirrel.custom.yaml → 手写补丁层（tovi）"},
        {Action::importCustom("luna_pinyin.custom.yaml", ConfigTarget::schema("luna_pinyin")),
         "luna_pinyin.custom.yaml → 手写补丁层（luna_pinyin）"},
        {Action::importCustom("default.custom.yaml", ConfigTarget::defaultConfig()),
         "default.custom.yaml → 手写补丁层（default）"},
        {Action::importSnapshots("sync"), "sync/ 词频快照 → 部署后合并"},
        {Action::skip("build", "部署产物，导入后重新生成"), "build — 跳过：部署产物，导入后重新生成"},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(ImportSheet::rowText(action), text);
}

// Every reason the importer gives for leaving an entry alone reads in Chinese.
TEST(ImportSheetTests, SkipReasonsAreChinese) {
    // The folder is filled so that the importer meets its different grounds for skipping: build
    // and housekeeping folders, files of other frontends, a folder where a file is expected, a
    // name that isn't valid UTF-8, links and a pipe.
    const TempDir source;
    for (const char* folder : {"build", "trash", ".git", "tovi", ".cache", "luna_pinyin.userdb", "sync", "x.custom.yaml"})
        fs::create_directories(source / folder);
    for (const char* file : {"user.yaml", "squirrel.yaml", "weasel.yaml", "weasel.custom.yaml", ".DS_Store",
                             "README.md", "Makefile", "\xff.yaml"})
        writeFile(source / file, "");
    // The sync folder named here is not the one that exists in the source, so the existing one
    // can't simply be taken as the place of the snapshots.
    writeFile(source / "installation.yaml", "sync_dir: elsewhere\n");
    fs::create_directory_symlink(source / "build", source / "linked");
    fs::create_symlink(source / "missing", source / "dangling.yaml");
    // A pipe is neither a regular file nor a folder. Opening one to read would block until
    // somebody writes, so the importer has to judge it by type and leave it closed.
    ASSERT_EQ(mkfifo((source / "pipe.yaml").c_str(), 0600), 0);

    const auto plan = SquirrelImporter(TOVIPaths(source / "unused"), source.path()).plan();
    std::set<std::string> reasons;
    for (const Action& action : plan.actions)
        if (action.kind == Action::Kind::skip) reasons.insert(action.reason);
    // The folder holds twenty entries, but the set keeps each reason once. The exact count makes
    // the test fail when the importer gains a reason met by this folder, or when an entry no
    // longer triggers its own.
    EXPECT_EQ(reasons.size(), 18u);
    for (const std::string& reason : reasons) {
        const QString shown = ImportSheet::skipReason(reason);
        // skipReason returns an unknown text as it is, which the last check shows. A reason that
        // comes back unchanged is therefore one without a translation.
        EXPECT_NE(shown.toStdString(), reason);
        EXPECT_TRUE(shown.contains(QRegularExpression("\\p{Han}"))) << shown.toStdString();
    }
    EXPECT_EQ(ImportSheet::skipReason("something new"), "something new");
}

TEST_F(OverviewViewTests, TheSheetPlansTheChosenFolder) {
    int chooserCalls = 0;
    std::optional<QString> chosen;
    // The lambda holds chosen by reference, so the test decides before each click what the panel
    // answers: a path, or nothing for a cancelled panel.
    FilePanels::chooseFolder = [&](QWidget*, const QString& start, const QString& prompt, const QString& message) {
        ++chooserCalls;
        EXPECT_EQ(prompt, "选择");
        EXPECT_EQ(message, "选择一个 RIME 用户目录（例如 Fcitx 5 或 IBus 的 RIME 目录，或它们的备份）");
        EXPECT_FALSE(start.isEmpty());
        return chosen;
    };
    auto pane = showPane();
    pane->presentImport();
    ImportSheet* sheet = pane->importSheet();
    ASSERT_TRUE(sheet);
    WAIT_TRUE(sheet->isVisible());
    // No RIME folder on this machine: none chosen, the empty plan, nothing to import.
    EXPECT_EQ(sheet->sourceLabel()->text(), "尚未选择文件夹");
    EXPECT_TRUE(pane->importDescription()->text().startsWith("选择一个 RIME 用户目录"));
    // The rows are waited for, since the plan may reach them after the sheet is on screen. Before
    // a folder is chosen the placeholder is the single row.
    WAIT_EQ(visibleTexts(sheet->planRows()), QStringList({"选择文件夹后，这里列出要导入的内容"}));
    EXPECT_FALSE(sheet->importButton()->isEnabled());

    const fs::path folder = workspace.home() / "备份 rime";
    writeRimeFolder(folder);
    chosen = QString::fromStdString(folder.string());
    sheet->chooseButton()->click();
    // The source changes within the click itself, while the rows may follow later. They come in
    // the order of the names, not in the order in which writeRimeFolder wrote them.
    EXPECT_EQ(sheet->source(), folder);
    WAIT_EQ(visibleTexts(sheet->planRows()),
                 QStringList({"build — 跳过：部署产物，托维会重新生成", "custom_phrase.txt · 合并短语",
                           "default.custom.yaml → 手写补丁层（default）",
                           "luna_pinyin.custom.yaml → 手写补丁层（luna_pinyin）"}));
    EXPECT_TRUE(sheet->importButton()->isEnabled());

    chosen.reset();  // cancelled: source and plan stay
    sheet->chooseButton()->click();
    EXPECT_EQ(chooserCalls, 2);
    EXPECT_EQ(sheet->source(), folder);
    // A cancelled panel must not clear the plan: the four rows of the folder chosen before are
    // still there.
    EXPECT_EQ(sheet->plan().size(), 4u);

    // A chosen folder without RIME data says so.
    fs::create_directories(workspace.home() / "空目录");
    chosen = QString::fromStdString((workspace.home() / "空目录").string());
    sheet->chooseButton()->click();
    WAIT_EQ(visibleTexts(sheet->planRows()), QStringList({"该目录里没有可导入的 RIME 配置"}));
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    // Goes back to the folder with data. With the empty one the button would stay disabled
    // whatever the deploy state, and the checks below would prove nothing.
    chosen = QString::fromStdString(folder.string());
    sheet->chooseButton()->click();

    model().setDeployState(SettingsModel::DeployState::deploying());
    // Checked without a wait: the sheet's button has to follow the deploy state at once, so that
    // no import can be started on top of a running deploy.
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    model().setDeployState(SettingsModel::DeployState::idle());
    EXPECT_TRUE(sheet->importButton()->isEnabled());
}

TEST_F(OverviewViewTests, ReturnImportsOnlyWhileEnabledAndEscapeCloses) {
    auto pane = showPane();
    const auto openSheet = [&] {
        pane->presentImport();
        ImportSheet* sheet = pane->importSheet();
        // A window's shortcuts work only while it is active, so the sheet is activated before keys
        // are sent to it.
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        // The sheet is deleted some time after it closes. A QPointer turns null at that moment,
        // which is what the waits for !sheet look for; a plain pointer would dangle.
        return QPointer<ImportSheet>(sheet);
    };
    QPointer<ImportSheet> sheet = openSheet();
    QTest::keyClick(sheet, Qt::Key_Return);  // empty plan: nothing happens
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    WAIT_TRUE(!sheet);  // closed and gone
    // Return on the empty plan must have started nothing, neither at once nor by the time the
    // sheet had closed.
    EXPECT_NE(model().deployState().kind, SettingsModel::DeployState::Kind::deploying);

    // The real tool imports a folder whose name holds spaces and Chinese.
    const fs::path folder = workspace.home() / "我的 RIME 配置";
    writeRimeFolder(folder);
    FilePanels::chooseFolder = [&](auto...) { return std::optional(QString::fromStdString(folder.string())); };
    sheet = openSheet();
    sheet->chooseButton()->click();
    QTest::keyClick(sheet, Qt::Key_Return);
    // Read straight after the key: the state turns to deploying within the key's handling, before
    // the tool has done anything.
    EXPECT_EQ(model().deployState().kind, SettingsModel::DeployState::Kind::deploying);
    WAIT_TRUE(!sheet);
    // The real tool imports and deploys here, hence the longer wait. It ends on failure as well,
    // so the next line checks for success and prints the message.
    WAIT_LONG(model().deployState().kind != SettingsModel::DeployState::Kind::deploying);
    EXPECT_EQ(model().deployState().kind, SettingsModel::DeployState::Kind::succeeded) << model().deployState().message;
    // The whole path has to appear after --from in one piece, spaces and Chinese included. A path
    // cut at its first space would not be found.
    EXPECT_EQ(workspace.toolRuns().back().find("import-squirrel --from " + folder.string()) != std::string::npos, true)
        << workspace.toolRuns().back();
    WAIT_EQ(pane->importTitle()->text(), "重新导入 RIME 配置");
    EXPECT_EQ(pane->importButton()->text(), "重新导入…");
    EXPECT_EQ(pane->importWarnings(), QStringList({"导入源没有 sync 目录，学习到的词频不会迁移。"}));
    // Proves that the patch reached the workspace on disk, beyond what the pane and the deploy
    // state report.
    EXPECT_TRUE(fs::exists(workspace.userDir() / "tovi/imported/default.custom.yaml"));
}

// ---- Quick links and layout ----

TEST_F(OverviewViewTests, ATileSelectsItsPane) {
    QMainWindow window;
    // The whole root view is needed because a tile only changes the selection in the AppState; the
    // root view answers by putting the other pane in place.
    auto* root = new RootView(model(), state);
    window.setCentralWidget(root);
    window.resize(1080, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pane = dynamic_cast<OverviewView*>(root->pane());
    ASSERT_TRUE(pane);
    QStringList names;
    // Direct children only, so that buttons nested inside a tile would not be counted. The object
    // name ties a tile to its pane and is used below to find and to compare.
    for (QPushButton* tile : pane->quickLinkGrid()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        names.append(tile->objectName() + " " + tile->accessibleName());
    EXPECT_EQ(names, QStringList({"appearance 外观", "schemas 输入方案", "spelling 模糊音与拼写", "dictionaries 词库",
                                  "phrases 自定义短语", "ai AI 助手"}));

    auto* tile = pane->quickLinkGrid()->findChild<QPushButton*>("dictionaries");
    QTest::mouseClick(tile, Qt::LeftButton);
    WAIT_EQ(state.selection(), Pane::dictionaries);
    // The pane is asked for again, as the selection has changed it; the pointer taken above must
    // not be used after the click.
    EXPECT_EQ(root->pane()->objectName(), "dictionaries");
}

TEST_F(OverviewViewTests, ANarrowPaneStacksTheHeroAndHasFewerColumns) {
    auto pane = showPane(1000);
    const auto columns = [&] {
        // Tiles of one column share their left edge, so the number of distinct x positions is the
        // number of columns, however many rows there are.
        std::set<int> lefts;
        for (QPushButton* tile : pane->quickLinkGrid()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            lefts.insert(tile->x());
        return lefts.size();
    };
    EXPECT_FALSE(pane->hero()->isStacked());
    // The detail column of the window at its default 1080 × 720: the
    // preview's shadow doesn't count, so the hero stays side by side.
    pane->resize(859, 900);
    QApplication::processEvents();
    EXPECT_FALSE(pane->hero()->isStacked());
    pane->resize(1000, 900);
    // The column gets min(760, W − 72): three columns of 200 fit.
    EXPECT_EQ(columns(), 3u);

    // A width of 560 leaves 560 − 72 = 488: two columns of 200 fit, a third would need 600. At 400
    // the column has 328 and room for one. At 1000 the cap applies, as 928 exceeds 760, and a
    // fourth column would need 800.
    pane->resize(560, 900);
    WAIT_TRUE(pane->hero()->isStacked());
    WAIT_EQ(columns(), 2u);  // 488 wide
    pane->resize(400, 900);
    WAIT_EQ(columns(), 1u);  // 328 wide
}

// ---- Update card and version footer ----

AppRelease release(std::optional<std::string> date, std::optional<int64_t> size) {
    AppRelease release;
    release.product = "tovi";
    release.version = "9.1.0";
    release.build = 3;
    release.date = std::move(date);
    // Without a size the release has no installer entry at all. The case of an entry that exists
    // but has no size is made by hand in the Detail test.
    if (size) release.files["pkg"] = {"TOVI-9.1.0.pkg", size, std::nullopt};
    return release;
}

TEST(UpdateCardTests, Detail) {
    const AppVersion current("1.0.0", 7);
    const QString note = "下载后校验 SHA-256 与开发者签名，再交给系统安装器";
    // A missing date drops its part, whereas an empty one still prints the label with nothing
    // after it. Sizes are in decimal megabytes with one digit: 12,345,678 bytes give 12.3 MB and
    // 999 bytes give 0.0 MB.
    const std::vector<std::pair<AppRelease, QString>> cases{
        {release(std::nullopt, std::nullopt), "当前 1.0.0 (7) · " + note},
        {release("", std::nullopt), "当前 1.0.0 (7) · 发布于  · " + note},
        {release(std::nullopt, 12'345'678), "当前 1.0.0 (7) · 12.3 MB · " + note},
        {release("2025-03-01", 999), "当前 1.0.0 (7) · 发布于 2025-03-01 · 0.0 MB · " + note},
    };
    for (const auto& [release, text] : cases) EXPECT_EQ(UpdateCard::detail(current, release), text);

    AppRelease unsized = release(std::nullopt, std::nullopt);
    // An installer entry without a size must read the same as no entry, instead of showing a size
    // of zero.
    unsized.files["pkg"] = {"TOVI-9.1.0.pkg", std::nullopt, std::nullopt};
    EXPECT_EQ(UpdateCard::detail(current, unsized), "当前 1.0.0 (7) · " + note);
}

TEST(UpdateCardTests, NoticePlace) {
    using Place = UpdateCard::NoticePlace;
    // The first flag says that the card is offered, the second that an installation is under way.
    // The notice gives way only when both hold, because the card shows the progress bar then.
    // Without a card it goes to the footer whatever the second flag says.
    EXPECT_EQ(UpdateCard::noticePlace(true, false), Place::card);
    EXPECT_EQ(UpdateCard::noticePlace(true, true), Place::hidden);
    EXPECT_EQ(UpdateCard::noticePlace(false, false), Place::footer);
    EXPECT_EQ(UpdateCard::noticePlace(false, true), Place::footer);
}

TEST(VersionFooterTests, VersionLineAndHelp) {
    // The build number is shown in parentheses when there is one; the second argument, false, adds
    // the mark of a development build.
    EXPECT_EQ(VersionFooter::versionLine(AppVersion("1.2.0", 45), true), "托维输入法 1.2.0 (45)");
    EXPECT_EQ(VersionFooter::versionLine(AppVersion("1.2.0"), false), "托维输入法 1.2.0 · 开发版");
    {
        ScopedEnv server("TOVI_UPDATE_URL", "https://updates.example/root");
        // Just the host of the address is named, without scheme or path. Unset, the help is empty,
        // since there is no server to speak of.
        EXPECT_EQ(VersionFooter::autoCheckHelp(), "每天请求一次 updates.example 上公开的版本清单，不发送任何输入内容");
    }
    ScopedEnv none("TOVI_UPDATE_URL", std::nullopt);
    EXPECT_EQ(VersionFooter::autoCheckHelp(), "");
}

// An update server whose installer download waits until the test lets it
// fail; everything else is missing.
class HeldUpdateServer {
public:
    HeldUpdateServer() {
        // The pattern matches every GET path, so the version list and the installer both end in
        // 404. Only a path ending in .pkg waits first, for at most 3000 × 10 ms = 30 s, so that a
        // test that forgets to release it still ends.
        loopback_.server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.path.ends_with(".pkg"))
                for (int i = 0; i < 3000 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.status = 404;
        });
        loopback_.start();
    }
    // Lets a held request finish before the members go. Otherwise taking the server down could
    // wait on a handler that is still looping.
    ~HeldUpdateServer() { release(); }

    std::string root() const { return loopback_.url(""); }
    void release() { released_ = true; }

private:
    // Atomic because the server's handlers run on other threads. It is declared before the server
    // and so outlives it, which the handlers reading it need.
    std::atomic<bool> released_ = false;
    LoopbackServer loopback_;
};

TEST_F(OverviewViewTests, TheUpdateCardOffersAPendingRelease) {
    HeldUpdateServer server;
    // Declared after the server, so the setting is withdrawn before the server goes away.
    ScopedEnv serverSetting("TOVI_UPDATE_URL", server.root());
    AppUpdateState stored;
    // The automatic check is made once a day. With the last one set to now none is due, and the
    // notices below come from the test's own clicks.
    stored.lastCheck = std::chrono::system_clock::now();
    stored.available = release("2025-03-01", 12'345'678);
    // Empty, not absent: release() leaves the notes unset, and the card has to hide its notes
    // label for an empty text too.
    stored.available->notes = "";
    stored.save(paths());
    // Set before the pane is built. It also takes the development mark off the version in the
    // footer, which is checked below.
    model().setDistributionBuildForTesting(true);

    auto pane = showPane();
    UpdateCard* card = pane->updateCard();
    WAIT_TRUE(card->isVisibleTo(pane.get()));
    EXPECT_EQ(card->headline()->text(), "新版本 9.1.0 (3) 可以更新");
    EXPECT_EQ(card->detailLabel()->text(), UpdateCard::detail(model().currentVersion(), *stored.available));
    EXPECT_FALSE(card->notes()->isVisibleTo(card));  // empty notes
    EXPECT_FALSE(card->progressBar()->isVisibleTo(card));
    EXPECT_FALSE(pane->footer()->version()->text().endsWith(" · 开发版"));

    // The notice of a manual check shows in the card while a release is pending.
    pane->footer()->checkButton()->click();
    WAIT_TRUE(card->notice()->isVisibleTo(card));
    // The failed check keeps the release stored earlier, so the card stays and can carry the
    // message.
    EXPECT_EQ(card->notice()->text(), "检查失败：更新服务器返回 404");
    EXPECT_FALSE(pane->footer()->notice()->isVisibleTo(pane->footer()));

    // A download disables both buttons and shows its bar instead of the notice.
    card->installButton()->click();
    // The server holds the installer request, so the downloading state lasts until release() and
    // the checks below don't race against its end.
    WAIT_TRUE(card->progressBar()->isVisibleTo(card));
    EXPECT_FALSE(card->notice()->isVisibleTo(card));
    EXPECT_FALSE(card->skipButton()->isEnabled());
    EXPECT_FALSE(card->installButton()->isEnabled());
    EXPECT_FALSE(pane->footer()->notice()->isVisibleTo(pane->footer()));
    server.release();
    // Once released, the request is answered with 404. The download fails, the bar goes, and the
    // card is usable again for another try or for skipping.
    WAIT_LONG(!card->progressBar()->isVisibleTo(card));
    EXPECT_TRUE(card->notice()->text().startsWith("更新失败：")) << card->notice()->text().toStdString();
    EXPECT_TRUE(card->skipButton()->isEnabled());
    EXPECT_TRUE(card->installButton()->isEnabled());

    // Skipping takes the card away; the notice moves to the footer.
    card->skipButton()->click();
    WAIT_TRUE(!card->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->footer()->notice()->isVisibleTo(pane->footer()));
    // The build number is part of what is stored, so the skipped release is identified by version
    // and build together.
    EXPECT_EQ(AppUpdateState::load(paths()).skipped, "9.1.0 (3)");
}

TEST_F(OverviewViewTests, ADevelopmentBuildShowsNoUpdateCard) {
    AppUpdateState stored;
    stored.available = release(std::nullopt, std::nullopt);
    stored.save(paths());
    auto pane = showPane();
    VersionFooter* footer = pane->footer();
    EXPECT_FALSE(pane->updateCard()->isVisibleTo(pane.get()));
    EXPECT_TRUE(footer->version()->text().endsWith(" · 开发版")) << footer->version()->text().toStdString();
    EXPECT_EQ(footer->version()->text(),
              "托维输入法 " + QString::fromStdString(model().currentVersion().description()) + " · 开发版");
    // Without an update server: no update controls, one line saying so.
    EXPECT_FALSE(footer->autoCheck()->isVisibleTo(footer));
    EXPECT_FALSE(footer->receiveBeta()->isVisibleTo(footer));
    EXPECT_FALSE(footer->checkButton()->isVisibleTo(footer));
    EXPECT_TRUE(footer->noUpdatesLine()->isVisibleTo(footer));
    EXPECT_EQ(footer->noUpdatesLine()->text(), "此版本不检查更新");
    // Goes through the labels of the whole pane, hidden ones included: the name of an environment
    // variable must not reach the user's texts.
    for (const QLabel* label : pane->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("TOVI_")) << label->text().toStdString();
}

TEST_F(OverviewViewTests, WithoutAnUpdateServerAStoredReleaseIsNotOffered) {
    AppUpdateState stored;
    stored.available = release("2025-03-01", 12'345'678);
    stored.save(paths());
    model().setDistributionBuildForTesting(true);
    auto pane = showPane();
    // The release is stored and the build counts as a distribution build, so the missing server
    // alone keeps the card away.
    EXPECT_FALSE(UpdateCard::offered(model()));
    EXPECT_FALSE(pane->updateCard()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->footer()->noUpdatesLine()->isVisibleTo(pane->footer()));
}

TEST_F(OverviewViewTests, TheUpdateControlsOfABuildWithAnUpdateServer) {
    HeldUpdateServer server;
    ScopedEnv serverSetting("TOVI_UPDATE_URL", server.root());
    auto pane = showPane();
    VersionFooter* footer = pane->footer();
    EXPECT_FALSE(footer->noUpdatesLine()->isVisibleTo(footer));
    EXPECT_TRUE(footer->checkButton()->isVisibleTo(footer));
    // With no state saved yet these are the defaults: checking on, beta versions off.
    EXPECT_TRUE(footer->autoCheck()->isChecked());
    EXPECT_FALSE(footer->receiveBeta()->isChecked());
    EXPECT_EQ(footer->autoCheck()->toolTip(), "每天请求一次 127.0.0.1 上公开的版本清单，不发送任何输入内容");

    footer->checkButton()->click();
    WAIT_TRUE(footer->notice()->isVisibleTo(footer));
    EXPECT_EQ(footer->notice()->text(), "检查失败：更新服务器返回 404");
    EXPECT_TRUE(footer->checkButton()->isEnabled());

    // The checkboxes commit when clicked; a refresh writes nothing.
    footer->autoCheck()->click();
    // Loaded from disk again, not read from the widget, so the click itself must have saved the
    // choice.
    EXPECT_FALSE(AppUpdateState::load(paths()).autoCheck);
    footer->receiveBeta()->click();
    EXPECT_TRUE(AppUpdateState::load(paths()).receiveBeta);
    EXPECT_FALSE(AppUpdateState::load(paths()).available);  // a channel change forgets the release
    // Moving the revision makes the pane refresh, and the short wait lets that happen. The boxes
    // must still show what was clicked; setting them during a refresh must not count as another
    // click.
    model().setRevision(model().revision() + 1);
    QTest::qWait(20);
    EXPECT_FALSE(footer->autoCheck()->isChecked());
    EXPECT_TRUE(footer->receiveBeta()->isChecked());
}

// ---- Diagnostics export ----

TEST_F(OverviewViewTests, ExportThroughTheSavePanel) {
    // A fixed time makes the proposed file name predictable. Noon UTC falls on the same date in
    // nearly every time zone, so the name hardly depends on where the test runs.
    model().clock = [] { return *parseISO8601("2025-03-07T12:00:00Z"); };
    std::vector<QString> proposed;
    std::optional<QString> destination;
    // The lambda records each proposed name and returns destination by reference, which starts out
    // empty and so acts as a cancelled panel.
    FilePanels::saveFile = [&](QWidget*, const QString& name, const QString& filter, const QString& message) {
        proposed.push_back(name);
        EXPECT_EQ(filter, "*.zip");
        EXPECT_EQ(message, "包含版本、安装状态、配置文件名与大小、更新状态及脱敏日志；不包含输入内容、词频、常用语、统计、配置原文或密钥。");
        return destination;
    };
    auto pane = showPane();
    VersionFooter* footer = pane->footer();
    QPushButton* button = footer->exportButton();
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(Diagnostics::disclosure));

    button->click();  // cancelled
    EXPECT_EQ(proposed, std::vector<QString>{"TOVI-diagnostics-2025-03-07.zip"});
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(footer->exportNotice()->isVisibleTo(footer));

    TempDir target;
    const fs::path archive = target.path() / "TOVI-diagnostics-2025-03-07.zip";
    destination = QString::fromStdString(archive.string());
    button->click();
    // The button is locked within the click, before the archive is written, so a second export
    // can't start while one runs.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(footer->isExporting());
    WAIT_LONG(footer->exportNotice()->isVisibleTo(footer));
    EXPECT_EQ(footer->exportNotice()->text(), "诊断信息已导出");
    EXPECT_TRUE(button->isEnabled());
    struct stat info {};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    // The mask leaves the permission bits and drops the file type. Diagnostics are readable and
    // writable by their owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A place that can't be written: a plain file stands where the folder should be.
    writeFile(target.path() / "file", "x");
    // A path that leads through a plain file fails for every user, root included. Taking away
    // write permission would not stop a test run as root.
    destination = QString::fromStdString((target.path() / "file/diagnostics.zip").string());
    button->click();
    EXPECT_FALSE(footer->exportNotice()->isVisibleTo(footer));  // cleared when the export starts
    WAIT_LONG(footer->exportNotice()->isVisibleTo(footer));
    EXPECT_EQ(footer->exportNotice()->text(), "导出失败，请检查保存位置的写入权限");
    EXPECT_TRUE(button->isEnabled());
}

// ---- Pictures ----

TEST_F(OverviewViewTests, Screenshots) {
    model().setEnabledSchemas({"luna_pinyin", "double_pinyin_flypy", "pinyin_simp"});
    SquirrelImporter::Report report;
    report.importedAt = std::chrono::system_clock::now();
    report.warnings = {SquirrelImporter::noSyncFolderWarning};
    report.save(paths());
    AppUpdateState stored;
    stored.lastCheck = std::chrono::system_clock::now();
    stored.available = release("2025-03-01", 12'345'678);
    stored.available->notes = "候选栏新增玻璃质感主题；修复双拼方案在部分应用中的上屏问题。";
    stored.save(paths());
    model().setDistributionBuildForTesting(true);
    // A setup in IBus's folder, IBus not being the workspace: the card and the sheet name it.
    const fs::path ibus = workspace.home() / ".config/ibus/rime";
    writeRimeFolder(ibus);
    // A snapshot in the sync folder puts a row for word frequencies into the photographed plan.
    writeFile(ibus / "sync/laptop/luna_pinyin.userdb.txt", "# Rime user dictionary\n");

    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::light ? "light" : "dark";
        for (const int width : {900, 560}) {
            auto pane = showPane(width);
            // Taller than a usual window, to get more of the pane into one picture than would show
            // without scrolling.
            pane->resize(width, 1500);
            QTest::qWait(50);
            saveScreenshot(pane->grab().toImage(), std::string("overview-") + (width < 600 ? "narrow-" : "") + suffix);
            // The footer and the sheet are photographed at the wide size only, once for each
            // appearance.
            if (width < 600) continue;
            // A build without an update server: the footer says it checks for none.
            saveScreenshot(pane->footer()->grab().toImage(), "overview-footer-" + suffix);
            pane->presentImport();
            ImportSheet* sheet = pane->importSheet();
            WAIT_TRUE(sheet->isVisible());
            QTest::qWait(50);
            saveScreenshot(sheet->grab().toImage(), "import-sheet-" + suffix);
            // Closed before the pane that opened it is destroyed at the end of this pass.
            sheet->reject();
        }
        // With no folder to import from, the sheet waits for one to be chosen.
        ImportSheet none(model(), fs::path(), nullptr);
        // open() shows the sheet and returns at once, without an event loop of its own, so the
        // test can go on to inspect it.
        none.open();
        WAIT_TRUE(none.isVisible());
        EXPECT_FALSE(none.importButton()->isEnabled());
        EXPECT_TRUE(none.plan().empty());
        QTest::qWait(50);
        saveScreenshot(none.grab().toImage(), "import-sheet-none-" + suffix);
        none.reject();
    }
}

// The input-method card where IBus runs without its RIME engine, on IBus's
// folder, in the window at its default and its minimum size (the one the
// application's window keeps): the package names stand whole, never split at
// their hyphen, and the detail reads as written.
TEST(OverviewIBusCard, PackageNamesStandWholeAtBothSizes) {
    // The workspace lies in IBus's own folder, which the shared fixture doesn't offer, so this
    // test builds its own model and state.
    ModelWorkspace workspace(".config/ibus/rime");
    SettingsModel& model = workspace.model();
    const FrontendStatus status{FrontendStatus::State::notInstalled, RimeFrontend{RimeFrontend::Kind::ibus}, {}};
    // Both the function and the current status are set: the card has the state from the start, and
    // a later detection confirms it instead of asking the machine.
    model.detectFrontend = [status] { return status; };
    model.setFrontendStatus(status);
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string tone = appearance == Theme::Appearance::light ? "light" : "dark";
        AppState state{Pane::overview};
        QMainWindow window;
        auto* root = new RootView(model, state);
        window.setCentralWidget(root);
        window.show();
        for (const auto& [size, sizeName] : {std::pair{QSize(1080, 720), "default"}, {QSize(900, 680), "minimum"}}) {
            window.resize(size);
            QTest::qWait(50);
            auto* pane = dynamic_cast<OverviewView*>(root->pane());
            ASSERT_TRUE(pane);
            StatusCard* card = pane->statusCards()[0];
            // The content keeps ordinary hyphens; the label below is searched for non-breaking
            // ones. The replacement therefore belongs to the drawing, and whoever compares
            // contents sees the plain names.
            ASSERT_EQ(card->content().detail, "安装 fcitx5 与 fcitx5-rime，或 ibus 与 ibus-rime");
            // The lines the card draws.
            const ClampedLabel* label = nullptr;
            for (const QLabel* shown : card->findChildren<QLabel*>())
                if (auto* clamped = dynamic_cast<const ClampedLabel*>(shown)) label = clamped;
            ASSERT_TRUE(label);
            // Lays the label's text out again with its own font and width, to learn where the
            // lines break.
            QTextLayout layout(label->text(), label->font());
            QTextOption option;
            // Breaks inside a word only when the word alone is too wide for the line, so a name
            // that is split shows up as a fault of the text or the width.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            QStringList lines;
            // createLine gives an invalid line once the text is used up, which ends the loop. The
            // width has to be set before the line's start and length mean anything.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(label->contentsRect().width());
                lines << label->text().mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
            EXPECT_LE(lines.size(), 2) << sizeName << ": " << lines.join(" | ").toStdString();  // none cut off
            for (const QString& name : {QStringLiteral("fcitx5"), QStringLiteral("ibus")}) {
                // U+2011 is the non-breaking hyphen. The whole name has to lie within one line;
                // looking through the full text would also accept a name split over two.
                const QString whole = name + QChar(0x2011) + QStringLiteral("rime");
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(whole); }))
                    << sizeName << ": " << lines.join(" | ").toStdString();
            }
            saveScreenshot(window.grab().toImage(), std::string("overview-ibus-") + sizeName + "-" + tone);
            // The card three times as large, to see each glyph of the hyphens.
            const QImage cardImage = card->grab().toImage();
            // Scaled without smoothing, so that each pixel of the hyphens stays sharp in the
            // enlarged picture.
            saveScreenshot(cardImage.scaled(cardImage.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                           std::string("overview-ibus-card-") + sizeName + "-" + tone);
        }
    }
}

} // namespace
} // namespace tovi::test
