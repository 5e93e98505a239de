/*
 * Checks the theme's colours and fonts, the layout of the pane column, the bundled symbols and the
 * card and label widgets, partly through getters and partly through rendered pixels. A
 * ForcedAppearance holds for its scope, so checks of light and dark values sit in separate blocks.
 * The application's palette is shared by all these tests, so one that replaces it has to put it
 * back. Checks of light values outside such a scope rely on the platform's palette being light.
 */
#include "TOVI_Settings/Kit/PaneColumn.h"
#include "TOVI_Settings/Kit/PlainCard.h"
#include "TOVI_Settings/Kit/PlateLabel.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tovi;
using test::ForcedAppearance;

namespace {

// The widget is returned without a parent; the PaneColumn it is handed to becomes its ancestor and
// so deletes it. The minimum height keeps a layout from squeezing it into the visible area, which
// would leave nothing to scroll.
QWidget* tallContent(int height) {
    auto* content = new QWidget;
    content->setMinimumHeight(height);
    return content;
}

} // namespace

TEST(Theme, ColoursInBothAppearances) {
    {
        ForcedAppearance light(Theme::Appearance::light);
        EXPECT_FALSE(Theme::isDark());
        EXPECT_EQ(Theme::canvas(), QColor(246, 246, 245));
        EXPECT_EQ(Theme::accentText(), Theme::accent());
        // Compared with a colour built from the same fraction, because QColor stores alpha as an
        // integer and reading it back need not give exactly 0.08.
        EXPECT_EQ(Theme::cardBorder().alphaF(), QColor::fromRgbF(0, 0, 0, 0.08f).alphaF());
        EXPECT_EQ(Theme::cardBorder().red(), 0);
        EXPECT_EQ(Theme::success().rgb(), qRgb(28, 135, 66));
    }
    {
        ForcedAppearance dark(Theme::Appearance::dark);
        EXPECT_TRUE(Theme::isDark());
        EXPECT_EQ(Theme::canvas(), QColor(28, 28, 29));
        EXPECT_EQ(Theme::accentText(), QColor(224, 117, 96));
        EXPECT_EQ(Theme::divider().red(), 255);
        EXPECT_EQ(Theme::onAccent(), QColor(Qt::white));
        // Fractions of 1, not of 255.
        EXPECT_EQ(Theme::success().rgb(), qRgb(95, 211, 127));
        EXPECT_EQ(Theme::warning().rgb(), qRgb(247, 172, 77));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::canvas());
        // Highlighted text stays white even when disabled, while disabled button text drops to the
        // secondary colour and active button text keeps the normal one.
        EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::HighlightedText), QColor(Qt::white));
        EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText), Theme::secondaryText());
        EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::ButtonText), Theme::text());
    }
    // Both scopes have ended here, and neither may leave its appearance forced for the tests that
    // follow.
    EXPECT_FALSE(Theme::forcedAppearance());
}

TEST(Theme, FontsArePixelSizes) {
    EXPECT_EQ(Theme::font(TextStyle::title).pixelSize(), 22);
    EXPECT_EQ(Theme::font(TextStyle::callout).pixelSize(), 12);
    EXPECT_EQ(Theme::font(TextStyle::subheadline, QFont::DemiBold).weight(), QFont::DemiBold);
    // Without a weight argument the headline is already demi-bold; the next check shows that an
    // explicit weight replaces this default.
    EXPECT_EQ(Theme::font(TextStyle::headline).weight(), QFont::DemiBold);
    EXPECT_EQ(Theme::font(TextStyle::headline, QFont::Bold).weight(), QFont::Bold);
    EXPECT_EQ(Theme::font(TextStyle::caption2).pixelSize(), 10);
}

