/*
 * Measures how the application's style draws and sizes the kit's controls, mostly by rendering
 * widgets to an image and reading pixels. A shared card of mixed controls serves the tests for
 * height, clipping and contrast, and a group of helpers finds the ink of key glyphs next to a
 * capital H in labels, menus and lists. Where colours matter, the appearance is forced before any
 * widget is made. Thresholds are differences in lightness or ratios to the H, so they don't tie
 * the tests to exact colours or font sizes. Other pictures are just saved for looking at.
 */
#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/PullDownButton.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVI_Settings/Kit/tests/LayoutChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QToolBar>
#include <QMenu>
#include <QAbstractItemView>
#include <QStyleOptionViewItem>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tovi;

namespace {

// A card holding one row of every kind of button the panes put side by side,
// a text field and a few labels.
struct ControlsCard {
    QWidget window;
    // Kept as a member so that tests can go through its children or add a button to its layout. It
    // has no parent until the constructor puts it into the card.
    QWidget* row = new QWidget;
    QLineEdit* field = new QLineEdit(QStringLiteral("luna_pinyin_simp"));
    Segmented* segmented = new Segmented({{QStringLiteral("与内置词库同等"), {}}, {QStringLiteral("订阅词优先"), {}}});

    ControlsCard() {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        auto* card = new Card;
        column->addWidget(card);
        auto* body = new QWidget;
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(16, 11, 16, 11);
        card->addWidget(body);

        auto* buttons = new QHBoxLayout(row);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->addWidget(new QPushButton(QStringLiteral("选择文件夹…")));
        buttons->addWidget(new ProminentButton(QStringLiteral("导入并启用")));
        auto* pullDown = new PullDownButton;
        pullDown->setText(QStringLiteral("导入"));
        buttons->addWidget(pullDown);
        auto* menuButton = new QToolButton;
        menuButton->setText(QStringLiteral("添加分类"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setMenu(new QMenu(menuButton));
        buttons->addWidget(menuButton);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("自定义短语 custom_phrase.txt"), QStringLiteral("其他")});
        buttons->addWidget(combo);
        buttons->addWidget(segmented);
        buttons->addWidget(new BorderlessButton(QStringLiteral("移除"), &Theme::accentText));
        // Takes up the spare width, so the controls keep their own widths instead of being
        // stretched across the card.
        buttons->addStretch();
        rows->addWidget(row);
        rows->addWidget(field);
        rows->addWidget(new ThemeLabel(QStringLiteral("luna_pinyin_simp · 朙月拼音·简化字"), Theme::font(TextStyle::caption),
                                       &Theme::secondaryText));
        // Mixes key glyphs, Chinese and Latin descenders over several lines, a text whose line
        // heights are easily underestimated and which would then be clipped.
        auto* wrapped = new ThemeLabel(QStringLiteral("⌃⌥M（固定）和完整重新部署（⇧⌘R）：一段会折成好几行的说明文字，"
                                                      "中英混排 with descenders gjpqy_ and 下划线。"),
                                       Theme::font(TextStyle::callout), &Theme::secondaryText);
        wrapped->setWordWrap(true);
        rows->addWidget(wrapped);
        // Fixes the width, and with it the point where the long label wraps.
        window.resize(900, 220);
    }
};

// Runs from 0 to 255, so a required difference of 25 is about a tenth of the scale.
int lightness(const QColor& color) { return color.lightness(); }

} // namespace

TEST(KitStyle, OneHeightForEveryButtonOfARowAndNoClippedText) {
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        test::ForcedAppearance forced(appearance);
        ControlsCard card;
        card.window.show();
        // Sizes are final once the window is exposed; before that the layout may not have run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card.window));
        EXPECT_EQ(test::unevenButtonRows(&card.window), QStringList());
        EXPECT_EQ(test::clippedLabels(&card.window), QStringList());
        // Direct children alone: the parts inside a compound control, such as the segments, are
        // not held to the row's height.
        for (QWidget* control : card.row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (test::isRowControl(control))
                EXPECT_EQ(control->height(), KitStyle::controlHeight()) << test::describe(control).toStdString();
        }
        // The text field is outside the button row, so the row check doesn't reach it; it must
        // have the same height all the same.
        EXPECT_EQ(card.field->height(), KitStyle::controlHeight());
        test::saveScreenshot(card.window.grab().toImage(),
                             std::string("kit-controls-") + (appearance == Theme::Appearance::light ? "light" : "dark"));
    }
}

