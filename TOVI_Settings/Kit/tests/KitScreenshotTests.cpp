/*
 * Builds a sample settings pane from the kit's widgets and saves a picture of it in light and in
 * dark. The pictures are meant for looking at; the one automatic check is that the background has
 * the theme's canvas colour. The pane is built anew for each appearance, after the appearance has
 * been forced, and both share one workspace, whose model the two number controls need.
 */
#include "TOVI_Settings/Kit/Badge.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/DoubleControl.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/LabeledRow.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/SizeStepControl.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/Stepper.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/SwitchRow.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

using namespace tovi;

namespace {

// A pane made of every part of the kit, as the panes will use it.
QImage shootKit(SettingsModel& model) {
    CardForm form;
    form.addSection(QString(), {new PaneHeader(QStringLiteral("外观"),
                                               QStringLiteral("候选面板的配色、字体与布局，修改后自动部署。"),
                                               QStringLiteral("paintpalette"))});

    auto* on = new SwitchRow(QStringLiteral("显示候选序号"));
    on->toggle()->setChecked(true);
    auto* off = new SwitchRow(QStringLiteral("竖排候选"));
    form.addSection(QStringLiteral("候选"), {on, off}, QStringLiteral("开关立即写入，稍后自动部署。"));

    auto* badges = new QWidget;
    auto* badgeLayout = new QHBoxLayout(badges);
    // The wrapper is there just to put several widgets into one row, so it must not add margins of
    // its own.
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new Badge(QStringLiteral("正在使用")));
    // Theme colours are passed as functions and not as values, so they can be asked for under
    // whichever appearance is in force.
    badgeLayout->addWidget(new Badge(QStringLiteral("已安装"), &Theme::success, &Theme::success));
    badgeLayout->addWidget(new Spinner);
    badgeLayout->addStretch();
    // Far too long for its row, so the picture shows the shortening; cutting in the middle keeps
    // both the start of the path and its last folder.
    auto* path = new ElidedLabel(QStringLiteral("/home/user/.local/share/fcitx5/rime/一个很长很长的文件夹/又一个很长很长的文件夹/sync/最后一层"),
                                 Qt::ElideMiddle);
    form.addSection(QStringLiteral("状态"), {new LabeledRow(QStringLiteral("词库"), badges),
                                             new LabeledRow(QStringLiteral("位置"), path)});

    // The current size, 14, is one of the four steps and lies within 10 to 30. The callbacks in
    // this pane are empty because nothing is operated.
    auto* size = new SizeStepControl({{12, QStringLiteral("小")}, {14, QStringLiteral("中")},
                                      {16, QStringLiteral("大")}, {18, QStringLiteral("特大")}},
                                     std::pair<double, double>{10, 30}, 14, [](double) {});
    auto* count = new QWidget;
    auto* countLayout = new QHBoxLayout(count);
    countLayout->setContentsMargins(0, 0, 0, 0);
    countLayout->setSpacing(6);
    countLayout->addWidget(new QLabel(QStringLiteral("7")));
    countLayout->addWidget(new Stepper(7, 1, 10, [](double) {}));
    // One field with text and one without, so that the placeholder is in the picture as well.
    auto* text = new CommitTextField(QStringLiteral("luna_pinyin"), QString(), 260, [](const QString&) {});
    auto* empty = new CommitTextField(QString(), QStringLiteral("用逗号分隔"), 260, [](const QString&) {});
    auto opacity = test::fixtureSetting("opacity", SettingCatalog::Kind::Double);
    // Opacity gets both bounds and spacing just a lower one, which puts the slider form and the
    // number field form side by side.
    opacity.min = 0;
    opacity.max = 1;
    auto spacing = test::fixtureSetting("spacing", SettingCatalog::Kind::Double);
    spacing.min = 0;
    form.addSection(QStringLiteral("Fonts & Sizes"),
                    {new LabeledRow(QStringLiteral("候选字号"), size), new LabeledRow(QStringLiteral("候选个数"), count),
                     new LabeledRow(QStringLiteral("背景透明度"), new DoubleControl(model, opacity, 0.85)),
                     new LabeledRow(QStringLiteral("行距"), new DoubleControl(model, spacing, 1.5)),
                     new LabeledRow(QStringLiteral("主方案"), text), new LabeledRow(QStringLiteral("标点"), empty)},
                    QStringLiteral("字号以磅计。"));

    auto* preview = new PanelPreview(PanelTheme::fallback(), PanelState::sample());
    setPlain(preview);
    form.addSection(QStringLiteral("预览"), {preview});

    form.resize(720, 1060);
    form.show();
    // Lets pending show and layout events run, so the picture has the final arrangement.
    QApplication::processEvents();
    // The image holds its own pixels and so outlives the form, which ends with this function.
    return form.grab().toImage();
}

} // namespace

TEST(KitScreenshots, LightAndDark) {
    test::KitWorkspace workspace;
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Has to stand before the pane is built and last through the check below, because
        // Theme::canvas() is asked for again there.
        test::ForcedAppearance forced(appearance);
        const QImage image = shootKit(*workspace.model);
        const bool dark = appearance == Theme::Appearance::dark;
        test::saveScreenshot(image, dark ? "kit-dark" : "kit-light");
        // Two pixels in from the corner lies outside the cards, where nothing but the form's
        // background is painted.
        EXPECT_TRUE(test::sameRgb(image.pixelColor(2, 2), Theme::canvas()));
    }
}
