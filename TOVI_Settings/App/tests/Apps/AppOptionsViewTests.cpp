/*
 * Drives the application options pane from both ends: the texts and states of its widgets, and the
 * options kept in the model's store. The first tests call static text helpers with hand-made
 * suggestions; the rest use a fixture that prepares applications on disk and let the pane work
 * over the fixture's SettingsModel. A scan moves the model through its phases to a review, the
 * user's choices there become stored options, and the list of configured applications shows what
 * the store holds. Widgets follow the model through the event loop, so the tests call settle()
 * after an action, and waitUntil() for a scan, before reading the pane again. Rows are found by
 * object name, which is the application's identifier.
 */
#include "TOVI_Settings/App/Apps/AppOptionsView.h"
#include "TOVI_Settings/App/Shared/LaunchOptions.h"
#include "TOVI_Settings/App/Apps/SmartSetupCard.h"
#include "TOVI_Settings/App/Shared/ApplicationIcon.h"
#include "TOVI_Settings/App/Shared/SuggestionRow.h"
#include "TOVI_Settings/App/Usage/AppInfo.h"
#include "TOVI_Settings/App/tests/DesktopEntryFixture.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/Collapsible.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/tests/BundleFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>

namespace tovi::test {
namespace {

using Phase = SettingsModel::AppScanPhase;
using Mode = SettingsStore::AppOption::InitialMode;
using Suggestion = AppRecommendations::Suggestion;
using Header = SmartSetupCard::Header;

// Repeats because handling one event can post further ones. Deferred deletes are sent by hand
// since processEvents() called outside a running event loop does not deliver them; without that,
// rows given to deleteLater() would still be found as children.
void settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The id doubles as the title. An unset selectedByDefault and true both count as recommended in
// the header's title, while false counts as optional.
AppRecommendations::Rule rule(const std::string& id, std::optional<bool> selectedByDefault,
                              std::map<std::string, bool> options = {{"ascii_mode", true}}) {
    AppRecommendations::Rule made;
    made.id = id;
    made.title = id;
    made.reason = "因为 " + id;
    made.options = std::move(options);
    made.selectedByDefault = selectedByDefault;
    return made;
}

// The tick is passed apart from the rule's default, so a case can hold an optional suggestion that
// is ticked or one that is not.
Suggestion suggestion(const std::string& bundleID, const AppRecommendations::Rule& rule, bool selected) {
    return Suggestion({bundleID, bundleID, std::nullopt, std::nullopt}, rule, selected);
}

// The header is computed from the phase and the suggestions alone, so the wording can be checked
// without building a card.
TEST(SmartSetupCardTests, HeaderOfEveryPhase) {
    const auto recommended = rule("terminals", std::nullopt);
    const auto optional = rule("tools", false);
    const QString idleDetail = "扫描已安装的应用，按推荐方案配好：终端、代码编辑器和启动器默认英文，Vim 类编辑器开启 Vim 模式。确认后才会写入，不会改动已有设置。";
    const QString reviewDetail = "已按推荐预先选好中文或英文，可以逐个修改；只应用勾选的项。";
    struct Case {
        Phase phase;
        std::vector<Suggestion> suggestions;
        Header header;
    };
    // The title counts by rule and the button counts by tick. With a recommended and ticked, b
    // optional and unticked, c optional and ticked, the title says 1 recommended and 2 optional,
    // and the button says 2, for a and c. The optional half of the title is dropped when there are
    // no optional suggestions, but a recommended count of 0 is still written out. A review without
    // suggestions gets a wording of its own.
    const std::vector<Case> cases{
        {Phase::idle(), {}, {"智能配置", idleDetail, "wand.and.stars", false, {"开始扫描"}}},
        {Phase::scanning(0, "", std::nullopt), {}, {"正在扫描已安装的应用…", "准备中", "wand.and.stars", false, {}}},
        {Phase::scanning(0.4, "Kitty", "/Applications/Kitty.app"), {}, {"正在扫描已安装的应用…", "Kitty", "wand.and.stars", false, {}}},
        {Phase::review(), {}, {"没有新的推荐", "已安装的应用都已按推荐配置，或不需要特殊处理。", "checkmark.circle.fill", true, {"完成"}}},
        {Phase::review(),
         {suggestion("a", recommended, true), suggestion("b", optional, false), suggestion("c", optional, true)},
         {"找到 1 个推荐配置，另有 2 个可选", reviewDetail, "wand.and.stars", false, {"取消", "应用 2 项"}}},
        {Phase::review(),
         {suggestion("b", optional, false), suggestion("c", optional, false)},
         {"找到 0 个推荐配置，另有 2 个可选", reviewDetail, "wand.and.stars", false, {"取消", "应用 0 项"}}},
        {Phase::review(),
         {suggestion("a", recommended, true), suggestion("d", rule("vim", true), true)},
         {"找到 2 个推荐配置", reviewDetail, "wand.and.stars", false, {"取消", "应用 2 项"}}},
        {Phase::applied(3), {}, {"已配置 3 个应用", "已自动应用到输入法，可在下方逐个调整。", "checkmark.circle.fill", true, {"重新扫描"}}},
        {Phase::applied(0), {}, {"没有需要新增的配置", "", "checkmark.circle.fill", true, {"重新扫描"}}},
    };
    // The title is added to the failure message because the loop otherwise gives no hint which
    // case failed.
    for (const auto& [phase, suggestions, header] : cases)
        EXPECT_EQ(SmartSetupCard::header(phase, suggestions), header) << header.title.toStdString();

    // The percentage is cut, not rounded: 0.999 gives 99%, so 100% does not appear before the work
    // is complete.
    const std::vector<std::pair<double, QString>> percents{{0, "0%"}, {0.5, "50%"}, {0.999, "99%"}, {1.0, "100%"}};
    for (const auto& [fraction, text] : percents) EXPECT_EQ(SmartSetupCard::percentText(fraction), text) << fraction;
}

TEST(SmartSetupCardTests, ExtrasNameTheSetFlags) {
    // A flag is named when its value is true, not merely when its key is present. The input state
    // is left out because the row has a picker for it. Vim comes before no_inline although the map
    // iterates them the other way round, so the order of the text must not come from the map.
    const std::vector<std::pair<std::map<std::string, bool>, QString>> cases{
        {{{"ascii_mode", true}}, ""},
        {{{"ascii_mode", true}, {"no_inline", true}}, "不内联"},
        {{{"vim_mode", true}, {"no_inline", true}}, "Vim 模式 · 不内联"},
        {{{"vim_mode", false}, {"no_inline", false}}, ""},
    };
    for (const auto& [options, extras] : cases)
        EXPECT_EQ(SuggestionRow::extras(suggestion("x", rule("r", true, options), true)), extras) << extras.toStdString();
}

// A workspace whose home holds fixture application bundles and whose rules
// name them: a terminal (recommended, with the system Terminal), a
// developer-tools category (optional) and a folder without a bundle.
class AppsPaneTest : public ::testing::Test {
protected:
    // The files have to be in place before a test starts a scan. A full scan then gives three
    // suggestions: Kitty by its bundle identifier, the system Terminal, for which no bundle is
    // written here, and Studio by its category.
    AppsPaneTest() {
        const auto apps = workspace.home() / "Applications";
        writeBundle(apps / "Kitty.app", {{"CFBundleIdentifier", std::string("net.kovidgoyal.kitty")}}, PlistFormat::xml);
        writeBundle(apps / "Studio.app",
                    {{"CFBundleIdentifier", std::string("com.example.studio")},
                     {"LSApplicationCategoryType", std::string("public.app-category.developer-tools")}},
                    PlistFormat::xml);
        // There is a Contents folder but no Info.plist in it, so no identifier can be read from
        // this one.
        std::filesystem::create_directories(apps / "Broken.app" / "Contents");
        // The terminals rule leaves out selected_by_default, so its suggestions start ticked; the
        // tools rule sets it to false, so Studio starts unticked.
        writeFile(workspace.userDir() / "tovi" / "app-recommendations.json", R"({"version": 1, "rules": [
            {"id": "terminals", "title": "终端", "reason": "命令行以英文为主。",
             "options": {"ascii_mode": true, "no_inline": true},
             "bundle_ids": ["net.kovidgoyal.kitty"], "system_bundle_ids": ["com.apple.Terminal"]},
            {"id": "tools", "title": "开发工具", "reason": "按需开启。", "options": {"ascii_mode": true},
             "categories": ["public.app-category.developer-tools"], "selected_by_default": false}]})");
    }
    // A test may replace FilePanels::chooseFolder with a lambda that refers to its local
    // variables. Resetting it here keeps a later test from calling into variables that are gone.
    ~AppsPaneTest() override { FilePanels::resetToDialogs(); }

