/*
 * Tests the appearance pane, its scheme gallery and the scrolling to a named section. Pure
 * functions such as scheme selection and grouping are fed small YAML texts in tables; the widgets
 * run on a workspace of their own, where a click writes through the model and the result is read
 * back from the widget, the model's preview of the configuration, or the command-line tool.
 * Several views may share one model, so a change made in one is expected in the others. Palette
 * and forced appearance are application-wide, so tests that change them put them back.
 */
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Appearance/AppearanceView.h"
#include "TOVI_Settings/App/Shared/LaunchOptions.h"
#include "TOVI_Settings/App/Overview/OverviewView.h"
#include "TOVI_Settings/App/Appearance/SchemeGallery.h"
#include "TOVI_Settings/App/Appearance/SchemeTile.h"
#include "TOVI_Settings/Kit/ScreenshotScroll.h"
#include "TOVI_Settings/App/Overview/VersionFooter.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/Switch.h"

#include "TOVICore/tests/SessionBus.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVI_Settings/Kit/tests/Waits.h"
#include "tovi/tests/ToviProcess.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovi::test {
namespace {

// A near-black window with white text, which the pane is expected to recognise as a dark desktop.
QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 32));
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

// A scheme of the given background and text colours.
std::string scheme(const std::string& id, const std::string& back, const std::string& text = "0xFF000000",
                   const std::string& name = "") {
    // Gives one entry in YAML flow style, indented by two spaces to sit below a
    // "preset_color_schemes:" line. Colours are written alpha first, and an empty name leaves the
    // key out, so that the fallback to the id can be tested.
    return "  " + id + ": {color_format: argb, back_color: " + back + ", candidate_text_color: " + text +
           (name.empty() ? "" : ", name: " + name) + "}\n";
}

QStringList ids(const std::vector<SchemeGallery::Entry>& entries) {
    QStringList ids;
    for (const auto& entry : entries) ids.append(QString::fromStdString(entry.id));
    return ids;
}

// The workspace is declared before the model because the reference is initialised from it;
// swapping them would use an unconstructed member.
class AppearanceTests : public ::testing::Test {
protected:
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
};

// ---- The pane ----

TEST_F(AppearanceTests, PreviewFollowsTheDesktopUntilAModeIsChosen) {
    // Kept to undo the palette changes below, which affect the whole application and would
    // otherwise reach later tests.
    const QPalette original = QApplication::palette();
    {
        // Confined to this block, so that the second view follows the desktop palette and not a
        // forced appearance.
        ForcedAppearance forced(Theme::Appearance::dark);
        AppearanceView view(model);
        EXPECT_TRUE(view.isDark());
        EXPECT_EQ(view.modePicker()->value(), 1);
        EXPECT_TRUE(view.gallery()->isDark());
        // A view that is already built follows the change without a turn of the event loop.
        Theme::setForcedAppearance(Theme::Appearance::light);
        EXPECT_FALSE(view.isDark());
        EXPECT_FALSE(view.gallery()->isDark());
        EXPECT_EQ(view.modePicker()->value(), 0);
    }
    AppearanceView view(model);
    view.show();
    EXPECT_FALSE(view.isDark());
    QApplication::setPalette(darkPalette());
    EXPECT_TRUE(view.isDark());
    // The picker may catch up later than isDark(), so this waits for it.
    WAIT_EQ(view.modePicker()->value(), 1);

    view.modePicker()->findChildren<QAbstractButton*>().at(0)->click();  // "浅色"
    // The click stores an explicit choice, and from here on the desktop's appearance no longer
    // matters to this view.
    EXPECT_EQ(view.previewDark(), false);
    EXPECT_FALSE(view.gallery()->isDark());
    // Going to the original palette and back to dark makes a real change of appearance; the 50 ms
    // give a delayed update time to show up before the view is checked to be still light.
    QApplication::setPalette(original);
    QApplication::setPalette(darkPalette());
    QTest::qWait(50);
    EXPECT_FALSE(view.isDark());
    EXPECT_EQ(view.modePicker()->value(), 0);
    EXPECT_FALSE(view.gallery()->isDark());
    QApplication::setPalette(original);
    EXPECT_EQ(view.modePicker()->text(0), "浅色");
    EXPECT_EQ(view.modePicker()->text(1), "深色");
    EXPECT_EQ(view.modePicker()->accessibleName(), "预览模式");
}

