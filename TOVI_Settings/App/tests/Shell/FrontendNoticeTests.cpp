// The notices of the panes and sections whose settings only TOVI's own input
// method reads, shown while the workspace is a desktop RIME frontend's folder;
// and pictures of them.

#include "TOVI_Settings/App/Input/CatalogPane.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingView.h"
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shared/Pane.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/Kit/PaneColumn.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include "TOVICore/Features/TOVIFeatures.h"
#include "tovi/tests/ToviProcess.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <tuple>

namespace tovi::test {
namespace {

// A workspace's folder: TOVI's own, or one of a desktop frontend.
struct Folder {
    const char* name;
    std::filesystem::path path;
    QString frontend;  // empty for TOVI's own
};

const std::vector<Folder>& folders() {
    static const std::vector<Folder> table{
        {"own", "Rime", {}},
        {"fcitx5", ".local/share/fcitx5/rime", "Fcitx 5"},
        {"ibus", ".config/ibus/rime", "IBus"},
    };
    return table;
}

// The notices shown in a widget, in order.
QList<const Notice*> shownNotices(const QWidget& root) {
    QList<const Notice*> shown;
    for (const Notice* notice : descendants<Notice>(&root))
        if (notice->isVisibleTo(&root) && notice->objectName() == "frontendNotice") shown << notice;
    return shown;
}

void settle() {
    for (int turn = 0; turn < 4; ++turn) QApplication::processEvents();
}

// A window with the panes, on a workspace whose AI actions and draft layer are
// on (so the AI pane shows both of its sections).
class Window {
public:
    explicit Window(const std::filesystem::path& folder) : workspace(folder) {
        workspace.model().updateFeatures([](TOVIFeatures& features) {
            features.aiPolish = true;
            features.draftLayer = true;
            features.usageStats = true;
        });
        root = new RootView(workspace.model(), state);
        window.setCentralWidget(root);
        window.resize(1080, 720);
        window.show();
    }

    QWidget* show(Pane pane) {
        state.setSelection(pane);
        settle();
        return root->pane();
    }