    // The caller owns the view, which works on the fixture's model. Held in a local variable of
    // the test, it is destroyed before the workspace is.
    std::unique_ptr<AppOptionsView> shownPane(bool smartSetup = false) {
        auto view = std::make_unique<AppOptionsView>(model(), smartSetup);
        view->resize(900, 1400);
        view->show();
        settle();
        return view;
    }
    SettingsModel& model() { return workspace.model(); }
    // Read from the store at each call, so a comparison after an action sees the stored state and
    // not what a row happens to display.
    std::vector<SettingsStore::AppOption> stored() { return model().store().appOptions(); }
    std::filesystem::path kitty() const { return workspace.home() / "Applications" / "Kitty.app"; }

    // A suggestion row and a configured row can carry the same identifier, so hidden matches are
    // skipped. Settling first lets pending rebuilds finish, which also means that a row pointer
    // fetched earlier may no longer be valid after this call. Returns null when no visible row has
    // the name.
    static QWidget* row(const QWidget& view, const std::string& bundleID) {
        settle();
        for (QWidget* found : view.findChildren<QWidget*>(QString::fromStdString(bundleID)))
            if (found->isVisibleTo(&view)) return found;
        return nullptr;
    }
    // Null as well when the visible row is a configured one, so asserting on the result also
    // proves which kind of row is shown.
    static SuggestionRow* suggestionRow(const QWidget& view, const std::string& bundleID) {
        return dynamic_cast<SuggestionRow*>(row(view, bundleID));
    }
    static QCheckBox* flag(const QWidget* row, const QString& title) {
        for (QCheckBox* box : row->findChildren<QCheckBox*>())
            if (box->text() == title) return box;
        return nullptr;
    }