// A choice ending in a full-width mark fits its picker whole: QComboBox
// measures items by their ink, which ends well before the mark's advance.
TEST(KitStyle, APickerFitsAChoiceEndingInAFullWidthMark) {
    for (const QString& choice : {QStringLiteral("OpenAI 兼容接口（自备 Key）"), QStringLiteral("Ctrl（左右均可）")}) {
        QComboBox combo;
        combo.addItem(choice);
        // Takes exactly the size the box asks for, so any shortfall in that size shows as missing
        // room.
        combo.resize(combo.sizeHint());
        combo.show();
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        // The option is filled by hand, because the combo box's own initStyleOption is protected.
        option.currentText = choice;
        // The part of the box left for text, after the frame and the arrow have been taken off.
        const int room = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).width();
        EXPECT_GE(room, combo.fontMetrics().horizontalAdvance(choice)) << choice.toStdString();
    }
}

// The checks themselves: a button made taller than its neighbour and a label
// made shorter than its text are both reported.
TEST(KitStyle, ChecksReportUnevenRowsAndClippedLabels) {
    ControlsCard card;
    auto* odd = new QPushButton(QStringLiteral("保存"));
    // Three pixels lower than its neighbours. A fixed height keeps the layout from evening it out.
    odd->setFixedHeight(KitStyle::controlHeight() - 3);
    card.row->layout()->addWidget(odd);
    auto* squeezed = new ThemeLabel(QStringLiteral("luna_pinyin_simp"), Theme::font(TextStyle::caption), &Theme::text);
    // Eleven pixels is less than the caption font needs for a line, so the label must be reported.
    squeezed->setFixedHeight(11);
    card.window.layout()->addWidget(squeezed);
    card.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card.window));
    const QStringList uneven = test::unevenButtonRows(&card.window);
    EXPECT_FALSE(uneven.isEmpty());
    // Each reported pair has to name the odd button; a pair of two regular controls would be a
    // false alarm.
    for (const QString& pair : uneven) EXPECT_TRUE(pair.contains(QStringLiteral("保存"))) << pair.toStdString();
    const QStringList clipped = test::clippedLabels(&card.window);
    // Exactly one, so the wrapped label and the other labels on the card must not be reported.
    ASSERT_EQ(clipped.size(), 1);
    EXPECT_TRUE(clipped[0].contains(QStringLiteral("luna_pinyin_simp")));
}

// In dark, a field's outline and the chosen segment stand out from the card.
TEST(KitStyle, FieldOutlineAndChosenSegmentAreVisibleInDark) {
    test::ForcedAppearance forced(Theme::Appearance::dark);
    ControlsCard card;
    card.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card.window));
    const QImage picture = card.window.grab().toImage();
    // The middle of the field's topmost pixel row, where the outline runs, in window coordinates
    // because the picture is of the whole window.
    const QPoint fieldEdge = card.field->mapTo(&card.window, QPoint(card.field->width() / 2, 0));
    // A signed difference: the outline has to be lighter than the card, not merely different from
    // it.
    EXPECT_GE(lightness(picture.pixelColor(fieldEdge)) - lightness(Theme::card()), 25);
    // Nothing selects a segment here; the first one is taken as the chosen one from the start.
    const QAbstractButton* chosen = card.segmented->segment(0);
    const QAbstractButton* other = card.segmented->segment(1);
    // Five pixels in at half height reads the segment's face and keeps away from its corners.
    const QColor chosenFace = picture.pixelColor(chosen->mapTo(&card.window, QPoint(5, chosen->height() / 2)));
    const QColor otherFace = picture.pixelColor(other->mapTo(&card.window, QPoint(5, other->height() / 2)));
    EXPECT_GE(lightness(chosenFace) - lightness(otherFace), 30);
}

TEST(KitStyle, ScrollBarsLieOverTheContentWithoutArrowButtons) {
    test::ForcedAppearance forced(Theme::Appearance::light);
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 900);
    bar.setPageStep(100);
    bar.resize(bar.sizeHint().width(), 300);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 900;
    option.pageStep = 100;
    // Equal to the maximum, so the thumb belongs at the very end of the track.
    option.sliderPosition = 900;
    option.rect = QRect(0, 0, 11, 300);
    QStyle* style = QApplication::style();
    // A transient bar is one that Qt lays over the content without reserving room for it.
    EXPECT_TRUE(style->styleHint(QStyle::SH_ScrollBar_Transient, &option, &bar));
    EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
    EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar).isEmpty());
    const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    // The content is the range plus one page, 900 + 100 = 1000, and a page is 100 of it. On a
    // track of 300 pixels that makes 300 * 100 / 1000 = 30.
    EXPECT_EQ(thumb.height(), 30);  // a tenth of the track for a tenth of the range
    // The thumb covers rows 270 to 299, QRect's bottom being the last row inside it.
    EXPECT_EQ(thumb.bottom(), 299);  // at the end
}