TEST_F(AppearanceTests, ContrastWarning) {
    // The limit is 3.0 and applies to the unrounded ratio, while the text shows one decimal. So
    // 2.96 warns although it reads "3.0:1", and exactly 3.0 doesn't. A ratio that isn't a number
    // gives no warning.
    const struct {
        double ratio;
        std::optional<QString> warning;
    } cases[] = {
        {2.43, "当前配色文字对比度偏低（2.4:1），可能看不清。"},
        {2.96, "当前配色文字对比度偏低（3.0:1），可能看不清。"},
        {1.0, "当前配色文字对比度偏低（1.0:1），可能看不清。"},
        {3.0, std::nullopt},
        {7.2, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AppearanceView::contrastWarning(c.ratio), c.warning) << c.ratio;

    // A scheme of the user's own with grey text on white.
    AppearanceView view(model, false);
    EXPECT_EQ(view.warning(), "");
    PanelTheme faint = PanelTheme::fallback();
    faint.backColor = ThemeColor{1, 1, 1, 1};
    faint.candidateTextColor = ThemeColor{0.62, 0.62, 0.62, 1};
    model.customizeScheme(faint);
    // Computed from the same previewed configuration the pane uses, so the expected text needs no
    // fixed number. The assertion makes sure that the scheme is faint enough for a warning to
    // exist before it is dereferenced.
    const double ratio = PanelTheme(model.store().previewFrontend(), false).minimumTextContrast();
    ASSERT_LT(ratio, 3.0);
    EXPECT_EQ(view.warning(), *AppearanceView::contrastWarning(ratio));
}

TEST_F(AppearanceTests, OwnSchemeFollowsOnlyTheLightKey) {
    // Only a plain value equal to the own scheme's id under the light key counts. A list or map
    // containing the id doesn't, nor does the id under the dark key alone.
    const struct {
        const char* yaml;
        bool shown;
    } cases[] = {
        {"style: {}", false},
        {"style: {color_scheme: [tovi_custom]}", false},
        {"style: {color_scheme: {tovi_custom: 1}}", false},
        {"style: {color_scheme: tovi_light}", false},
        {"style: {color_scheme: tovi_custom}", true},
        {"style: {color_scheme: tovi_light, color_scheme_dark: tovi_custom}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppearanceView::showsOwnScheme(ConfigValue::parse(c.yaml)), c.shown) << c.yaml;

    // Previews dark on purpose: the section must follow the light key whichever mode is previewed.
    AppearanceView view(model, true);
    // isHidden() is asked, not isVisible(), because the view is never shown and nothing in it
    // would count as visible.
    EXPECT_TRUE(view.ownSchemeSection()->isHidden());
    view.gallery()->customizeButton()->click();
    EXPECT_FALSE(view.ownSchemeSection()->isHidden());
    QStringList rows;
    for (const SettingRow* row : descendants<SettingRow>(view.ownSchemeSection())) rows.append(row->objectName());
    EXPECT_EQ(rows.size(), 13);
    for (const QString& id : rows) EXPECT_TRUE(id.startsWith("appearance.")) << id.toStdString();
    // Both galleries mark the own scheme, titled as the model names it.
    for (const bool dark : {false, true}) {
        // Customizing has set both the light and the dark key, so the gallery of either mode marks
        // exactly this one tile.
        SchemeGallery gallery(model, dark);
        QStringList selected;
        for (const SchemeTile* tile : gallery.tiles())
            if (tile->isSelected()) selected.append(tile->objectName() + " " + tile->name());
        EXPECT_EQ(selected, QStringList{"tovi_custom 我的配色"}) << dark;
    }
    // Another light scheme removes the section, though the dark key keeps the own scheme.
    AppearanceView light(model, false);
    // Clicked in another view on the same model; the first view must notice through the model. A
    // light gallery writes the light key only, which is why the dark key still names the own
    // scheme afterwards.
    light.gallery()->findChild<SchemeTile*>("tovi_jade")->click();
    EXPECT_TRUE(view.ownSchemeSection()->isHidden());
    EXPECT_EQ(*SchemeGallery::selectedID(model.store().previewFrontend(), true), "tovi_custom");
}

TEST_F(AppearanceTests, SettingRowsInTheirSections) {
    AppearanceView view(model);
    // Finds the section by its object name and lists its rows' ids in the order found, so moving a
    // row or renaming a section shows up here.
    const auto rowIDs = [&](const char* section) {
        QStringList ids;
        for (const SettingRow* row : descendants<SettingRow>(view.findChild<QWidget*>(section)))
            ids.append(row->objectName());
        return ids;
    };
    EXPECT_EQ(rowIDs("layout"), QStringList({"appearance.candidate_list_layout", "appearance.inline_preedit",
                                             "appearance.inline_candidate", "appearance.translucency",
                                             "appearance.alpha"}));
    EXPECT_EQ(rowIDs("fonts").size(), 7);
    EXPECT_EQ(rowIDs("sizes").size(), 8);
    EXPECT_EQ(rowIDs("sizes").first(), "appearance.max_width");
}

TEST_F(AppearanceTests, MenuButtonSwitchWritesTheFlagOnly) {
    AppearanceView view(model);
    EXPECT_TRUE(view.menuButtonSwitch()->isChecked());
    EXPECT_EQ(view.menuButtonSwitch()->accessibleName(), "在候选窗末尾显示 TOVI 菜单按钮");
    // Must exist before the click, or the notification could be sent before anyone listens.
    NotificationObserver observer;
    view.menuButtonSwitch()->click();
    // Loaded afresh from the workspace's files, which proves that the click saved the flag. It
    // isn't part of the configuration awaiting deployment, so no pending change may appear.
    EXPECT_FALSE(TOVIFeatures::load(model.paths()).panelMenuButton);
    EXPECT_FALSE(view.menuButtonSwitch()->isChecked());
    EXPECT_FALSE(model.hasPendingChanges());
    // Asks in slices of 20 ms until the notification has arrived; the comparison after it also
    // fails if other names came along.
    WAIT_TRUE(!observer.names(std::chrono::milliseconds(20)).empty());
    EXPECT_EQ(observer.names(), std::vector<std::string>{"app.brelt.tovi.features"});

    // A screen reader's toggle writes it as well, and so does Space.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.menuButtonSwitch());
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    // The flag is off after the click, so this action turns it on and the Space below turns it off
    // again. Each route has to write the file, not just move the switch.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(TOVIFeatures::load(model.paths()).panelMenuButton);
    EXPECT_TRUE(accessible->state().checked);
    QTest::keyClick(view.menuButtonSwitch(), Qt::Key_Space);
    EXPECT_FALSE(TOVIFeatures::load(model.paths()).panelMenuButton);
}

// ---- The gallery ----

TEST(SchemeGalleryTests, SelectedID) {
    // Dark mode uses the dark key if it holds a plain value and otherwise falls back to the light
    // key: with "a" and a list, "a" is selected. Light mode never falls back to the dark key, and
    // a map under the light key selects nothing.
    const struct {
        const char* yaml;
        bool dark;
        std::optional<std::string> selected;
    } cases[] = {
        {"style: {color_scheme: a}", true, "a"},
        {"style: {color_scheme: a, color_scheme_dark: [b]}", true, "a"},
        {"style: {color_scheme: a, color_scheme_dark: b}", true, "b"},
        {"style: {color_scheme: a, color_scheme_dark: b}", false, "a"},
        {"style: {color_scheme_dark: b}", false, std::nullopt},
        {"style: {}", true, std::nullopt},
        {"style: {color_scheme: {x: 1}}", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SchemeGallery::selectedID(ConfigValue::parse(c.yaml), c.dark), c.selected) << c.yaml << c.dark;
}

TEST(SchemeGalleryTests, Groups) {
    // "glass" has a black background with alpha 0x20, about 13 % opaque, and still belongs with
    // the dark schemes. "paper" and "snow" share a name to show that entries are told apart by id.
    const std::string mixed = "preset_color_schemes:\n" + scheme("paper", "0xFFFFFFFF", "0xFF000000", "纸") +
                              scheme("night", "0xFF101010", "0xFFFFFFFF") +
                              scheme("glass", "0x20000000", "0xFFFFFFFF") + scheme("snow", "0xFFF0F0F0", "0xFF000000", "纸");
    const std::string allLight = "preset_color_schemes:\n" + scheme("a", "0xFFFFFFFF") + scheme("b", "0xFFEEEEEE");
    // Schemes are grouped by their background, the gallery's own mode first, and keep the file's
    // order within a group. A group without schemes is left out, so all-light input gives one
    // heading even in dark mode. Anything but a map of schemes gives no groups.
    const struct {
        std::string yaml;
        bool dark;
        QStringList titles;
        std::vector<QStringList> ids;
    } cases[] = {
        {mixed, false, {"浅色配色", "深色配色"}, {{"paper", "snow"}, {"night", "glass"}}},
        {mixed, true, {"深色配色", "浅色配色"}, {{"night", "glass"}, {"paper", "snow"}}},
        {allLight, true, {"浅色配色"}, {{"a", "b"}}},
        {"preset_color_schemes: [a]", false, {}, {}},
        {"style: {}", true, {}, {}},
    };
    for (const auto& c : cases) {
        const auto groups = SchemeGallery::groups(ConfigValue::parse(c.yaml), c.dark);
        QStringList titles;
        std::vector<QStringList> groupIDs;
        for (const auto& group : groups) {
            titles.append(group.title);
            groupIDs.push_back(ids(group.items));
        }
        EXPECT_EQ(titles, c.titles) << c.yaml;
        EXPECT_EQ(groupIDs, c.ids) << c.yaml;
    }
    // Names: the scheme's own, else its id; equal names stay two entries.
    const auto groups = SchemeGallery::groups(ConfigValue::parse(mixed), false);
    EXPECT_EQ(groups[0].items[0].name, "纸");
    EXPECT_EQ(groups[0].items[1].name, "纸");
    EXPECT_EQ(groups[1].items[0].name, "night");
}

TEST(SchemeGalleryTests, MiniatureReplacesNineFields) {
    PanelTheme big = PanelTheme::fallback();
    big.layout = PanelTheme::Layout::stacked;
    big.translucency = true;
    big.alpha = 0.4;
    big.fontPoint = 30;
    big.labelFontPoint = 20;
    big.commentFontPoint = 19;
    big.spacing = 15;
    big.cornerRadius = 17;
    big.fontFace = "Noto Serif CJK SC";
    PanelTheme thin = big;
    // Below both caps, so these borders must come through unchanged: min(4, 2) is 2 and min(5, 3)
    // is 3.
    thin.borderHeight = 2;
    thin.borderWidth = 3;
    for (const PanelTheme& theme : {big, thin}) {
        // Starts as a copy, so whatever isn't overwritten below, such as the corner radius of 17
        // and the font face, is expected to survive. Borders are only capped; the other seven
        // fields get fixed values whatever the scheme says.
        PanelTheme expected = theme;
        expected.layout = PanelTheme::Layout::linear;
        expected.translucency = false;
        expected.alpha = 1.0;
        expected.borderHeight = std::min(4.0, theme.borderHeight);
        expected.borderWidth = std::min(5.0, theme.borderWidth);
        expected.spacing = 7;
        expected.fontPoint = 14;
        expected.labelFontPoint = 11;
        expected.commentFontPoint = 11;
        EXPECT_EQ(SchemeGallery::miniature(theme), expected);
    }
    EXPECT_EQ(gallerySample().candidates.size(), 3u);
    EXPECT_EQ(gallerySample().candidates[2].text, "TOVI");
    EXPECT_FALSE(gallerySample().showsMenuButton);
}

TEST_F(AppearanceTests, GalleryTilesSelectTheirModesScheme) {
    SchemeGallery light(model, false);
    // The number after the title is the count of schemes in that group.
    EXPECT_EQ(light.headings(), QStringList({"浅色配色  2", "深色配色  2"}));
    QStringList names;
    for (const SchemeTile* tile : light.tiles()) names.append(tile->name());
    EXPECT_EQ(names, QStringList({"TOVI 浅色", "TOVI 青瓷", "TOVI 深色", "TOVI 墨蓝"}));
    auto* jade = light.findChild<SchemeTile*>("tovi_jade");
    EXPECT_EQ(jade->toolTip(), "TOVI 青瓷");
    EXPECT_EQ(jade->accessibleName(), "TOVI 青瓷");
    EXPECT_TRUE(light.findChild<SchemeTile*>("tovi_light")->isSelected());

    jade->click();
    EXPECT_TRUE(model.hasPendingChanges());
    // The tiles are looked up again on each try, so the check doesn't depend on the old pointer
    // should a refresh replace them.
    WAIT_TRUE(light.findChild<SchemeTile*>("tovi_jade") && light.findChild<SchemeTile*>("tovi_jade")->isSelected());
    EXPECT_FALSE(light.findChild<SchemeTile*>("tovi_light")->isSelected());
    const ConfigValue frontend = model.store().previewFrontend();
    // The light gallery has changed the light key alone; the dark one keeps its scheme.
    EXPECT_EQ(*SchemeGallery::selectedID(frontend, false), "tovi_jade");
    EXPECT_EQ(*SchemeGallery::selectedID(frontend, true), "tovi_dark");
    // The command-line tool reads the same user directory, so this shows that the choice is on
    // disk and not just in the model. The "(customized)" mark appears for the changed key only.
    EXPECT_EQ(runTovi("get appearance.color_scheme " + workspaceArguments(workspace.userDir())).out, "appearance.color_scheme = tovi_jade  (customized)\n");
    EXPECT_EQ(runTovi("get appearance.color_scheme_dark " + workspaceArguments(workspace.userDir())).out,
              "appearance.color_scheme_dark = tovi_dark\n");
}

// ---- Scroll-to ----

class ScrollToTests : public AppearanceTests {
protected:
    // What a launch with these arguments asks a pane to scroll to.
    static std::optional<QString> scrollTo(const QStringList& arguments) {
        return LaunchOptions::argument(arguments, QStringLiteral("--scroll-to"));
    }

    // The vertical scroll position of the pane 0.6 s after it is shown.
    int shownPosition(PaneColumn& pane) {
        // Low enough for the pane's content to overflow; without a scroll range the position would
        // stay 0 whatever was asked.
        pane.resize(900, 700);
        pane.show();
        // The scroll happens after a fixed delay; the extra 150 ms leave room for a late timer.
        QTest::qWait(ScreenshotScroll::delayMilliseconds + 150);
        return pane.scrollArea()->verticalScrollBar()->value();
    }
};

TEST_F(ScrollToTests, ScrollsToTheNamedViewAfterShowing) {
    // With the option given twice the first value counts, so "fonts" is the target and "sizes" is
    // ignored.
    AppearanceView view(model, std::nullopt,
                        scrollTo(QStringList{"TOVI Settings", "--scroll-to", "fonts", "--scroll-to", "sizes"}));
    const int position = shownPosition(view);
    const QWidget* fonts = view.findChild<QWidget*>("fonts");
    EXPECT_GT(position, 0);
    // Mapped into the scrolled content, the section's top equals the scroll value, which puts it
    // at the upper edge of the viewport.
    EXPECT_EQ(position, fonts->mapTo(view.scrollArea()->widget(), QPoint(0, 0)).y());

    for (const auto& arguments : {QStringList{"TOVI Settings", "--scroll-to", "nowhere"},
                                  QStringList{"TOVI Settings", "--scroll-to"}, QStringList{"TOVI Settings"}}) {
        // An unknown name, an option without a value and no option at all each leave the pane at
        // the top.
        AppearanceView other(model, std::nullopt, scrollTo(arguments));
        EXPECT_EQ(shownPosition(other), 0) << arguments.join(' ').toStdString();
    }

    AppState state(Pane::overview);
    OverviewView overview(model, state, scrollTo(QStringList{"TOVI Settings", "--scroll-to", "version"}));
    const int overviewPosition = shownPosition(overview);
    EXPECT_GT(overviewPosition, 0);
    // The footer may lie too close to the end to reach the upper edge, so the position is limited
    // by the scroll bar. With a maximum of 300 and a footer at 500, for example, 300 is expected.
    EXPECT_EQ(overviewPosition, std::min(overview.scrollArea()->verticalScrollBar()->maximum(),
                                         overview.footer()->mapTo(overview.scrollArea()->widget(), QPoint(0, 0)).y()));

    // A pane gone before the delay is left alone.
    auto* gone =
        new AppearanceView(model, std::nullopt, scrollTo(QStringList{"TOVI Settings", "--scroll-to", "fonts"}));
    gone->show();
    // Deleted while the scroll is still due. The wait then runs past the delay, so a callback that
    // touched the dead pane would run within this test.
    delete gone;
    QTest::qWait(ScreenshotScroll::delayMilliseconds + 100);
}

// ---- Pictures ----

TEST_F(AppearanceTests, Screenshots) {
    // A faint own scheme, so the warning and "我的配色" show.
    PanelTheme faint = PanelTheme::fallback();
    faint.backColor = ThemeColor{1, 1, 1, 1};
    faint.candidateTextColor = ThemeColor{0.62, 0.62, 0.62, 1};
    // Done once before the loop: the scheme is stored in the model, so both appearances are
    // pictured with it.
    model.customizeScheme(faint);
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Set before the views are built and held for the whole pass, so that the pane and the
        // gallery are drawn in the same appearance.
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::light ? "light" : "dark";
        AppearanceView view(model);
        view.resize(860, 2600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Without an explicit mode the pane previews the forced appearance, so this also checks
        // that the own scheme is faint in both modes.
        EXPECT_FALSE(view.warning().isEmpty());
        saveScreenshot(view.grab().toImage(), "appearance-" + suffix);

        SchemeGallery gallery(model, appearance == Theme::Appearance::dark);
        // Uses the height the layout needs at this width, or 420 if it reports none.
        gallery.resize(712, gallery.heightForWidth(712) > 0 ? gallery.heightForWidth(712) : 420);
        // The gallery stands alone here, so it has to paint the card colour behind its tiles
        // itself.
        gallery.setAutoFillBackground(true);
        QPalette palette = gallery.palette();
        palette.setColor(QPalette::Window, Theme::card());
        gallery.setPalette(palette);
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
        saveScreenshot(gallery.grab().toImage(), "scheme-gallery-" + suffix);
    }
}

} // namespace
} // namespace tovi::test