    ModelWorkspace workspace;
};

// The steps share one pane and one store, and each starts from what the previous one left, so
// their order matters.
TEST_F(AppsPaneTest, ScanReviewAndApply) {
    auto view = shownPane();
    SmartSetupCard* card = view->smartSetup();
    EXPECT_EQ(view->listHeader(), "");

    // Before the first report.
    model().setAppScanPhase(Phase::scanning(0, "", std::nullopt));
    settle();
    EXPECT_EQ(card->detailText(), "准备中");
    EXPECT_EQ(card->findChild<QLabel*>("percent")->text(), "0%");
    EXPECT_EQ(dynamic_cast<SymbolLabel*>(card->findChild<QWidget*>("scanIcon"))->symbol(), "app.dashed");
    // The start button belongs to the idle header, so the phase set by hand has to be taken back
    // before the real scan.
    model().setAppScanPhase(Phase::idle());
    settle();

    QTest::mouseClick(card->button("开始扫描"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model().appScanPhase().kind == Phase::Kind::review; }));
    settle();
    // Kitty and Terminal are the recommended two and Studio the optional one. Only the recommended
    // ones start ticked, hence 2 on the button out of 3 suggestions.
    EXPECT_EQ(card->titleText(), "找到 2 个推荐配置，另有 1 个可选");
    ASSERT_TRUE(card->button("应用 2 项"));

    // Groups in rule order: the terminals open, the optional tools closed.
    auto* terminals = card->findChild<QWidget*>("terminals");
    auto* tools = card->findChild<QWidget*>("tools");
    ASSERT_TRUE(terminals && tools);
    EXPECT_LT(terminals->mapTo(card, QPoint()).y(), tools->mapTo(card, QPoint()).y());
    auto* collapsible = tools->findChild<Collapsible*>();
    ASSERT_TRUE(collapsible);
    EXPECT_FALSE(collapsible->isExpanded());
    EXPECT_EQ(collapsible->header()->text(), "开发工具（1 个，可选）");
    SuggestionRow* kittyRow = suggestionRow(*view, "net.kovidgoyal.kitty");
    SuggestionRow* terminalRow = suggestionRow(*view, "com.apple.Terminal");
    ASSERT_TRUE(kittyRow && terminalRow);
    QStringList kittyTexts;
    for (const QLabel* text : kittyRow->findChildren<QLabel*>()) kittyTexts << text->text();
    // Comes from no_inline in the terminals rule.
    EXPECT_TRUE(kittyTexts.contains("不内联"));
    EXPECT_EQ(kittyRow->checkbox()->accessibleName(), "应用到 Kitty");
    EXPECT_EQ(kittyRow->modePicker()->accessibleName(), "Kitty 进入时的输入状态");
    EXPECT_EQ(kittyRow->modePicker()->value(), 1);  // English
    // The names line up under the column header.
    const auto* appsColumn = terminals->findChild<QLabel*>("appsColumn");
    const QLabel* kittyName = nullptr;
    for (const QLabel* text : kittyRow->findChildren<QLabel*>())
        if (text->text() == "Kitty") kittyName = text;
    ASSERT_TRUE(kittyName);
    // The column label's text starts at its indent and not at its left edge, so that point is
    // compared with the name's left edge, both in the card's coordinates.
    EXPECT_EQ(appsColumn->mapTo(card, QPoint(appsColumn->indent(), 0)).x(), kittyName->mapTo(card, QPoint()).x());

    // Unticking both: nothing to apply, the rows fade.
    QTest::mouseClick(kittyRow->checkbox(), Qt::LeftButton);
    settle();
    // Looked up afresh, since the first click may have led to the rows being replaced and
    // terminalRow would then dangle.
    QTest::mouseClick(suggestionRow(*view, "com.apple.Terminal")->checkbox(), Qt::LeftButton);
    settle();
    // Buttons are found by caption, so the lookup itself checks the count. With nothing ticked the
    // button stays in place but is disabled.
    EXPECT_FALSE(card->button("应用 0 项")->isEnabled());
    kittyRow = suggestionRow(*view, "net.kovidgoyal.kitty");
    // An effect that is disabled leaves the row at full strength whatever its opacity says, so
    // both properties are checked.
    auto* dimmed = static_cast<QGraphicsOpacityEffect*>(kittyRow->graphicsEffect());
    EXPECT_TRUE(dimmed->isEnabled());
    EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.62);
    QTest::qWait(350);  // the header has faded in
    saveScreenshot(card->grab().toImage(), "apps-unticked-light");

    // A mode chosen on an unticked row ticks it.
    emit kittyRow->modePicker()->activated(0);
    settle();
    EXPECT_TRUE(model().appSuggestions()[0].selected);
    // The choice is kept on the suggestion in the model and replaces the English proposed by the
    // rule. Terminal is still unticked, so the count goes from 0 to 1.
    EXPECT_EQ(model().appSuggestions()[0].initialMode, Mode::Chinese);
    ASSERT_TRUE(card->button("应用 1 项"));
    EXPECT_TRUE(card->button("应用 1 项")->isEnabled());

    QTest::mouseClick(card->button("应用 1 项"), Qt::LeftButton);
    settle();
    EXPECT_EQ(card->titleText(), "已配置 1 个应用");
    ASSERT_EQ(stored().size(), 1u);
    // The three flags are, in order, no inline, Vim mode and English punctuation. The first is
    // true through the rule's no_inline, the mode is the one picked by hand, and Terminal was
    // unticked and so is not written.
    EXPECT_EQ(stored()[0], (SettingsStore::AppOption{"net.kovidgoyal.kitty", Mode::Chinese, true, false, false}));
    EXPECT_EQ(view->listHeader(), "已配置的应用");
    EXPECT_EQ(row(*view, "net.kovidgoyal.kitty")->findChild<QLabel*>("name")->text(), "Kitty");

    // A new review, cancelled, writes nothing.
    QTest::mouseClick(card->button("重新扫描"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model().appScanPhase().kind == Phase::Kind::review; }));
    settle();
    // Kitty now has a stored option and is no longer suggested, which leaves Terminal as the
    // recommended one and Studio as the optional one.
    EXPECT_EQ(card->titleText(), "找到 1 个推荐配置，另有 1 个可选");
    QTest::mouseClick(card->button("取消"), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().appScanPhase(), Phase::idle());
    EXPECT_TRUE(model().appSuggestions().empty());
    EXPECT_EQ(stored().size(), 1u);

    // "完成" of an empty review likewise.
    model().setAppScanPhase(Phase::review());
    // Cancelling emptied the suggestions, so setting the phase alone is enough to get a review
    // with nothing in it.
    settle();
    EXPECT_EQ(card->titleText(), "没有新的推荐");
    QTest::mouseClick(card->button("完成"), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().appScanPhase(), Phase::idle());
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(AppsPaneTest, RowsWriteTheWholeOptionAndShowTheStore) {
    // No bundle with this identifier exists in the workspace, so the row has to fall back to the
    // identifier as its name and to the dashed symbol as its icon.
    model().setAppOption({"com.example.gone", Mode::English, false, false, false});
    model().setAppOption({"net.kovidgoyal.kitty", Mode::Chinese, false, true, false});
    ASSERT_EQ(stored().size(), 2u);
    auto view = shownPane();
    // Both pointers are used across the edits below, so the test relies on a changed value
    // updating a row in place and not replacing it.
    QWidget* gone = row(*view, "com.example.gone");
    QWidget* kittyRow = row(*view, "net.kovidgoyal.kitty");
    ASSERT_TRUE(gone && kittyRow);
    // Store order, names from the installed bundles.
    EXPECT_LT(gone->mapTo(view.get(), QPoint()).y(), kittyRow->mapTo(view.get(), QPoint()).y());
    EXPECT_EQ(gone->findChild<QLabel*>("name")->text(), "com.example.gone");
    EXPECT_EQ(dynamic_cast<SymbolLabel*>(gone->findChild<QWidget*>("icon"))->symbol(), "app.dashed");
    EXPECT_EQ(kittyRow->findChild<QLabel*>("name")->text(), "Kitty");
    EXPECT_EQ(kittyRow->findChild<QComboBox*>("mode")->currentText(), "默认中文");
    EXPECT_EQ(flag(kittyRow, "英文标点")->toolTip(), "在这个 App 里打中文时也输出英文标点");

    auto* mode = gone->findChild<QComboBox*>("mode");
    EXPECT_EQ(mode->currentText(), "默认英文");
    // Index 1 is Chinese here, whereas in a suggestion row's picker 1 is English and 0 Chinese.
    // QComboBox emits activated() for a choice by the user and not for setCurrentIndex(), so the
    // signal is sent by hand.
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    settle();
    EXPECT_EQ(stored()[0], (SettingsStore::AppOption{"com.example.gone", Mode::Chinese, false, false, false}));
    EXPECT_TRUE(flag(kittyRow, "Vim")->isChecked());
    flag(kittyRow, "Vim")->click();
    settle();
    // Clearing Vim must leave the mode as it was, because the row writes the complete option and
    // not just the changed flag.
    EXPECT_EQ(stored()[1], (SettingsStore::AppOption{"net.kovidgoyal.kitty", Mode::Chinese, false, false, false}));
    flag(kittyRow, "英文标点")->click();
    settle();
    flag(kittyRow, "不内联")->click();
    settle();
    // Two separate clicks add up: the second write still contains the English punctuation set by
    // the first, while Vim stays off.
    EXPECT_EQ(stored()[1], (SettingsStore::AppOption{"net.kovidgoyal.kitty", Mode::Chinese, true, false, true}));
    EXPECT_TRUE(flag(kittyRow, "不内联")->isChecked());
    EXPECT_TRUE(flag(kittyRow, "英文标点")->isChecked());

    // A failing write shows the stored value again.
    {
        // The inner scope ends the write protection before the removals further down, which have
        // to write again. works() skips the check where the protection has no effect, as for a
        // process running as root.
        UnwritableFolder readOnly(workspace.userDir() / "tovi" / "generated");
        if (readOnly.works()) {
            flag(kittyRow, "Vim")->click();
            settle();
            EXPECT_TRUE(model().lastError().has_value());
            // The click itself had ticked the box, so finding it unticked shows that the row went
            // back to the stored value.
            EXPECT_FALSE(flag(kittyRow, "Vim")->isChecked());
            EXPECT_EQ(stored()[1].vimMode, false);
        }
    }
    model().setLastError(std::nullopt);

    QTest::mouseClick(gone->findChild<SymbolButton*>("trash"), Qt::LeftButton);
    settle();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(row(*view, "com.example.gone"), nullptr);
    QTest::mouseClick(row(*view, "net.kovidgoyal.kitty")->findChild<SymbolButton*>("trash"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(view->listHeader(), "");
}

TEST_F(AppsPaneTest, AddingByHand) {
    // Starts with Chinese and all three flags set, so that any value surviving a second adding
    // would be noticed.
    model().setAppOption({"net.kovidgoyal.kitty", Mode::Chinese, true, true, true});
    auto view = shownPane();
    std::vector<QString> starts;
    std::optional<QString> answer;
    // Stands in for the folder dialog. The answer is captured by reference and can be changed
    // between clicks; while it is empty, the panel behaves as if cancelled.
    FilePanels::chooseFolder = [&](QWidget*, const QString& start, const QString& prompt, const QString&) {
        starts.push_back(start);
        EXPECT_EQ(prompt, "添加");
        return answer;
    };
    auto* add = view->findChild<BorderlessButton*>("addApp");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), "手动添加应用…");

    QTest::mouseClick(add, Qt::LeftButton);  // cancelled
    answer = QString::fromStdString((workspace.home() / "Applications" / "Broken.app").string());
    QTest::mouseClick(add, Qt::LeftButton);  // no identifier
    settle();
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].initialMode, Mode::Chinese);

    answer = QString::fromStdString(kitty().string());
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    // Adding an application that is already configured replaces its option with the defaults,
    // English and no flags. It neither merges the old flags nor creates a second entry.
    EXPECT_EQ(stored(), (std::vector<SettingsStore::AppOption>{{"net.kovidgoyal.kitty", Mode::English, false, false, false}}));
    // Each of the three clicks opened the panel, including the cancelled one and the one that
    // chose a folder without an identifier.
    ASSERT_EQ(starts.size(), 3u);
    // "/Applications" when it exists, else the home folder's.
    const QString expected = QFileInfo(QStringLiteral("/Applications")).isDir()
                                 ? QStringLiteral("/Applications")
                                 : QString::fromStdString((workspace.home() / "Applications").string());
    EXPECT_EQ(starts[0], expected);
}

