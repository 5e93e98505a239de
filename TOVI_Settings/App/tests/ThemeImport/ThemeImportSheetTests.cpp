/*
 * Checks the theme import sheet and its host against a real settings model rather than a mock. A
 * theme link goes into the model's queue, a sheet shows the decoded theme, and its buttons confirm
 * or cancel the front of that queue, so a later theme moves up. Sheets are built directly where
 * wording and keys matter, and through the host where presenting, following on and closing matter.
 * Each test must leave or account for the queue's contents, because captions count the waiting
 * themes and confirming acts on whichever one is in front.
 */
#include "TOVI_Settings/App/Shared/LaunchOptions.h"
#include "TOVI_Settings/App/ThemeImport/ThemeImportHost.h"
#include "TOVI_Settings/App/ThemeImport/ThemeImportSheet.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/Segmented.h"

#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/ConfigTarget.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace tovi::test {
namespace {

using Target = ThemeImportPlan::Target;

// Builds a theme whose back colour is nearly black and whose other visible colours are light grey,
// so the defaults are readable and count as dark. Every key gets a value first and the exceptions
// overwrite it afterwards, so the order of the assignments matters. Passing a dark grey as text is
// how a test provokes the contrast note; leaving out the layout makes a theme of colours alone.
ThemePackage package(const std::string& id, const std::string& name, std::optional<std::string> author = "小林",
                     std::optional<std::map<std::string, double>> layout = std::nullopt,
                     const std::string& text = "0xFFE8E8E8") {
    std::map<std::string, std::string> colors;
    for (auto key : ThemePackage::colorKeys()) colors[std::string(key)] = "0xFFE8E8E8";
    for (const char* key : {"border_color", "preedit_back_color", "hilited_back_color"}) colors[key] = "0x00000000";
    colors["back_color"] = "0xFF1A1A1A";
    colors["candidate_text_color"] = text;
    colors["hilited_candidate_back_color"] = "0xFF3050A0";
    return ThemePackage(id, name, std::move(author), colors, std::move(layout));
}

// Two values are enough to make the sheet offer the layout checkbox; font_point is looked up later
// in the generated patch.
const std::map<std::string, double> someLayout{{"corner_radius", 14}, {"font_point", 19}};

class ThemeImportSheetTests : public ::testing::Test {
protected:
    // Queues the package, then builds its sheet.
    std::unique_ptr<ThemeImportSheet> sheetFor(const ThemePackage& theme, std::vector<std::string> ignored = {},
                                               Target target = Target::light) {
        // The sheet's buttons act on the model's queue, not on the package handed to the
        // constructor, so the theme has to be queued first. A test that calls this twice without
        // confirming or cancelling would have the second sheet act on the first theme.
        model.receiveThemeLink(theme.url());
        return std::make_unique<ThemeImportSheet>(model, ThemePackage::Decoded{theme, std::move(ignored)}, target, true);
    }

