/*
 * Renders the rows of two catalogue groups into one picture each for the light and the dark
 * appearance. A form is built anew for each appearance from the same model, one hot key recorder
 * is set recording, and the form's whole content is drawn into an image and saved. The picture is
 * not compared with anything; the assertions only cover the window, the recorder and the presence
 * of a hot key list.
 */
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/HotkeyListControl.h"
#include "TOVI_Settings/Kit/KeyRecorder.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace tovi;

// The general and keys rows of the shipped catalogue on a deployed workspace,
// with one hot key recording and a customised row.
TEST(RowsScreenshots, GeneralAndKeys) {
    test::KitWorkspace workspace(true);
    SettingsModel& model = *workspace.model;
    // A written value makes this row customised, so its mark and reset button are in the picture.
    model.set(ConfigValue(int64_t{7}), *model.catalog().setting("menu.page_size"));
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Declared before the form, so it takes effect before any widget is built and ends only
        // after the form is destroyed.
        test::ForcedAppearance forced(appearance);
        CardForm form;
        form.addSection(QString(), {new PaneHeader(QStringLiteral("输入习惯"),
                                                   QStringLiteral("候选词数量、方案选单与翻译器行为。"),
                                                   QStringLiteral("keyboard"))});
        for (const char* group : {"general", "keys"}) {
            QList<QWidget*> rows;
            // Settings of the custom kind are left out, since their rows have no control to show.
            for (const auto& setting : model.catalog().settings(group))
                if (setting.type != SettingCatalog::Kind::Custom) rows.append(new SettingRow(model, setting));
            form.addSection(QString::fromUtf8(group), rows);
        }
        form.resize(760, 1100);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        auto* recorder = test::descendants<KeyRecorder>(&form).first();
        recorder->click();
        // Lets pending events run so that the recording look is in place before the picture is
        // taken.
        QApplication::processEvents();
        ASSERT_TRUE(recorder->isRecording());
        // The whole form, taller than the window, in one picture.
        QWidget* content = form.content();
        // The extra 72 and 48 pixels are twice the offsets 36 and 24 used below, which leaves an
        // equal margin on opposite sides.
        QImage image(content->width() + 72, content->height() + 48, QImage::Format_ARGB32_Premultiplied);
        // Drawing only the children leaves out the content widget's own background, so the canvas
        // colour is filled in first.
        image.fill(Theme::canvas());
        content->render(&image, QPoint(36, 24), QRegion(), QWidget::DrawChildren);
        const bool dark = appearance == Theme::Appearance::dark;
        test::saveScreenshot(image, dark ? "rows-dark" : "rows-light");
        EXPECT_FALSE(test::descendants<HotkeyListControl>(&form).isEmpty());
        // Ends the recording before this form is destroyed and the next one starts its own.
        recorder->stop();
    }
}