TEST_F(AppsPaneTest, SmartSetupLaunchOptionScansOncePerBuild) {
    int scans = 0;
    QObject::connect(&model(), &SettingsModel::appScanPhaseChanged, [&] {
        // A scan is counted by its opening phase, at fraction 0 with no name and no path, and not
        // by its later progress reports.
        if (model().appScanPhase() == Phase::scanning(0, "", std::nullopt)) ++scans;
    });
    auto plain = shownPane();
    EXPECT_EQ(scans, 0);

    const bool smartSetup =
        LaunchOptions::hasFlag({"TOVI Settings", "--pane", "apps", "--smart-setup"}, "--smart-setup");
    // The view is not shown and no events are processed before the count is read, so the scan has
    // to start in the constructor. The second view finds it running and adds none, which keeps the
    // count at 1.
    auto first = std::make_unique<AppOptionsView>(model(), smartSetup);
    auto second = std::make_unique<AppOptionsView>(model(), smartSetup);  // while the first scan runs
    EXPECT_EQ(scans, 1);
    ASSERT_TRUE(waitUntil([&] { return model().appScanPhase().kind == Phase::Kind::review; }));
    // The earlier scan has reached its review by now, so a new pane built with the option scans
    // again and the count goes from 1 to 2.
    auto third = shownPane(smartSetup);
    EXPECT_EQ(scans, 2);
    ASSERT_TRUE(waitUntil([&] { return model().appScanPhase().kind == Phase::Kind::review; }));

    // The flag has to match a whole argument; a longer one that begins with the same text does not
    // count.
    auto fourth = shownPane(LaunchOptions::hasFlag({"TOVI Settings", "--smart-setupx"}, "--smart-setup"));
    EXPECT_EQ(scans, 2);
}