    ModelWorkspace workspace;
    AppState state{Pane::overview};
    QMainWindow window;
    RootView* root;
};

TEST(FrontendNotice, PanesOnlyTOVIsInputMethodReadsSaySoOnAFrontendsFolder) {
    struct Case {
        Pane pane;
        int notices;  // on a frontend's folder
    };
    const std::vector<Case> cases{{Pane::appearance, 1}, {Pane::keys, 1},    {Pane::apps, 1},    {Pane::snippets, 1},
                                  {Pane::stats, 1},      {Pane::ai, 2},      {Pane::general, 0}, {Pane::switching, 0},
                                  {Pane::spelling, 0},   {Pane::schemas, 0}, {Pane::phrases, 0}, {Pane::sync, 0}};
    for (const Folder& folder : folders()) {
        Window window(folder.path);
        const QString text = "使用 " + folder.frontend + " 时这些设置不起作用，仍会保存、同步和备份。";
        for (const auto& [pane, count] : cases) {
            const QList<const Notice*> notices = shownNotices(*window.show(pane));
            const std::string where = std::string(folder.name) + " " + pane.id().toStdString();
            ASSERT_EQ(notices.size(), folder.frontend.isEmpty() ? 0 : count) << where;
            for (const Notice* notice : notices) {
                EXPECT_EQ(notice->text(), text) << where;
                // Fcitx 5 has a place of its own for the candidate window's look.
                const bool theme = folder.frontend == "Fcitx 5" && pane == Pane::appearance;
                ASSERT_EQ(notice->button() != nullptr, theme) << where;
                if (theme) EXPECT_EQ(notice->button()->text(), "打开 Fcitx 5 主题设置");
            }
        }
    }
}

// The general pane names the keys the deployed schema really switches with:
// none toggles "ascii_punct" by default (Ctrl+Shift+3 is 全角/半角), so the
// schema menu does; a binding added by hand is named. Converting typed text
// with Ctrl+Alt+P is TOVI's own input method's, and so is one state for all applications.
TEST(FrontendNotice, TheHabitsPaneNamesTheKeysTheDeployedSchemaSwitchesWith) {
    const QString rest = "输入法启动时用这里的选择；「记忆的开关」里勾选了英文标点时，沿用上次的状态。";
    for (const Folder& folder : folders()) {
        ModelWorkspace workspace(folder.path);
        SettingsModel& model = workspace.model();
        const auto helps = [&] {
            model.setRevision(model.revision() + 1);
            CatalogPane pane(model, Pane::general);
            const auto* script = pane.findChild<QLabel*>("scriptHelp");
            const auto* punctuation = pane.findChild<QLabel*>("punctuationHelp");
            return std::pair(script->isHidden() ? QString() : script->text(), punctuation->text());
        };
        const bool own = folder.frontend.isEmpty();
        const QString convert = "已经打出的文字：选中或刚打完后按 Ctrl+Alt+P，选「简繁转换」，在本机转换，不经过 AI。";

        // Before any deploy no key is known.
        EXPECT_EQ(helps(), std::pair(own ? convert : QString(), (own ? "所有 App 共用。" : "") + rest)) << folder.name;

        ASSERT_EQ(runTovi("deploy " + workspaceArguments(workspace.userDir())).status, 0);
        EXPECT_EQ(helps(), std::pair("打字时按 Ctrl+Shift+4 切换。" + (own ? convert : QString()),
                                     (own ? "所有 App 共用：打字时在方案选单（Ctrl+`）里切换，其他 App 也跟着变。"
                                          : "打字时在方案选单（Ctrl+`）里切换。") +
                                         rest))
            << folder.name;

        writeFile(workspace.userDir() / "tovi/imported/luna_pinyin_simp.custom.yaml",
                  "patch:\n  key_binder/bindings/+:\n    - {when: always, accept: Control+period, toggle: ascii_punct}\n");
        ASSERT_EQ(runTovi("deploy " + workspaceArguments(workspace.userDir())).status, 0);
        EXPECT_EQ(helps().second, (own ? "所有 App 共用：打字时按 Ctrl+. 切换，其他 App 也跟着变。" : "打字时按 Ctrl+. 切换。") + rest)
            << folder.name;
        for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
            ForcedAppearance forced(appearance);
            CatalogPane pane(model, Pane::general);
            for (const QSize size : {QSize(860, 720), QSize(620, 520)}) {
                pane.resize(size);
                pane.show();
                settle();
                saveScreenshot(pane.grab().toImage(), std::string("habits-") + folder.name + "-" +
                                                          std::to_string(size.width()) + "-" +
                                                          (appearance == Theme::Appearance::light ? "light" : "dark"));
            }
        }
    }
}

// The assistant's last step lists what the input method in use does: TOVI's
// own its four shortcuts; a frontend's RIME the framework's switch key, Shift
// and, once deployed, the key the schema switches the script with; never the
// quick menu or the AI actions it lacks. The subtitle follows the deploy.
TEST(FrontendNotice, TheClosingStepShowsWhatTheInputMethodInUseDoes) {
    using DeployState = SettingsModel::DeployState;
    for (const Folder& folder : folders()) {
        ModelWorkspace workspace(folder.path);
        SettingsModel& model = workspace.model();
        OnboardingState state;
        OnboardingView assistant(model, state, true, [] {});
        state.setStep(OnboardingView::Step::done);
        assistant.resize(840, 700);
        assistant.show();
        settle();
        const auto badges = [&] {
            settle();
            QStringList keys;
            for (const QLabel* badge : assistant.findChildren<QLabel*>("keys"))
                if (badge->isVisibleTo(&assistant)) keys << badge->text();
            return keys;
        };
        const QString switchKey = folder.frontend == "IBus" ? "Super+空格" : "Ctrl+空格";
        const QStringList own{"Shift", "Alt", "Ctrl+Alt+P", "Ctrl+Shift+4"};
        EXPECT_EQ(badges(), folder.frontend.isEmpty() ? own : QStringList({switchKey, "Shift"})) << folder.name;

        ASSERT_EQ(runTovi("deploy " + workspaceArguments(workspace.userDir())).status, 0);
        model.setRevision(model.revision() + 1);
        EXPECT_EQ(badges(), folder.frontend.isEmpty() ? own : QStringList({switchKey, "Shift", "Ctrl+Shift+4"}))
            << folder.name;
        for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
            ForcedAppearance forced(appearance);
            settle();
            saveScreenshot(assistant.grab().toImage(), std::string("onboarding-done-") + folder.name + "-" +
                                                           (appearance == Theme::Appearance::light ? "light" : "dark"));
        }

        const auto* subtitle = assistant.findChild<QLabel*>("subtitle");
        ASSERT_TRUE(subtitle);
        model.setDeployState(DeployState::deploying());
        EXPECT_EQ(subtitle->text(), "设置正在应用。常用的操作记在这里。");
        model.setDeployState(DeployState::failed("x"));
        EXPECT_EQ(subtitle->text(), "设置没能应用，可点窗口工具栏的「重试」。常用的操作记在这里。");
        model.setDeployState(DeployState::succeeded({}, "Fcitx 5"));
        EXPECT_EQ(subtitle->text(), "设置已部署，Fcitx 5 下次启动时生效。常用的操作记在这里。");
        model.setDeployState(DeployState::succeeded({}));
        EXPECT_EQ(subtitle->text(), "设置都已生效。常用的操作记在这里。");
    }
}