namespace {

// The ink of a capital H and of a glyph after it, drawn in one label.
std::pair<QRect, QRect> inkBesideCapital(const QString& glyph, const QFont& font) {
    ThemeLabel label(QStringLiteral("H") + glyph, font, &Theme::text);
    // Without a filled background there would be no even paper colour to compare the ink with.
    label.setAutoFillBackground(true);
    label.resize(label.sizeHint());
    const QImage picture = label.grab().toImage();
    const QColor paper = picture.pixelColor(0, 0);
    // The advance of the H is the dividing column: ink to its left belongs to the capital, the
    // rest to the glyph.
    const int capitalEnd = label.fontMetrics().horizontalAdvance(QStringLiteral("H"));
    QRect capital, ink;
    // Each ink pixel widens one of two bounding boxes, which start out empty. A pixel counts when
    // it differs from the paper by more than 40, so on paper of 255 a value of 214 is ink and 215
    // is not; faint antialiased edges stay out.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (std::abs(picture.pixelColor(x, y).lightness() - paper.lightness()) > 40)
                (x < capitalEnd ? capital : ink) |= QRect(x, y, 1, 1);
    return {capital, ink};
}

// The ink of a lone capital H in one rendering and, in another, of the H and
// of what follows it, within an area; the H must not move between the two.
struct InkBesideCapital { QRect alone; QRect capital; QRect ink; };
// Unlike the label version, this one can't split at the H's advance, because menus and rows put
// padding before the text. It finds the H in a picture of its own and uses that right edge as the
// divide.
InkBesideCapital inkBesideCapital(const QImage& alone, const QImage& withGlyph, const QRect& area) {
    const auto inkOf = [&](const QImage& picture, const auto& sort) {
        // Taken from each picture separately; the area's corner must therefore be free of ink and
        // of any frame.
        const QColor paper = picture.pixelColor(area.topLeft());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (std::abs(picture.pixelColor(x, y).lightness() - paper.lightness()) > 40) sort(x, y);
    };
    InkBesideCapital result;
    // This pass has to finish first, as the next one reads the right edge of the box it builds.
    inkOf(alone, [&](int x, int y) { result.alone |= QRect(x, y, 1, 1); });
    inkOf(withGlyph, [&](int x, int y) { (x <= result.alone.right() ? result.capital : result.ink) |= QRect(x, y, 1, 1); });
    return result;
}

// An open menu holding one item.
QImage openMenu(const QString& text) {
    QMenu menu;
    menu.addAction(text);
    // The menu is never shown, so it has to be given its size before it can be grabbed.
    menu.adjustSize();
    return menu.grab().toImage();
}

// A row of a combo box's pop-up list, drawn by the list's own delegate.
QImage comboRow(const QString& text, QRect* area) {
    QComboBox combo;
    combo.addItem(text);
    // Applies the style and its fonts before the view's font and palette are read.
    combo.ensurePolished();
    QAbstractItemView* view = combo.view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    // initFrom copies the palette and the metrics but not this field, which QStyleOptionViewItem
    // adds, so it is set here, with matching metrics.
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = QRect(QPoint(0, 0), view->itemDelegate()->sizeHint(option, combo.model()->index(0, 0)));
    // The height comes from the delegate, but the width is fixed so that rows with different texts
    // can be compared pixel by pixel.
    option.rect.setWidth(200);
    QImage picture(option.rect.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents; the fill also supplies the paper colour that the ink is
    // measured against.
    picture.fill(view->palette().color(QPalette::Base));
    QPainter painter(&picture);
    view->itemDelegate()->paint(&painter, option, combo.model()->index(0, 0));
    *area = option.rect;
    return picture;
}

// A list's only row.
QImage listRow(const QString& text) {
    QListWidget list;
    list.addItem(text);
    list.resize(200, 40);
    // The list is never shown, so its row is placed by this call before the grab.
    list.doItemsLayout();
    // The viewport alone, which leaves out the list's frame.
    return list.viewport()->grab().toImage();
}

// Checks a glyph's ink against the capital before it.
void expectGlyphBesideCapital(const QRect& capital, const QRect& ink, double least, double most,
                              const QString& glyph, const std::string& what) {
    // Leaves this helper early, as there is no height ratio without an H. The caller's loop goes
    // on with its next glyph.
    ASSERT_FALSE(capital.isEmpty() || ink.isEmpty()) << what;
    const double height = double(ink.height()) / capital.height();
    EXPECT_GE(height, least) << what;
    EXPECT_LE(height, most) << what;
    EXPECT_GE(ink.top(), capital.top() - 2) << what;  // about as high as a capital
    // ⌃ is held to its height and its top but not to the baseline, since the mark has no foot to
    // stand on it.
    if (glyph != QStringLiteral("⌃")) {
        EXPECT_NEAR(ink.bottom(), capital.bottom(), 1) << what;
    }
}

} // namespace

// ⌃ ⇧ ⌥ ⌘ stand on the text's baseline at the text's size (the common
// interface fonts draw ⌃ as a small raised mark and ⇧ as a hairline).
TEST(KitStyle, ModifierKeyGlyphsAtTextSizeOnTheBaseline) {
    test::ForcedAppearance forced(Theme::Appearance::light);
    struct Glyph { QString text; double least; double most; };
    // Bounds are shares of the H's height: beside an H of 10 pixels, ⇧ may be 9 to 12 pixels tall,
    // while ⌥ and ⌃ may be about half as tall.
    const Glyph glyphs[] = {{QStringLiteral("⇧"), 0.9, 1.25}, {QStringLiteral("⌘"), 0.9, 1.25},
                            {QStringLiteral("⌥"), 0.45, 0.9}, {QStringLiteral("⌃"), 0.45, 0.8}};
    for (const QFont& font : {Theme::font(TextStyle::body), Theme::font(TextStyle::headline, QFont::DemiBold)}) {
        for (const Glyph& glyph : glyphs) {
            const auto [capital, ink] = inkBesideCapital(glyph.text, font);
            const std::string what = glyph.text.toStdString() + " at " + std::to_string(font.pixelSize()) + " px";
            expectGlyphBesideCapital(capital, ink, glyph.least, glyph.most, glyph.text, what);
        }
    }
    // Open menus and pop-up lists draw their items' text themselves: the
    // glyphs are at text size there too, and the text where it always is.
    for (const Glyph& glyph : glyphs) {
        const QString withGlyph = QStringLiteral("H") + glyph.text;
        const QImage menu = openMenu(withGlyph);
        // Three pixels are trimmed on each side to keep the menu's border out of the search and
        // out of the paper sample.
        const auto inMenu = inkBesideCapital(openMenu(QStringLiteral("H")), menu, menu.rect().adjusted(3, 3, -3, -3));
        // The H must be in the same place with and without the glyph, which shows that drawing the
        // glyph specially doesn't shift the text around it.
        EXPECT_EQ(inMenu.capital, inMenu.alone) << "menu " << glyph.text.toStdString();
        expectGlyphBesideCapital(inMenu.capital, inMenu.ink, glyph.least, glyph.most, glyph.text,
                                 "menu " + glyph.text.toStdString());
        QRect area;
        const QImage row = comboRow(withGlyph, &area);
        // The area is passed by reference and the inner comboRow call writes it again, so the
        // search covers the row of the lone H.
        const auto inRow = inkBesideCapital(comboRow(QStringLiteral("H"), &area), row, area);
        EXPECT_EQ(inRow.capital, inRow.alone) << "pop-up list " << glyph.text.toStdString();
        expectGlyphBesideCapital(inRow.capital, inRow.ink, glyph.least, glyph.most, glyph.text,
                                 "pop-up list " + glyph.text.toStdString());
        const QImage listed = listRow(withGlyph);
        // One pixel is trimmed on each side, and the corner of what remains serves as the paper
        // sample.
        const auto inList = inkBesideCapital(listRow(QStringLiteral("H")), listed, listed.rect().adjusted(1, 1, -1, -1));
        // A row is as tall as its text's fallback fonts make it: centred in
        // it, the H may sit a pixel lower than in a row of its own.
        EXPECT_EQ(inList.capital.size(), inList.alone.size()) << "list " << glyph.text.toStdString();
        EXPECT_EQ(inList.capital.left(), inList.alone.left()) << "list " << glyph.text.toStdString();
        EXPECT_NEAR(inList.capital.top(), inList.alone.top(), 1) << "list " << glyph.text.toStdString();
        expectGlyphBesideCapital(inList.capital, inList.ink, glyph.least, glyph.most, glyph.text,
                                 "list " + glyph.text.toStdString());
    }
}

// An open key picker, as a pop-up list and as a menu, in both appearances.
TEST(KitStyle, OpenPickersWithKeyGlyphsScreenshot) {
    const QStringList keys{QStringLiteral("长按 ⌃ Control"), QStringLiteral("长按 ⇧ Shift"),
                           QStringLiteral("长按 ⌥ Option"), QStringLiteral("长按 ⌘ Command"),
                           QStringLiteral("不使用")};
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        test::ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::dark ? "dark" : "light";
        QComboBox combo;
        combo.addItems(keys);
        // The third choice is current, so the open list shows how a selected row with a glyph
        // looks.
        combo.setCurrentIndex(2);
        combo.resize(combo.sizeHint());
        combo.show();
        combo.showPopup();
        QApplication::processEvents();
        // The view's window is the pop-up that holds it, so the picture includes the pop-up's
        // frame.
        test::saveScreenshot(combo.view()->window()->grab().toImage(), "kit-key-picker-list-" + suffix);
        combo.hidePopup();
        QMenu menu;
        for (const QString& key : keys) menu.addAction(key)->setCheckable(true);
        // A tick on one item and a shortcut on another put the mark column and the shortcut column
        // into the picture beside the glyphs.
        menu.actions()[1]->setChecked(true);
        menu.actions()[3]->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+M")));
        menu.adjustSize();
        test::saveScreenshot(menu.grab().toImage(), "kit-key-picker-menu-" + suffix);
    }
}