// The applications of this desktop are its desktop entries: the review of the
// shipped rules names them by their Chinese names and shows their icons, from
// an absolute image file or from the icon theme; a hidden entry is left out.
class DesktopEntryAppsTest : public ::testing::Test {
protected:
    // The review's rows by identifier.
    std::map<std::string, SuggestionRow*> reviewRows(const AppOptionsView& view) {
        // Visibility is not tested here, so rows inside a closed group are included too.
        std::map<std::string, SuggestionRow*> rows;
        for (SuggestionRow* row : view.findChildren<SuggestionRow*>()) rows[row->objectName().toStdString()] = row;
        return rows;
    }
    static QColor iconCentre(const SuggestionRow* row) {
        // Width and height of a pixmap are in device pixels, as are the coordinates of its image,
        // so halving them hits the centre on a scaled display as well.
        const QPixmap pixmap = row->findChild<QLabel*>("icon")->pixmap();
        return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
    }
    static QString name(const SuggestionRow* row) {
        // Returns the first label with text apart from the icon, which relies on the name coming
        // before the row's other labels.
        for (const QLabel* label : row->findChildren<QLabel*>())
            if (label->objectName() != "icon" && !label->text().isEmpty()) return label->text();
        return {};
    }

    SettingsModel& model() { return workspace.model(); }