TEST(PaneColumn, WidthRule) {
    struct Case {
        int offered, width, inset;
    };
    // The cases follow the rule from wide to narrow. 1000 caps the width at 760 and centres it,
    // (1000 - 760) / 2 = 120. 600 keeps insets of 36, so 600 - 72 = 528. 392 reaches the smallest
    // width, 320. 376 shrinks the insets to (376 - 320) / 2 = 28. At 360 the leading inset stays
    // 28 and the trailing side gives way, leaving 12.
    for (const Case c : {Case{1000, 760, 120}, {600, 528, 36}, {392, 320, 36}, {376, 320, 28}, {360, 320, 28}}) {
        for (const bool scrolls : {true, false}) {
            auto* content = new QLabel(QStringLiteral("短"));
            PaneColumn column(scrolls, content);
            column.resize(c.offered, 500);
            column.show();
            // Lets the pending show and layout events run, since the geometry read below is
            // settled by them.
            QApplication::processEvents();
            EXPECT_EQ(content->width(), c.width) << c.offered << (scrolls ? " scrolling" : " fixed");
            // Mapped to the column because scrolling content sits inside the scroll area's widget,
            // so its own position would not be relative to the column.
            EXPECT_EQ(content->mapTo(&column, QPoint(0, 0)), QPoint(c.inset, 24))
                << c.offered << (scrolls ? " scrolling" : " fixed");
        }
    }
    // Below 348 the column runs past the trailing edge.
    EXPECT_EQ(PaneColumn::columnWidth(300), 320);
    // The column then ends at 28 + 320 = 348, which is 48 past an edge at 300.
    EXPECT_EQ(PaneColumn::leadingInset(300), 28);
}

TEST(PaneColumn, ShortFixedContentStaysTopLeading) {
    auto* content = new QLabel(QStringLiteral("一行"));
    PaneColumn column(false, content);
    column.resize(800, 700);
    column.show();
    QApplication::processEvents();
    // At 800 the insets of 36 leave 728, still below the cap of 760, so the content starts at 36
    // and is not centred.
    EXPECT_EQ(content->geometry().topLeft(), QPoint(36, 24));
    EXPECT_LT(content->height(), 100);
    // A fixed column has no scroll area, so callers must expect null here.
    EXPECT_FALSE(column.scrollArea());
}