// Nothing here records statistics while a frontend is the input method, and
// the empty state says so instead of asking the user to type.
TEST(FrontendNotice, TheUsagePanesEmptyStateSaysNothingRecords) {
    for (const Folder& folder : folders()) {
        Window window(folder.path);
        window.workspace.model().setUsageStats(true);
        QWidget* pane = window.show(Pane::stats);
        const auto* description = pane->findChild<QLabel*>("emptyDescription");
        ASSERT_NE(description, nullptr) << folder.name;
        EXPECT_TRUE(description->isVisibleTo(pane)) << folder.name;
        EXPECT_EQ(description->text(), folder.frontend.isEmpty()
                                           ? "打一会儿字再回来看看。统计每 5 分钟写入一次，离开输入框时也会写入。"
                                           : "使用 " + folder.frontend + " 时不记录输入统计。")
            << folder.name;
    }
}

TEST(FrontendNotice, TheSmartStepNamesItsFirstTwoSwitches) {
    for (const Folder& folder : folders()) {
        ModelWorkspace workspace(folder.path);
        OnboardingState state;
        OnboardingView assistant(workspace.model(), state, true, [] {});
        state.setStep(OnboardingView::Step::smart);
        assistant.resize(840, 700);
        assistant.show();
        settle();
        const QList<const Notice*> notices = shownNotices(assistant);
        ASSERT_EQ(notices.size(), folder.frontend.isEmpty() ? 0 : 1) << folder.name;
        if (!notices.isEmpty())
            EXPECT_EQ(notices.front()->text(),
                      "使用 " + folder.frontend + " 时「AI 翻译与润色」和「输入统计」不起作用，仍会保存、同步和备份。");
    }
}

// The habits and apps steps say what a frontend's RIME doesn't read; the
// practice step says what to switch to. Pictured light and dark.
TEST(FrontendNotice, TheAssistantsStepsSayWhatAFrontendDoesntRead) {
    const std::vector<std::tuple<OnboardingView::Step, const char*, QString>> steps{
        {OnboardingView::Step::habits, "habits", "「排列」"},
        {OnboardingView::Step::apps, "apps", "按应用切换中英文"},
        {OnboardingView::Step::practice, "practice", {}},
    };
    for (const Folder& folder : folders()) {
        ModelWorkspace workspace(folder.path);
        for (const auto& [step, name, what] : steps) {
            // Shown at the step, with no transition to it.
            OnboardingState state;
            state.setStep(step);
            OnboardingView assistant(workspace.model(), state, true, [] {});
            assistant.resize(900, 760);
            assistant.show();
            settle();
            const QList<const Notice*> notices = shownNotices(assistant);
            const bool noticed = !folder.frontend.isEmpty() && !what.isEmpty();
            ASSERT_EQ(notices.size(), noticed ? 1 : 0) << folder.name << " " << name;
            if (noticed)
                EXPECT_EQ(notices.front()->text(), "使用 " + folder.frontend + " 时" + what + "不起作用，仍会保存、同步和备份。");
            if (step == OnboardingView::Step::practice) {
                QString subtitle;
                for (const QLabel* label : assistant.findChildren<QLabel*>("subtitle"))
                    if (label->isVisibleTo(&assistant)) subtitle = label->text();
                EXPECT_EQ(subtitle, folder.frontend.isEmpty()
                                        ? "切换到托维输入法，在下面的输入框里跟着做。"
                                        : "切换到 " + folder.frontend + " 里的 RIME，在下面的输入框里跟着做。");
            }
            if (folder.frontend != "Fcitx 5" || step == OnboardingView::Step::practice) continue;
            for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
                ForcedAppearance forced(appearance);
                settle();
                saveScreenshot(assistant.grab().toImage(), std::string("onboarding-") + name + "-fcitx5-" +
                                                               (appearance == Theme::Appearance::light ? "light" : "dark"));
            }
        }
    }
}