    ModelWorkspace workspace;
    // With no XDG_DATA_HOME, the XDG default is .local/share under the home folder, matching where
    // the entries are written; a value from the surrounding environment would point elsewhere. The
    // entries need workspace.home(), so workspace has to be declared before them.
    ScopedEnv dataHome_{"XDG_DATA_HOME", std::nullopt};
    DesktopEntryFixture desktop{workspace.home() / ".local/share"};
};

TEST_F(DesktopEntryAppsTest, TheReviewShowsTheirNamesAndIcons) {
    EXPECT_FALSE(applicationIcon(desktop.entry("kitty")).isNull());
    EXPECT_FALSE(applicationIcon(desktop.entry("org.gnome.Console")).isNull());
    EXPECT_TRUE(applicationIcon(desktop.entry("code")).isNull());  // no such icon in the theme
    EXPECT_TRUE(applicationIcon(desktop.entry("missing")).isNull());

    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Set before the view is built and, being declared first, undone after the view is
        // destroyed, so the view lives entirely under one appearance.
        ForcedAppearance forced(appearance);
        AppOptionsView view(model());
        view.resize(900, 1100);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        model().scanInstalledApps();
        ASSERT_TRUE(waitUntil([&] { return model().appScanPhase().kind == Phase::Kind::review; }));
        settle();
        auto rows = reviewRows(view);
        // Has to stop the test when a row is missing: operator[] on the map would insert a null
        // pointer, and the helpers below dereference it.
        ASSERT_TRUE(rows.count("kitty") && rows.count("org.gnome.Console") && rows.count("code"));
        EXPECT_FALSE(rows.count("org.gnome.Terminal"));  // hidden from the desktop's menus
        EXPECT_EQ(name(rows["org.gnome.Console"]), "控制台");
        EXPECT_EQ(name(rows["kitty"]), "kitty");
        EXPECT_EQ(name(rows["code"]), "Visual Studio Code");
        // QColor::name() gives red, green and blue without alpha, which is why the see-through
        // centre of the fallback icon is checked by its alpha instead.
        EXPECT_EQ(iconCentre(rows["kitty"]).name(), DesktopEntryFixture::kittyColour);
        EXPECT_EQ(iconCentre(rows["org.gnome.Console"]).name(), DesktopEntryFixture::consoleColour);
        EXPECT_EQ(iconCentre(rows["code"]).alpha(), 0);  // the kit's dashed outline, open in the middle
        QTest::qWait(400);  // the rows' entrance
        saveScreenshot(view.grab(QRect(0, 0, 900, 620)).toImage(),
                       std::string("apps-desktop-entries-") +
                           (appearance == Theme::Appearance::light ? "light" : "dark"));
        // The next turn uses the same model. Leaving the phase at review would let its wait
        // succeed on the old result instead of a new scan.
        model().setAppScanPhase(Phase::idle());
        settle();
    }
}