// A check box is a kit field: on, it is filled with the accent; off, its
// outline stands out from the card in dark.
TEST(KitStyle, CheckBoxesAreKitFields) {
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        test::ForcedAppearance forced(appearance);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        // The boxes are drawn on the card colour, as contrast with the card is what gets measured
        // below.
        palette.setColor(QPalette::Window, Theme::card());
        window.setPalette(palette);
        auto* on = new QCheckBox(QStringLiteral("自动检查更新"), &window);
        on->setChecked(true);
        auto* off = new QCheckBox(QStringLiteral("接收测试版"), &window);
        off->move(0, 30);
        window.resize(200, 60);
        const QImage picture = window.grab().toImage();
        QStyleOptionButton option;
        option.initFrom(on);
        // Worked out for the ticked box and used for the other as well: neither is in a layout, so
        // both keep the same default size and hold the indicator in the same place.
        const QRect box = on->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, on);
        // Three pixels in from the corner is past the outline, inside the fill.
        const QColor fill = picture.pixelColor(on->mapTo(&window, box.topLeft() + QPoint(3, 3)));
        // Hue and lightness are compared apart, each with a small tolerance, so the fill may be
        // shaded a little but must still read as the accent.
        EXPECT_LE(std::abs(fill.hue() - Theme::accent().hue()), 4);
        EXPECT_LE(std::abs(fill.lightness() - Theme::accent().lightness()), 12);
        const QColor outline = picture.pixelColor(off->mapTo(&window, QPoint(box.left(), box.center().y())));
        // The absolute difference serves both appearances, whether the outline is darker or
        // lighter than the card.
        EXPECT_GE(std::abs(outline.lightness() - Theme::card().lightness()), 25);
    }
}

// A toolbar too narrow for its buttons folds the rest behind the kit's chevron.
TEST(KitStyle, AnOverflowingToolbarShowsTheKitsChevron) {
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        test::ForcedAppearance forced(appearance);
        QMainWindow window;
        auto* bar = window.addToolBar(QStringLiteral("工具"));
        for (const auto* text : {"重新部署", "同步", "备份", "恢复", "导入主题", "导出主题"})
            bar->addAction(QString::fromUtf8(text));
        window.setCentralWidget(new QWidget);
        // 220 pixels is too narrow for six buttons, which forces the toolbar to fold some away.
        window.resize(220, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Qt creates this button itself and offers no accessor for it, so it is found by the
        // object name Qt gives it.
        const auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(overflow, nullptr);
        // The button exists even when everything fits; being visible is what shows that the
        // toolbar overflowed.
        EXPECT_TRUE(overflow->isVisible());
        EXPECT_FALSE(overflow->icon().isNull());
        test::saveScreenshot(window.grab().toImage(), std::string("kit-toolbar-overflow-") +
                                                          (appearance == Theme::Appearance::light ? "light" : "dark"));
    }
}