// A folder of the user's own while Fcitx 5 is installed: what the user types
// with is Fcitx 5's RIME, so neither the closing step nor the habits pane
// promises TOVI's quick menu or its AI actions.
TEST(FrontendNotice, AnOwnFolderBesideAnInstalledFcitxPromisesNoQuickMenu) {
    ModelWorkspace workspace("Rime");
    writeFile(workspace.home() / "share/fcitx5/addon/rime.conf", "[Addon]\nName=RIME\n");
    SettingsModel& model = workspace.model();
    OnboardingState state;
    OnboardingView assistant(model, state, true, [] {});
    state.setStep(OnboardingView::Step::done);
    assistant.resize(840, 700);
    assistant.show();
    settle();
    QStringList keys;
    for (const QLabel* badge : assistant.findChildren<QLabel*>("keys"))
        if (badge->isVisibleTo(&assistant)) keys << badge->text();
    EXPECT_EQ(keys, QStringList({"Ctrl+空格", "Shift"}));

    CatalogPane general(model, Pane::general);
    EXPECT_FALSE(general.findChild<QLabel*>("scriptHelp")->text().contains("Ctrl+Alt+P"));
    EXPECT_FALSE(general.findChild<QLabel*>("punctuationHelp")->text().contains("所有 App 共用"));
}

// The failure of the theme button reaches the banner: with no Fcitx 5 on the
// tests' private bus there is nothing to open.
TEST(FrontendNotice, TheThemeButtonReportsAnFcitxThatDoesNotAnswer) {
    Window window(".local/share/fcitx5/rime");
    const QList<const Notice*> notices = shownNotices(*window.show(Pane::appearance));
    ASSERT_EQ(notices.size(), 1);
    notices.front()->button()->click();
    WAIT_EQ(window.workspace.model().lastError(),
            std::optional<std::string>("没能打开 Fcitx 5 的主题设置：Fcitx 5 没有运行，或没有回应。"));
}

// Pictures of the panes with their notices and the new key names, and of the
// first-run assistant's smart step, light and dark, at the default and the
// minimum size of their windows.
TEST(FrontendNotice, Screenshots) {
    const std::vector<std::pair<Pane, const char*>> panes{
        {Pane::appearance, "appearance"}, {Pane::keys, "keys"}, {Pane::stats, "stats"},
        {Pane::sync, "sync"},             {Pane::ai, "ai"}};
    const std::vector<std::pair<QSize, const char*>> sizes{{{1080, 720}, "default"}, {{900, 680}, "minimum"}};
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string tone = appearance == Theme::Appearance::dark ? "dark" : "light";
        Window window(".local/share/fcitx5/rime");
        for (const auto& [size, sizeName] : sizes) {
            window.window.resize(size);
            for (const auto& [pane, name] : panes) {
                QWidget* shown = window.show(pane);
                // The AI pane's notices stand in its sections further down.
                if (auto* column = dynamic_cast<PaneColumn*>(shown); column && pane == Pane::ai) {
                    column->scrollArea()->verticalScrollBar()->setValue(
                        shown->findChild<QWidget*>("aiActions")->mapTo(column->scrollArea()->widget(), QPoint()).y() - 40);
                    settle();
                }
                saveScreenshot(window.window.grab().toImage(),
                               std::string("frontend-") + name + "-" + sizeName + "-" + tone);
            }
        }
        OnboardingState state;
        OnboardingView assistant(window.workspace.model(), state, true, [] {});
        state.setStep(OnboardingView::Step::smart);
        assistant.show();
        for (const auto& [size, sizeName] : std::vector<std::pair<QSize, const char*>>{{{840, 700}, "default"},
                                                                                       {{700, 540}, "minimum"}}) {
            assistant.resize(size);
            settle();
            saveScreenshot(assistant.grab().toImage(), std::string("frontend-smart-step-") + sizeName + "-" + tone);
        }
    }
}

} // namespace
} // namespace tovi::test