// No scan runs here: the name and icon have to be found from the identifier in the stored option
// alone.
TEST_F(DesktopEntryAppsTest, ConfiguredApplicationsAndUsageNameThemLikeTheDesktop) {
    model().setAppOption({"org.gnome.Console", Mode::English, false, false, false});
    AppOptionsView view(model());
    view.resize(900, 900);
    view.show();
    settle();
    QWidget* console = nullptr;
    for (QWidget* found : view.findChildren<QWidget*>("org.gnome.Console"))
        if (found->isVisibleTo(&view)) console = found;
    ASSERT_TRUE(console);
    EXPECT_EQ(console->findChild<QLabel*>("name")->text(), "控制台");
    const auto* icon = console->findChild<QLabel*>("icon");
    ASSERT_TRUE(icon);
    const QImage picture = icon->pixmap().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2).name(), DesktopEntryFixture::consoleColour);

    // The usage lookup receives just the identifier, no view and no model, and still has to arrive
    // at the same name and icon as the configured row.
    const AppInfo::Entry& usage = AppInfo::lookup("org.gnome.Console");
    EXPECT_EQ(usage.name, "控制台");
    const QImage usageIcon = usage.icon.pixmap(24, 24).toImage();
    // The middle of the 24 by 24 pixmap asked for above.
    EXPECT_EQ(usageIcon.pixelColor(12, 12).name(), DesktopEntryFixture::consoleColour);
}

} // namespace
} // namespace tovi::test
