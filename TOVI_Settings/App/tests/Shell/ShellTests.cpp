/*
 * Checks the settings program from its launch arguments and the copying of old settings to the
 * window and its deploy display. Window tests change the shared SettingsModel or AppState and read
 * what the widgets then show, with no reload in between. Clicks and keys in the sidebar change the
 * selection in AppState, and a selection set there moves the sidebar row and rebuilds the pane in
 * RootView. A plain expectation right after a setter demands an immediate update, while the WAIT
 * macros leave time for animations and background work.
 */
#include "TOVI_Settings/App/About/AboutView.h"
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shared/BuildInfo.h"
#include "TOVI_Settings/App/Input/CatalogPane.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingView.h"
#include "TOVI_Settings/App/Shell/DeployButton.h"
#include "TOVI_Settings/App/Shell/DeployProgressBar.h"
#include "TOVI_Settings/App/Shell/DeployStatus.h"
#include "TOVI_Settings/App/Shell/ProcessLaunchOptions.h"
#include "TOVI_Settings/App/Shared/Pane.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/Shell/Sidebar.h"
#include "TOVI_Settings/App/Shell/TOVISettingsApp.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include "TOVICore/Maintenance/SquirrelImporter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPaintEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>


namespace tovi::test {
namespace {

// ---- Launch options of the process ----

TEST(LaunchOptionsTests, ProcessArgumentsStartWithTheProgram) {
    const QStringList arguments = LaunchOptions::processArguments();
    ASSERT_FALSE(arguments.isEmpty());
    // Only the end is compared, since the path in front depends on where the test program was
    // built and how it was started.
    EXPECT_TRUE(arguments.first().endsWith("TOVISettingsViewsTests"));
}

// A flag counts only as a whole argument in the exact case, at any position, so neither
// "--Onboarding" nor "--onboarding=1" is taken for "--onboarding".
TEST(LaunchOptionsTests, BareFlagsAnywhereAndTestArguments) {
    EXPECT_TRUE(LaunchOptions::hasFlag({"app", "--pane", "overview", "--import-sheet"}, "--import-sheet"));
    EXPECT_TRUE(LaunchOptions::hasFlag({"app", "--onboarding", "--pane", "ai"}, "--onboarding"));
    EXPECT_FALSE(LaunchOptions::hasFlag({"app", "--Onboarding"}, "--onboarding"));
    EXPECT_FALSE(LaunchOptions::hasFlag({"app", "--onboarding=1"}, "--onboarding"));

    // Replaces the arguments read by the overloads that take no list. The replacement outlives
    // this call, so the nullopt below is needed to give later tests the real arguments again.
    LaunchOptions::setArgumentsForTesting(QStringList{"app", "--pane", "ai", "--onboarding"});
    EXPECT_TRUE(LaunchOptions::hasFlag("--onboarding"));
    EXPECT_EQ(LaunchOptions::argument("--pane"), "ai");
    LaunchOptions::setArgumentsForTesting(std::nullopt);
    EXPECT_FALSE(LaunchOptions::hasFlag("--onboarding"));
}

// ---- Legacy defaults ----

class LegacyDefaultsTests : public ::testing::Test {
protected:
    // Opens an INI file in the temporary folder, so the user's own settings stay untouched.
    // QSettings can't be copied; returning it works because the object is built directly in the
    // caller's variable. Two calls with one name give two objects on the same file.
    QSettings settings(const char* name) {
        return QSettings(QString::fromStdString((folder.path() / name).string()), QSettings::IniFormat);
    }
    TempDir folder;
};

// Of the three old keys only ai.model is copied. NSWindowFrame belongs to the platform, and
// deploy.lastDuration already has a value in the new settings, so 2.0 stays and 9.0 is dropped.
TEST_F(LegacyDefaultsTests, CopiesOnceSkippingSetAndPlatformKeys) {
    {
        QSettings legacy = settings("legacy.ini");
        legacy.setValue("ai.model", "gpt");
        legacy.setValue("NSWindowFrame", "0 0 10 10");
        legacy.setValue("deploy.lastDuration", 9.0);
        // Puts the keys on disk before the same file is opened again for the migration.
        legacy.sync();
    }
    QSettings standard = settings("standard.ini");
    standard.setValue("deploy.lastDuration", 2.0);
    QSettings legacy = settings("legacy.ini");
    TOVISettingsApp::migrateLegacyDefaults(standard, legacy);
    EXPECT_EQ(standard.value("ai.model").toString(), "gpt");
    EXPECT_FALSE(standard.contains("NSWindowFrame"));
    EXPECT_EQ(standard.value("deploy.lastDuration").toDouble(), 2.0);
    EXPECT_TRUE(standard.value("migratedFromLegacyBundleID").toBool());

    // The flag set by the first run ends all copying: a key that turns up in the old settings
    // afterwards is not taken over.
    legacy.setValue("ai.baseURL", "http://example.invalid");
    TOVISettingsApp::migrateLegacyDefaults(standard, legacy);
    EXPECT_FALSE(standard.contains("ai.baseURL"));
}

// With nothing to copy, the run is not marked as done, not even when repeated. Looking for the old
// settings must not leave an empty file behind either.
TEST_F(LegacyDefaultsTests, MissingLegacyDomainLeavesTheFlagUnset) {
    QSettings standard = settings("standard.ini");
    QSettings legacy = settings("missing.ini");
    for (int start = 0; start < 2; ++start) TOVISettingsApp::migrateLegacyDefaults(standard, legacy);
    EXPECT_FALSE(standard.contains("migratedFromLegacyBundleID"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.ini"));
}

// ---- The window ----

// Counts the paints that cover the whole canvas of the scrolling pane of one
// object name: its scroll area's viewport, which paints the canvas over all
// that lies beneath.
class WholePaints : public QObject {
public:
    // Installed on the application, the filter sees the events of all widgets on its thread,
    // including panes that don't exist yet. Create it after the window is first shown and just
    // before the selection changes, so earlier paints don't count.
    explicit WholePaints(const QString& name) : name_(name) { QApplication::instance()->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type check comes before the cast below, as events of objects that are no widgets
        // pass through here too.
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // The chain checked is viewport, scroll area, pane. Either parent can be null, for
        // instance with a top-level widget, so both are tested before use.
        const QWidget* scrollArea = widget->parentWidget();
        if (widget->objectName() == QLatin1String("qt_scrollarea_viewport") && scrollArea &&
            scrollArea->parentWidget() && scrollArea->parentWidget()->objectName() == name_ &&
            static_cast<QPaintEvent*>(event)->region().contains(widget->rect()))
            ++count_;
        // False lets the event go on to its receiver; true would swallow the paint being counted.
        return false;
    }

private:
    QString name_;
    int count_ = 0;
};

// GoogleTest builds a new fixture for each test, so no deploy state or error carries over. The
// workspace must stay declared before the model, which is a reference into it.
class ShellTests : public ::testing::Test {
protected:
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
};

// Takes titles as well as panes, so a position in the list is also the row number in the sidebar.
QStringList sidebarTexts(const Sidebar& sidebar) {
    QStringList texts;
    for (int row = 0; row < sidebar.items()->rowCount(); ++row) texts.append(sidebar.items()->item(row)->text());
    return texts;
}

TEST_F(ShellTests, SidebarOrderAndSelection) {
    AppState state(Pane::overview);
    Sidebar sidebar(state);
    EXPECT_EQ(sidebarTexts(sidebar), QStringList({"托维输入法", "概览", "智能", "AI 助手", "输入统计", "输入", "输入方案",
                                                  "输入习惯", "中英切换", "模糊音与拼写", "快捷键", "个性化", "外观", "应用",
                                                  "词库", "词库", "自定义短语", "常用语", "同步与备份", "系统", "高级", "关于"}));
    // Only pane rows are selectable.
    for (int row = 0; row < sidebar.items()->rowCount(); ++row) {
        // The text can't tell a title from a pane, since "词库" is both. The pane id stored with the
        // item does: it is empty for titles and the brand.
        const QStandardItem* item = sidebar.items()->item(row);
        EXPECT_EQ(bool(item->flags() & Qt::ItemIsSelectable), !item->data(Sidebar::paneRole).toString().isEmpty());
    }

    sidebar.resize(220, 800);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    const auto click = [&](int row) {
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // sidebar itself. The rows have a place to click only once the view is laid out, which is
        // why the sidebar is shown first.
        QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {},
                          sidebar.visualRect(sidebar.items()->index(row, 0)).center());
        QApplication::processEvents();
    };
    click(sidebar.row(Pane::stats));
    EXPECT_EQ(state.selection(), Pane::stats);
    click(0);  // the brand header
    click(2);  // "智能"
    EXPECT_EQ(state.selection(), Pane::stats);
    // The highlighted row may return only after the click has been handled, hence the wait. With
    // nothing selected, value(0) is an invalid index with row -1, which fails the comparison
    // instead of crashing.
    WAIT_EQ(sidebar.selectionModel()->selectedRows().value(0).row(), sidebar.row(Pane::stats));
    // The other direction: a selection made elsewhere moves the row at once.
    state.setSelection(Pane::about);
    EXPECT_EQ(sidebar.selectionModel()->selectedRows().value(0).row(), sidebar.row(Pane::about));
}

TEST_F(ShellTests, SidebarArrowKeysStepOverSectionTitles) {
    AppState state(Pane::overview);
    Sidebar sidebar(state);
    sidebar.resize(220, 800);
    sidebar.show();
    // Keys reach the sidebar only in an active window, so being exposed isn't enough here.
    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    sidebar.setFocus();
    // The expected order is flattened from the sections themselves, so a pane added there is
    // covered without a change here.
    std::vector<Pane> inOrder;
    for (const auto& section : Pane::sections()) inOrder.insert(inOrder.end(), section.panes.begin(), section.panes.end());
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(&sidebar, key);
        QApplication::processEvents();
    };
    // Starts at 1 because the first pane is already selected. A wrong step ends the test, as the
    // steps after it would all be off.
    for (size_t i = 1; i < inOrder.size(); ++i) {
        press(Qt::Key_Down);
        ASSERT_EQ(state.selection(), inOrder[i]) << i;
        EXPECT_EQ(sidebar.selectionModel()->selectedRows().value(0).row(), sidebar.row(inOrder[i]));
    }
    press(Qt::Key_Down);  // the last row stays
    EXPECT_EQ(state.selection(), Pane::about);
    // The index is lowered between the test and the body: with three panes it starts at 2 and the
    // body sees 1, then 0. The unsigned value therefore never wraps inside the body.
    for (size_t i = inOrder.size() - 1; i-- > 0;) {
        press(Qt::Key_Up);
        ASSERT_EQ(state.selection(), inOrder[i]) << i;
    }
    press(Qt::Key_Up);  // past the brand: still the first pane
    EXPECT_EQ(state.selection(), Pane::overview);
    // The current row must stay as well as the selection; if it moved to the brand, the next key
    // would start from there.
    EXPECT_EQ(sidebar.currentIndex().row(), sidebar.row(Pane::overview));
    press(Qt::Key_End);
    EXPECT_EQ(state.selection(), Pane::about);
    press(Qt::Key_Home);
    EXPECT_EQ(state.selection(), Pane::overview);
}

TEST_F(ShellTests, PaneRebuiltOnEverySelectionWithTitleAndToolbar) {
    AppState state(Pane::stats);
    QMainWindow window;
    auto* root = new RootView(model, state);
    window.setCentralWidget(root);
    window.resize(1080, 720);
    window.show();
    EXPECT_EQ(window.windowTitle(), "托维输入法设置");
    EXPECT_EQ(root->pane()->objectName(), "stats");
    EXPECT_TRUE(root->showsDeployStatus());

    // The pointer turns null when the widget is destroyed, so the check after the next selection
    // proves that the old pane is gone at once, without a turn of the event loop.
    QPointer<QWidget> first = root->pane();
    state.setSelection(Pane::about);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(dynamic_cast<AboutView*>(root->pane()), nullptr);
    EXPECT_EQ(window.windowTitle(), "关于托维输入法");
    // A failure is the state that asks for both the status and the retry button, so their absence
    // here is due to the About pane. The same failure still holds when the next pane shows them
    // again.
    model.setDeployState(SettingsModel::DeployState::failed("x"));
    EXPECT_FALSE(root->showsDeployStatus());
    EXPECT_FALSE(root->showsDeployButton());

    state.setSelection(Pane::general);
    EXPECT_EQ(window.windowTitle(), "托维输入法设置");
    EXPECT_TRUE(root->showsDeployStatus());
    EXPECT_TRUE(root->showsDeployButton());
    EXPECT_NE(dynamic_cast<CatalogPane*>(root->pane()), nullptr);
    // A placeholder is its pane's header in a scrolling column.
    state.setSelection(Pane::stats);
    auto* column = dynamic_cast<PaneColumn*>(root->pane());
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->scrolls());
}

// A selected pane is painted whole once: shown at once, not first painted
// and then asked again by each of its widgets as it shows.
TEST_F(ShellTests, ASelectedPaneIsPaintedWholeOnce) {
    AppState state(Pane::about);
    QMainWindow window;
    window.setCentralWidget(new RootView(model, state));
    window.resize(1080, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WholePaints paints(QStringLiteral("overview"));
    state.setSelection(Pane::overview);
    // Several turns, so a repaint asked for during the first paint is carried out and counted too;
    // a single turn could miss it.
    for (int turn = 0; turn < 10; ++turn) QApplication::processEvents();
    EXPECT_EQ(paints.count(), 1);
}

// A new selection far from the old one repaints the two rows, and the
// window shows what painting it whole would.
TEST_F(ShellTests, TheSidebarShowsANewSelectionAsAWholePaintWould) {
    AppState state(Pane::about);
    QMainWindow window;
    auto* root = new RootView(model, state);
    window.setCentralWidget(root);
    window.resize(1080, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Goes from the last pane to the first, then to one in between and back to the last, so the
    // old and new rows lie apart each time.
    for (const Pane pane : {Pane::overview, Pane::appearance, Pane::about}) {
        state.setSelection(pane);
        for (int turn = 0; turn < 10; ++turn) QApplication::processEvents();
        const QRect sidebar(root->sidebar()->mapTo(&window, QPoint()), root->sidebar()->size());
        // Reads the pixels on the screen, which are the result of the partial repaints. The grab
        // compared below has the widgets paint afresh, so a row left stale shows up as a
        // difference.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(sidebar);
        // One common format without alpha keeps differences in storage from counting as
        // differences in the picture.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32),
                  window.grab(sidebar).toImage().convertToFormat(QImage::Format_RGB32))
            << pane.id().toStdString();
    }
}

// Every text a user can read or hear in a widget: labels, buttons, menu
// items, placeholders, tool tips and accessible names.
QStringList readableTexts(const QWidget& root) {
    QStringList texts;
    // Finds descendants at all depths, hidden ones included, but not the root itself.
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
        if (const auto* field = qobject_cast<const QLineEdit*>(widget)) texts << field->placeholderText();
        if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        for (const QAction* action : widget->actions()) texts << action->text() << action->toolTip();
    }
    // Widgets without a tip or a name give empty strings, which say nothing to the user.
    texts.removeAll(QString());
    return texts;
}

// No pane and no step of the first-run assistant, as shown, names the other
// platform, its keys, or a place this desktop lacks: System Settings, the menu
// bar or the Finder.
TEST_F(ShellTests, NoTextNamesTheOtherPlatformOrSendsTheUserToItsPlaces) {
    // A Latin word counts only with no ASCII letter on either side. Chinese characters are no such
    // letters, so "Mac上" is found while "MacVim" and "Options" are not.
    static const QRegularExpression mac(QStringLiteral(
        "系统设置|菜单栏|访达|Finder|⌘|⌥|⌃|(^|[^A-Za-z])(Mac|macOS|iCloud|Time Machine|Apple|Option|Command)([^A-Za-z]|$)"));
    const auto check = [](const QWidget& root, const QString& where) {
        for (const QString& text : readableTexts(root)) {
            EXPECT_FALSE(mac.match(text).hasMatch()) << where.toStdString() << ": " << text.toStdString();
        }
    };
    AppState state(Pane::overview);
    QMainWindow window;
    auto* root = new RootView(model, state);
    window.setCentralWidget(root);
    window.resize(1080, 720);
    window.show();
    for (const Pane pane : Pane::allCases()) {
        state.setSelection(pane);
        QApplication::processEvents();
        // The whole window is searched for each pane, so the sidebar and everything around the
        // pane are covered along with it.
        check(window, pane.id());
    }

    OnboardingState steps;
    OnboardingView assistant(model, steps, true, [] {});
    assistant.show();
    // lastStep is itself a step, so the loop includes it. The assistant follows the shared step
    // state, just as the window follows the selection.
    for (int step = 0; step <= OnboardingView::lastStep; ++step) {
        steps.setStep(static_cast<OnboardingView::Step>(step));
        QApplication::processEvents();
        check(assistant, QStringLiteral("step %1").arg(step));
    }
}

TEST_F(ShellTests, DeployStatusRows) {
    using State = SettingsModel::DeployState;
    DeployStatus status(model);
    struct Case {
        const char* name;
        State state;
        bool pending;
        std::string stage;
        QString text;
        QString symbol;
        QString tooltip;
        bool spinning;
    };
    // Pending changes replace the idle and the succeeded display, but neither a running deploy nor
    // a failure: succeeded with pending reads "即将应用…", failed with pending stays "应用失败". One
    // status widget goes through the rows in order, so order matters. The idle rows stand before
    // any success, because a success label stays readable while it fades and an idle row after it
    // would still find the old text.
    const std::vector<Case> cases{
        {"idle", State::idle(), false, "", "", "", "", false},
        {"idle pending", State::idle(), true, "", "即将应用…", "", "", false},
        {"deploying, no stage", State::deploying(), false, "", "正在应用…", "", "", true},
        {"deploying with stage", State::deploying(), true, "正在部署…", "正在部署…", "", "", true},
        {"failed", State::failed("部署失败：x"), false, "", "应用失败", "exclamationmark.triangle.fill", "部署失败：x", false},
        {"failed pending", State::failed("y"), true, "", "应用失败", "exclamationmark.triangle.fill", "y", false},
        {"succeeded", State::succeeded(Date{}), false, "", "已生效", "checkmark.circle.fill", "", false},
        {"succeeded pending", State::succeeded(Date{}), true, "", "即将应用…", "", "", false},
        // Deployed into the folder of a frontend that doesn't run: nothing took effect yet.
        {"succeeded, frontend not running", State::succeeded(Date{}, "Fcitx 5"), false, "", "Fcitx 5 下次启动时生效",
         "clock", "", false},
        {"failed reload", State::failed("已部署，但 IBus 没有载入新配置：超时"), false, "", "应用失败",
         "exclamationmark.triangle.fill", "已部署，但 IBus 没有载入新配置：超时", false},
        // A sync is reported as a sync.
        {"synced", [] {
             State synced = State::succeeded(Date{});
             synced.synced = true;
             return synced;
         }(), false, "", "已同步", "checkmark.circle.fill", "", false},
    };
    for (const auto& c : cases) {
        // All three inputs are set for each row, so nothing is left from the row before.
        model.setDeployStage(c.stage);
        model.setDeployState(c.state);
        model.setHasPendingChanges(c.pending);
        EXPECT_EQ(status.text(), c.text) << c.name;
        EXPECT_EQ(status.symbol(), c.symbol) << c.name;
        EXPECT_EQ(status.toolTip(), c.tooltip) << c.name;
        EXPECT_EQ(status.isSpinning(), c.spinning) << c.name;
    }
}

TEST_F(ShellTests, DeployStatusFadesTheAppliedLabelInAndOut) {
    using State = SettingsModel::DeployState;
    DeployStatus status(model);
    model.setDeployState(State::succeeded(Date{}));
    EXPECT_EQ(status.text(), "已生效");
    // Read before any event is handled: the label has its text at once, but its fade has only
    // begun.
    EXPECT_LT(status.opacity(), 1.0);
    WAIT_EQ(status.opacity(), 1.0);

    model.setDeployState(State::idle());
    // Going idle starts the fade-out and keeps the text until that ends. Only then is the text
    // empty, with the opacity already at 0.
    EXPECT_EQ(status.text(), "已生效");
    WAIT_EQ(status.text(), "");
    EXPECT_EQ(status.opacity(), 0.0);

    // Other content replaces it at once, fully opaque.
    model.setDeployState(State::succeeded(Date{}));
    // Comes while the label is still fading in, so it also shows that new content doesn't inherit
    // the half-finished opacity.
    model.setHasPendingChanges(true);
    EXPECT_EQ(status.text(), "即将应用…");
    EXPECT_EQ(status.opacity(), 1.0);
}

TEST_F(ShellTests, DeployStatusReadsTheImportReportEachTime) {
    DeployStatus status(model);
    model.setJustImported(true);
    model.setDeployState(SettingsModel::DeployState::succeeded(Date{}));
    EXPECT_EQ(status.text(), "已生效");  // no report yet

    SquirrelImporter::Report report;
    report.source = "/tmp/Rime";
    report.warnings = {"无法合并 2 个快照", "配色方案未迁移"};
    report.save(model.paths());
    // Passing through deploying makes the second success a real change; set directly, it would
    // equal the state already held.
    model.setDeployState(SettingsModel::DeployState::deploying());
    model.setDeployState(SettingsModel::DeployState::succeeded(Date{}));
    EXPECT_EQ(status.text(), "配置已生效，导入有提醒");
    EXPECT_EQ(status.symbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(status.toolTip(), "无法合并 2 个快照\n配色方案未迁移");

    // Imported while the frontend wasn't running: the warnings wait in the tip.
    model.setDeployState(SettingsModel::DeployState::succeeded(Date{}, "IBus"));
    // The note about the next start wins over the warning label, so the tip is the only place left
    // for the warnings.
    EXPECT_EQ(status.text(), "IBus 下次启动时生效");
    EXPECT_EQ(status.toolTip(), "无法合并 2 个快照\n配色方案未迁移");

    // The report is still on disk, but it counts only while the model says that an import has just
    // happened.
    model.setJustImported(false);
    model.setDeployState(SettingsModel::DeployState::succeeded(Date{}));
    EXPECT_EQ(status.text(), "已生效");
}

TEST_F(ShellTests, RetryRunsAManualDeploy) {
    DeployButton button(model);
    EXPECT_EQ(button.text(), "重试");
    EXPECT_EQ(button.toolTip(), "完整重新部署（Ctrl+Shift+R）");
    EXPECT_FALSE(button.isWanted());
    model.setDeployState(SettingsModel::DeployState::failed("旧的失败"));
    EXPECT_TRUE(button.isWanted());
    // Compared after the deploy, to show that a retry doesn't count as a change of settings.
    const int changes = model.changeCount();
    // How the deploy ends is left open: a success or a failure with another text will do. The wait
    // also outlasts the deploying state, so the deploy has finished before the test goes on.
    button.click();
    // Automatic deploys are paused, so only a manual one can have run.
    WAIT_LONG(model.deployState() != SettingsModel::DeployState::failed("旧的失败") &&
              model.deployState().kind != SettingsModel::DeployState::Kind::deploying);
    EXPECT_EQ(model.changeCount(), changes);
}

TEST_F(ShellTests, ProgressBarWidthFadeAndAccessibility) {
    // Must be declared before the bar. Locals are destroyed in reverse, so the bar leaves its
    // parent first; the other way round the column would delete a child that lives on the stack.
    QWidget column;
    column.resize(600, 400);
    DeployProgressBar bar(model, &column);
    bar.setGeometry(0, 0, 600, DeployProgressBar::height);
    column.show();
    EXPECT_TRUE(bar.isHidden());
    // The bar lies over the column's content, so clicks have to pass through it.
    EXPECT_TRUE(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(bar.accessibleName(), "正在应用设置");

    model.setDeployProgress(0.004);
    EXPECT_FALSE(bar.isHidden());
    // 0.004 of 600 would be 2.4, which is raised to the least width of 8. The first width is there
    // without a wait, while later ones are reached gradually, such as 0.5 of 600 giving 300.
    EXPECT_EQ(bar.barWidth(), 8);
    model.setDeployProgress(0.5);
    WAIT_EQ(bar.barWidth(), 300.0);
    EXPECT_EQ(bar.opacity(), 1.0);
    model.setDeployProgress(0.999);
    // The percentage is cut off, not rounded, so 99.9 reads as "99%" and 100% is not announced
    // before the end.
    EXPECT_EQ(bar.accessibleDescription(), "99%");
    model.setDeployProgress(1.0);
    WAIT_EQ(bar.barWidth(), 600.0);
    // A full bar fades away by itself, but only the empty progress below hides the widget.
    WAIT_EQ(bar.opacity(), 0.0);
    model.setDeployProgress(std::nullopt);
    EXPECT_TRUE(bar.isHidden());
}

// What goes wrong with the workspace on disk reaches the banner as a Chinese
// sentence naming the file or folder and what to do, never as the library's
// English; and nothing on disk is lost on the way.
TEST(ShellFileErrorTests, TheBannerTellsFileErrorsInChinese) {
    namespace fs = std::filesystem;
    // Each case first damages the workspace, then makes a change that has to write there, and
    // states the part of the sentence that fits the damage. Each spoil step leaves something
    // called or containing "kept", by which a loss can be noticed.
    const struct {
        const char* name;
        std::function<fs::path(ModelWorkspace&)> spoil;  // gives the file or folder the banner names
        std::function<void(SettingsModel&)> write;
        std::string says;
    } cases[] = {
        {"the workspace is a file",
         [](ModelWorkspace& workspace) {
             fs::remove_all(workspace.userDir());
             writeFile(workspace.userDir(), "kept");
             return workspace.userDir();
         },
         [](SettingsModel& model) { model.set(ConfigValue(8), *model.catalog().setting("menu.page_size")); },
         "是一个文件，但这里需要的是文件夹"},
        {"a folder where the phrase table belongs",
         [](ModelWorkspace& workspace) {
             const fs::path table = workspace.model().store().phraseTableURL(workspace.model().phraseTable());
             // Creates a folder at the very path of the file, with a folder inside it, so a
             // removal or replacement would show.
             fs::create_directories(table / "kept");
             return table;
         },
         [](SettingsModel& model) {
             model.setPhrases(CustomPhrases(CustomPhrases::defaultHeader(), {CustomPhrases::Phrase("你好", "nh")}));
             model.savePhrases();
         },
         "是一个文件夹，但这里需要的是文件"},
        {"a folder where a settings file belongs",
         [](ModelWorkspace& workspace) {
             const fs::path layer = workspace.model().paths().generatedDir() / "default.yaml";
             fs::create_directories(layer / "kept");
             return layer;
         },
         [](SettingsModel& model) { model.set(ConfigValue(8), *model.catalog().setting("menu.page_size")); },
         "是一个文件夹，但这里需要的是文件"},
    };
    for (const auto& c : cases) {
        // A new workspace for each case, as the damage is never undone.
        ModelWorkspace workspace;
        const fs::path named = c.spoil(workspace);
        c.write(workspace.model());
        ASSERT_TRUE(workspace.model().lastError()) << c.name;
        const std::string shown = *workspace.model().lastError();
        EXPECT_NE(shown.find("「" + named.string() + "」"), std::string::npos) << c.name << ": " << shown;
        EXPECT_NE(shown.find(c.says), std::string::npos) << c.name << ": " << shown;
        EXPECT_NE(shown.find("然后再试一次"), std::string::npos) << c.name << ": " << shown;
        // The standard library's own error text contains "filesystem", so finding it would mean
        // that the raw exception message reached the banner.
        EXPECT_EQ(shown.find("filesystem"), std::string::npos) << c.name << ": " << shown;
        // Folders are judged by their child, and the file by its content. Below a plain file
        // exists() is simply false, and readFile runs only then, so it is not called on a folder
        // that kept its child.
        EXPECT_TRUE(fs::exists(named / "kept") || readFile(named) == "kept") << c.name;
    }

    // A workspace that can't be written (read-only, or locked against changes).
    ModelWorkspace workspace;
    const fs::path folder = workspace.model().paths().generatedDir();
    // The folder has to exist before it can be locked.
    fs::create_directories(folder);
    UnwritableFolder locked(folder);
    // An administrator, for example, can write in spite of the permission bits; the write would
    // succeed and there would be no error to check.
    if (!locked.works()) GTEST_SKIP() << "no way to make a folder unwritable here";
    workspace.model().set(ConfigValue(8), *workspace.model().catalog().setting("menu.page_size"));
    ASSERT_TRUE(workspace.model().lastError());
    const std::string shown = *workspace.model().lastError();
    // The closing quotation mark is left out, since the path named may be that of a file inside
    // the folder.
    EXPECT_NE(shown.find("没有权限读写「" + folder.string()), std::string::npos) << shown;
    EXPECT_NE(shown.find("请检查它的权限，然后再试一次"), std::string::npos) << shown;
}

} // namespace
} // namespace tovi::test

#include "ShellTests.moc"