TEST(PaneColumn, TallContentScrollsVertically) {
    auto* content = tallContent(2000);
    PaneColumn column(true, content);
    column.resize(600, 400);
    column.show();
    QApplication::processEvents();
    // The checks below dereference the scroll area, so a null one has to end the test.
    ASSERT_TRUE(column.scrollArea());
    // The sheet is 2048 high and the viewport at most 400, so the range is at least 1648; the
    // looser bound does not tie the test to the exact viewport height.
    EXPECT_GT(column.scrollArea()->verticalScrollBar()->maximum(), 1500);
    EXPECT_EQ(column.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(column.scrollArea()->frameShape(), QFrame::NoFrame);
    // The content gets its full height and the sheet adds 24 above and below.
    EXPECT_EQ(content->height(), 2000);
    EXPECT_EQ(column.scrollArea()->widget()->height(), 2048);
}

TEST(PaneColumn, CanvasFollowsTheAppearance) {
    for (const bool scrolls : {true, false}) {
        PaneColumn column(scrolls, new QLabel(QStringLiteral("内容")));
        column.resize(500, 300);
        column.show();
        QApplication::processEvents();
        // At x = 4 the point lies left of the content, which starts at 36 in a column 500 wide, so
        // it shows the bare canvas.
        EXPECT_TRUE(test::sameRgb(test::pixelAt(column, {4, 250}), QColor(246, 246, 245)));
        {
            ForcedAppearance dark(Theme::Appearance::dark);
            QApplication::processEvents();
            EXPECT_TRUE(test::sameRgb(test::pixelAt(column, {4, 250}), QColor(28, 28, 29)));
        }
        // Unforced: a dark application palette turns the same column dark.
        const QPalette platform = QApplication::palette();
        // Only the window colour changes. Its value differs from the theme's dark canvas on
        // purpose: the pixel must come out as 28, 28, 29, which shows that the palette decides the
        // appearance but does not supply the painted colour.
        QPalette dark = platform;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QApplication::setPalette(dark);
        QApplication::processEvents();
        EXPECT_TRUE(Theme::isDark());
        EXPECT_TRUE(test::sameRgb(test::pixelAt(column, {4, 250}), QColor(28, 28, 29)));
        // The palette belongs to the application, so without this the second round of the loop and
        // later tests would start dark.
        QApplication::setPalette(platform);
        QApplication::processEvents();
        EXPECT_TRUE(test::sameRgb(test::pixelAt(column, {4, 250}), QColor(246, 246, 245)));
    }
}

TEST(Symbols, BundledNamesRenderInTheirColour) {
    const QStringList names = {
        QStringLiteral("sparkles.rectangle.stack"), QStringLiteral("character.book.closed"), QStringLiteral("keyboard"),
        QStringLiteral("globe"), QStringLiteral("ear.badge.waveform"), QStringLiteral("keycap"),
        QStringLiteral("paintpalette"), QStringLiteral("square.grid.2x2"), QStringLiteral("books.vertical"),
        QStringLiteral("text.quote"), QStringLiteral("list.bullet.rectangle"),
        QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("chart.bar.xaxis"),
        QStringLiteral("wand.and.sparkles"), QStringLiteral("wrench.and.screwdriver"), QStringLiteral("info.circle"),
        QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("arrow.clockwise"), QStringLiteral("exclamationmark.octagon.fill"),
        QStringLiteral("arrow.uturn.backward.circle.fill"), QStringLiteral("xmark.circle.fill"),
        QStringLiteral("arrow.up.right")};
    constexpr int side = 48;
    constexpr int perRow = 12;
    // The row count is rounded up: 23 names at 12 a row give (23 + 11) / 12 = 2 rows, so the sheet
    // is 672×112.
    QImage sheet(perRow * (side + 8), static_cast<int>((names.size() + perRow - 1) / perRow) * (side + 8),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QIcon icon = Symbols::icon(names[i], QColor(182, 64, 50), side);
        // A null icon ends the test here, and the message names the symbol concerned.
        ASSERT_FALSE(icon.isNull()) << names[i].toStdString();
        const QImage image = icon.pixmap(side).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only fully opaque pixels are compared, since the soft edges of a symbol are
                // blended and their colour may be off by rounding.
                if (pixel.alpha() == 255) {
                    ++inked;
                    EXPECT_TRUE(test::sameRgb(pixel, QColor(182, 64, 50))) << names[i].toStdString();
                }
            }
        // Guards against an empty picture, which would pass the colour check above without a
        // single pixel compared.
        EXPECT_GT(inked, 20) << names[i].toStdString();
        const int cell = static_cast<int>(i);
        // A cell is 56 wide, so a margin of 4 centres the 48 pixel symbol. Index 13 falls in
        // column 1 of row 1 and is drawn at (60, 60).
        painter.drawImage(QPoint(cell % perRow * (side + 8) + 4, cell / perRow * (side + 8) + 4), image);
    }
    // The painter has to let go of the sheet before the image is passed on for saving.
    painter.end();
    test::saveScreenshot(sheet, "kit-symbols");
    // An unknown name gives a null icon, not a placeholder.
    EXPECT_TRUE(Symbols::icon(QStringLiteral("no.such.symbol"), Qt::black, 16).isNull());
}

TEST(PlainCard, CardColourWithOrWithoutTheHairline) {
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        for (const auto border : {PlainCard::Border::hairline, PlainCard::Border::none}) {
            PlainCard card(border);
            card.resize(200, 80);
            EXPECT_TRUE(test::sameRgb(test::pixelAt(card, {100, 40}), Theme::card()));
            // The top edge is sampled midway, away from the corners. It must match the card's
            // colour exactly when there is no border, so one comparison covers both cases.
            EXPECT_EQ(test::sameRgb(test::pixelAt(card, {100, 0}), Theme::card()), border == PlainCard::Border::none);
        }
    }
}

TEST(PlateLabel, TextOnAPlateOfTheThemeColour) {
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        PlateLabel label(QStringLiteral("Ctrl+Alt+P"), Theme::font(TextStyle::caption), &Theme::text, &Theme::accent, 1, 4);
        label.setContentsMargins(8, 4, 8, 4);
        label.adjustSize();
        EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::text());
        // Three pixels in is still inside the left margin of 8, so no glyph is hit, and half the
        // height keeps clear of the rounded corners.
        EXPECT_TRUE(test::sameRgb(test::pixelAt(label, {3, label.height() / 2}), Theme::accent()));
    }
}