    // The workspace comes before the reference because members are initialised in order and the
    // model belongs to it.
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
};

TEST(ThemeImportSheetTexts, SubtitleAndContrast) {
    EXPECT_EQ(ThemeImportSheet::subtitle(package("ocean", "海洋"), false), "作者 小林 · ID ocean");
    // Without an author the subtitle says so, and for a built-in id the switching sentence takes
    // the place of the ID.
    EXPECT_EQ(ThemeImportSheet::subtitle(package("tovi_dark", "夜", std::nullopt), true),
              "未署名 · 与内置主题同名，将直接切换到内置版本");
    EXPECT_EQ(ThemeImportSheet::contrastNote(2.43), "文字对比度偏低（2.4:1），可能看不清。");
    // The limit is applied to the exact ratio and the rounding is for display alone: 2.96 is below
    // 3 and still warns, though it is printed as 3.0, while exactly 3.0 gives no note.
    EXPECT_EQ(ThemeImportSheet::contrastNote(2.96), "文字对比度偏低（3.0:1），可能看不清。");
    EXPECT_EQ(ThemeImportSheet::contrastNote(3.0), std::nullopt);
    // A ratio that could not be computed must not turn into a warning with a nonsense number in
    // it.
    EXPECT_EQ(ThemeImportSheet::contrastNote(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST_F(ThemeImportSheetTests, NotesAndButtonsPerTheme) {
    const QString colorsOnly = "这个主题只包含颜色，不会改动你的字体、布局或「我的配色」。";
    const QString layoutBox = "同时采用主题的布局（圆角、边距、间距、字号），与官网预览一致";
    const QString layoutOn = "会替换你在「外观」里设置的这些数值；字体、横竖排与「我的配色」不变。";

    // A built-in scheme never imported: its sentence, no "仅导入", "启用".
    auto builtIn = sheetFor(package("tovi_dark", "夜"));
    EXPECT_EQ(builtIn->title(), "导入主题「夜」");
    EXPECT_EQ(builtIn->subtitleText(), "作者 小林 · 与内置主题同名，将直接切换到内置版本");
    EXPECT_TRUE(builtIn->importOnlyButton()->isHidden());
    EXPECT_EQ(builtIn->enableButton()->text(), "启用");
    EXPECT_EQ(builtIn->notes(), QStringList{colorsOnly});
    model.cancelThemeImport();

    // Colours only, with skipped keys; a second and third theme waiting.
    auto plain = sheetFor(package("ocean", "<b>海洋</b>"), {"gradient", "shadow"});
    model.receiveThemeLink(package("forest", "森林").url());
    model.receiveThemeLink(package("desert", "沙漠").url());
    // The name comes from the theme, so its markup has to stay visible as plain characters.
    EXPECT_EQ(plain->title(), "导入主题「<b>海洋</b>」");
    EXPECT_EQ(plain->subtitleText(), "作者 小林 · ID ocean");
    EXPECT_FALSE(plain->importOnlyButton()->isHidden());
    EXPECT_EQ(plain->enableButton()->text(), "导入并启用");
    EXPECT_EQ(plain->notes(), QStringList({"已忽略不支持的字段：gradient、shadow", colorsOnly}));
    // The caption counts the themes behind the one shown: three are queued here, so it says two.
    EXPECT_EQ(plain->queueCaption(), "还有 2 个主题等待确认");
    // Confirmed without layout values, whatever the state holds.
    plain->importOnlyButton()->click();
    // The prefix covers the colour scheme keys as well as the layout, so this also shows that
    // importing without enabling leaves the current scheme alone.
    for (const auto& entry : model.store().layers().generatedPatch(ConfigTarget::frontend()))
        EXPECT_FALSE(entry.key.starts_with("style/")) << entry.key;
    // Confirming took the first theme off the queue; these two drop the forest and the desert, so
    // the next sheet's theme is in front.
    model.cancelThemeImport();
    model.cancelThemeImport();

    // The same id again: the earlier import is named; layout values bring the checkbox.
    auto again = sheetFor(package("ocean", "海洋二", "小林", someLayout, "0xFF303030"));
    const QStringList notes = again->notes();
    ASSERT_EQ(notes.size(), 4);
    EXPECT_TRUE(notes[0].startsWith("文字对比度偏低（")) << notes[0].toStdString();
    EXPECT_EQ(notes[1], "将替换之前导入的「<b>海洋</b>」。");
    EXPECT_EQ(notes[2], layoutBox);
    EXPECT_EQ(notes[3], layoutOn);
    EXPECT_EQ(again->queueCaption(), "");
    // The box starts checked, so one click turns the layout off and the last note changes with it.
    again->layoutBox()->click();
    EXPECT_EQ(again->notes().last(), "只导入颜色，沿用你当前的布局。");
}

TEST_F(ThemeImportSheetTests, ReturnEnablesEscapeCancelsAndTheSheetClosesWithItsTheme) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto dark = sheetFor(package("ocean", "海洋", "小林", someLayout), {}, Target::dark);
    model.receiveThemeLink(package("forest", "森林").url());
    // The picker's values follow the order light, dark, both, so the dark target is 1 and the
    // button at index 2 below is both.
    EXPECT_EQ(dark->targetPicker()->value(), 1);
    // Setting a parent without passing the flags would turn the dialog into an embedded child
    // widget. The window is declared before the sheet and so is destroyed after it; the other way
    // round both the parent and the smart pointer would delete the sheet.
    dark->setParent(&window, dark->windowFlags());
    dark->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dark.get()));
    dark->targetPicker()->findChildren<QAbstractButton*>().at(2)->click();  // "两者"
    QTest::keyClick(dark.get(), Qt::Key_Return);
    WAIT_TRUE(!dark->isVisible());
    EXPECT_EQ(model.themeNotice(), "已导入并启用「海洋」");
    const auto entries = model.store().layers().generatedPatch(ConfigTarget::frontend());
    QStringList keys;
    for (const auto& entry : entries) keys.append(QString::fromStdString(entry.key));
    // Choosing both targets has to write the light and the dark key, although the sheet was opened
    // for dark alone.
    EXPECT_TRUE(keys.contains("style/color_scheme") && keys.contains("style/color_scheme_dark")) << keys.join(' ').toStdString();
    // The layout box was left as it was, so the theme's font size is written along with the
    // colours.
    EXPECT_TRUE(keys.contains("style/tovi/font_point"));

    // Escape cancels; closing the window any other way is ignored.
    ThemeImportSheet next(model, model.themeImports().front(), Target::light, true, &window);
    next.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    // Accepting the dialog directly bypasses the buttons and decides nothing about the queued
    // theme, so the sheet has to stay open.
    next.done(QDialog::Accepted);
    EXPECT_TRUE(next.isVisible());
    QTest::keyClick(&next, Qt::Key_Escape);
    WAIT_TRUE(!next.isVisible());
    EXPECT_TRUE(model.themeImports().empty());
}

TEST_F(ThemeImportSheetTests, HostPresentsSheetsAlertAndNotice) {
    // The link arrives as a launch argument, so the host queues it without any call to the model
    // from here.
    const QStringList arguments{"TOVI Settings", "--import-theme-url",
                                QString::fromStdString(package("ocean", "海洋").url())};
    QWidget window;
    window.resize(900, 700);
    ThemeImportHost host(model, &window, LaunchOptions::argument(arguments, "--import-theme-url"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(host.sheet());
    EXPECT_EQ(host.sheet()->title(), "导入主题「海洋」");
    EXPECT_EQ(host.sheet()->target(), Target::dark);  // a dark back colour

    model.receiveThemeLink(package("forest", "森林").url());
    // The host owns the sheet and may delete it once it closes, so a guarded pointer is used and
    // the wait accepts either a deleted or a hidden sheet.
    QPointer<ThemeImportSheet> first = host.sheet();
    first->enableButton()->click();
    WAIT_TRUE(first.isNull() || !first->isVisible());
    ASSERT_TRUE(host.sheet());
    EXPECT_EQ(host.sheet()->title(), "导入主题「森林」");
    EXPECT_EQ(host.notice(), "已导入并启用「海洋」");
    QTest::qWait(400);  // the notice slides in
    saveScreenshot(window.grab().toImage(), "theme-notice-light");
    // The notice goes away by itself, which takes longer than the usual wait, and the model's copy
    // has to be cleared with it.
    WAIT_LONG(host.notice().isEmpty());
    EXPECT_FALSE(model.themeNotice());

    model.receiveThemeLink("https://example.org/x");
    ASSERT_TRUE(host.alert());
    // The title once, the failure's own description as the message.
    EXPECT_EQ(host.alert()->text(), "无法导入主题");
    EXPECT_EQ(host.alert()->informativeText(), "这不是 TOVI 主题链接");
    // Some platforms show the window title beside the text, which would repeat the sentence.
    EXPECT_NE(host.alert()->windowTitle(), "无法导入主题");
    host.alert()->buttons().at(0)->click();
    WAIT_TRUE(!model.themeImportError());
}

TEST_F(ThemeImportSheetTests, ALaunchValueThatIsNoURLIsIgnored) {
    const QStringList arguments{"TOVI Settings", "--import-theme-url", "not a url"};
    QWidget window;
    ThemeImportHost host(model, &window, LaunchOptions::argument(arguments, "--import-theme-url"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Unlike the web address in the test above, which is a URL but no theme link and raises the
    // alert, this text is dropped without an error.
    EXPECT_TRUE(model.themeImports().empty());
    EXPECT_FALSE(model.themeImportError());
    EXPECT_FALSE(host.sheet());
}

TEST_F(ThemeImportSheetTests, Screenshots) {
    // Importing the same id once beforehand lets the pictured sheets include the replacement note.
    model.receiveThemeLink(package("ocean", "海洋").url());
    model.confirmThemeImport(false, Target::light, false);
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        auto sheet = sheetFor(package("ocean", "海洋 深夜版", "小林", someLayout, "0xFF505050"), {"gradient"},
                              Target::dark);
        model.receiveThemeLink(package("forest", "森林").url());
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        saveScreenshot(sheet->grab().toImage(),
                       std::string("theme-sheet-") + (appearance == Theme::Appearance::light ? "light" : "dark"));
        // Each turn queues two themes, so both are cancelled before the next appearance starts
        // with an empty queue.
        model.cancelThemeImport();
        model.cancelThemeImport();
    }
}

} // namespace
} // namespace tovi::test
