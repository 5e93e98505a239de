/*
 * Paints, measures and lays out the kit's controls on top of Fusion; what isn't handled here falls
 * through to Fusion by way of QProxyStyle. KitStyle::install puts the style and a Chinese font
 * fallback on the application, and from then on Qt calls the overrides as it polishes, measures
 * and paints widgets. Measuring, sub-rectangles and painting share the constants below and
 * menuArrowWidth, so a changed offset has to be carried through sizeFromContents, subControlRect
 * and the draw methods together. Text that holds key glyphs takes a route of its own through
 * KeyGlyphs, with plain drawing as the fallback.
 */
#include "TOVI_Settings/Kit/KitStyle.h"

#include "TOVI_Settings/Kit/KeyGlyphs.h"
#include "TOVI_Settings/Kit/SheetFrame.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>

namespace tovi {

namespace {

// Space on each side of a push button's contents. Other controls derive theirs from it: tool
// buttons with text use 2 less, the leading edge of a combo box 4 less.
constexpr int buttonPadding = 12;
// Thickness of the strip a scroll bar occupies; the painted thumb is thinner (6, or 8 when hovered
// or pressed) and sits 2 away from the strip's outer edge.
constexpr int scrollBarExtent = 11;
constexpr int thinThumb = 6;
constexpr int wideThumb = 8;
// Used by thumbRect and reported as PM_ScrollBarSliderMin, so the geometry here and the metric Qt
// asks for agree.
constexpr int shortestThumb = 28;
constexpr int alertTextWidth = 320;
constexpr int toolBarExtensionIconSize = 12;

// Returns a copy with the kit's text colour in the three roles a label may be drawn with. Setting
// a role without a colour group changes all groups, so `enabled` decides the colour, not the
// palette's own disabled group.
QPalette withKitText(QPalette palette, bool enabled) {
    const QColor text = enabled ? Theme::text() : Theme::secondaryText();
    for (const auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText}) palette.setColor(role, text);
    return palette;
}

// Qt sets State_KeyboardFocusChange once the focus has been moved with the keyboard, so a control
// focused by a click alone shows no ring.
bool keyboardFocus(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// Outline and fill of a text field, also used for editable combo boxes. Unlike drawFace's callers,
// its callers pass plain focus, so the ring shows after a click too.
void drawField(QPainter* painter, const QRectF& rect, bool focused) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(KitStyle::fieldBorder(), 1));
    painter->setBrush(KitStyle::fieldFill());
    // Half a pixel of inset puts the 1-wide pen on pixel centres: the outline stays sharp and
    // inside the rect.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (focused) {
        QColor ring = Theme::accent();
        ring.setAlphaF(0.8f);
        painter->setPen(QPen(ring, 2));
        painter->setBrush(Qt::NoBrush);
        // A 2-wide pen needs an inset of 1 to stay inside the rect; the ring then covers the
        // outline drawn before it.
        painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), 4.5, 4.5);
    }
    painter->restore();
}

// A rounded rectangle as a path, for the scroll bar's thumb.
QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    // Half the shorter side makes both ends semicircles: a thumb 6 wide and 28 long gets a radius
    // of 3.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The thumb's rectangle across the full thickness of the bar, laid out left to right;
// subControlRect mirrors it afterwards. The thumb's share of the bar is the page's share of the
// whole content. With a length of 300, a range of 0 to 900 and a page step of 300, the thumb is
// 300 * 300 / 1200 = 75 long and travels over the other 225, so position 300 starts it at 75.
// Without a range it fills the bar.
QRect thumbRect(const QStyleOptionSlider* slider) {
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const QRect area = slider->rect;
    const int length = horizontal ? area.width() : area.height();
    const int range = slider->maximum - slider->minimum;
    int thumb = length;
    if (range > 0) {
        // Computed in 64 bits, because length times page step, or range plus page step, can exceed
        // an int for very long content.
        const qint64 share = qint64(length) * slider->pageStep / (qint64(range) + slider->pageStep);
        // The lower bound gives way when the bar itself is shorter than the shortest thumb:
        // std::clamp needs its low bound not to exceed its high one. A bar of 20 gets a thumb of
        // 20.
        thumb = std::clamp(int(share), std::min(shortestThumb, length), length);
    }
    const int start = QStyle::sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                                      length - thumb, slider->upsideDown);
    return horizontal ? QRect(area.x() + start, area.y(), thumb, area.height())
                      : QRect(area.x(), area.y() + start, area.width(), thumb);
}

// A tool button without auto-raise gets the same face as a push button; an auto-raised one has a
// background only while it is hovered, pressed or on.
bool isPlainToolButton(const QStyleOption* option) { return !(option->state & QStyle::State_AutoRaise); }

// Either feature counts, so a button whose menu opens from a separate arrow part gets the same
// chevron as one that merely has a menu.
bool toolButtonHasMenu(const QStyleOptionToolButton* button) {
    return button->features & (QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
}

} // namespace

namespace {

// Chosen at the time of the call, so a colour fetched while painting fits the current appearance;
// one kept across an appearance change would be stale.
QColor dynamic(QRgb light, QRgb dark) { return QColor::fromRgb(Theme::isDark() ? dark : light); }

// A translucent tint that darkens in the light appearance and lightens in the dark one, so it
// works over different backgrounds. controlBorder, for example, is black at 17 % in light and
// white at 10 % in dark.
QColor overlay(double lightOpacity, double darkOpacity) {
    return Theme::isDark() ? QColor::fromRgbF(1, 1, 1, float(darkOpacity)) : QColor::fromRgbF(0, 0, 0, float(lightOpacity));
}

} // namespace

QColor KitStyle::controlFill() { return dynamic(qRgb(255, 255, 255), qRgb(70, 70, 73)); }
QColor KitStyle::controlPressedFill() { return dynamic(qRgb(228, 228, 226), qRgb(92, 92, 96)); }
QColor KitStyle::controlBorder() { return overlay(0.17, 0.10); }
QColor KitStyle::fieldFill() { return dynamic(qRgb(255, 255, 255), qRgb(30, 30, 32)); }
QColor KitStyle::fieldBorder() { return overlay(0.20, 0.24); }
QColor KitStyle::selectedSegment() { return dynamic(qRgb(255, 255, 255), qRgb(99, 99, 104)); }
QColor KitStyle::scrollThumb() { return overlay(0.32, 0.36); }

// sizeFromContents treats such a height as a floor, not as a fixed size: taller contents still
// make the control grow.
int KitStyle::controlHeight(ControlSize size) { return size == ControlSize::large ? 34 : 26; }

// Needs an existing QApplication, since it resolves fonts. Calling it again changes nothing: a
// KitStyle in place is kept, and a font list that already names the Chinese family is left alone.
void KitStyle::install() {
    // QApplication takes ownership of the new style.
    if (!qobject_cast<KitStyle*>(QApplication::style())) QApplication::setStyle(new KitStyle);
    // Chinese text in its Simplified Chinese forms (punctuation on the
    // baseline, mainland glyph shapes) whatever language the system runs in.
    QFont font = QApplication::font();
    const QString chinese = QStringLiteral("Noto Sans CJK SC");
    if (font.families().contains(chinese)) return;
    // The family the current font resolves to stays first and keeps drawing what it covers; the
    // Chinese family is consulted for characters the first one lacks.
    font.setFamilies({QFontInfo(font).family(), chinese});
    QApplication::setFont(font);
}

// The proxy owns the Fusion instance. The base is fixed instead of following the platform because
// drawMenuItemWithKeyGlyphs places its text by Fusion's own measurements.
KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// The face shared by push buttons, plain tool buttons and combo boxes that can't be edited. It
// knows nothing of disabled controls: a caller that wants one dimmed sets the painter's opacity
// first, which survives the save and restore in here.
void KitStyle::drawFace(QPainter* painter, const QRectF& rect, bool pressed, bool focused) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(controlBorder(), 1));
    painter->setBrush(pressed ? controlPressedFill() : controlFill());
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    if (focused) {
        QColor ring = Theme::accent();
        ring.setAlphaF(0.8f);
        painter->setPen(QPen(ring, 2));
        painter->setBrush(Qt::NoBrush);
        // This path lies half a pixel further in than the outline, so its radius is half a pixel
        // smaller and the corners stay concentric.
        painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), cornerRadius - 0.5, cornerRadius - 0.5);
    }
    painter->restore();
}

// Draws one chevron pointing down, or a pair pointing apart when `upAndDown` is set, centred in
// `rect` at a fixed size whatever the rect's own.
void KitStyle::drawMenuChevron(QPainter* painter, const QRect& rect, bool enabled, bool upAndDown) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(enabled ? Theme::secondaryText() : Theme::tertiaryText(), 1.5, Qt::SolidLine, Qt::RoundCap,
                         Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    // Taken in floating point, as QRect::center() rounds to a whole pixel: for a height of 26
    // starting at 0 this gives 13, not 12.
    const QPointF centre = QRectF(rect).center();
    const double half = 3.5;
    const double rise = 2.25;
    // y grows downwards, so direction 1 puts the tip below the ends and -1 above them. Around y =
    // 13 with direction 1 the ends are at 10.75 and the tip is at 15.25.
    const auto chevron = [&](double y, double direction) {
        painter->drawPolyline(QPolygonF{{centre.x() - half, y - direction * rise},
                                        {centre.x(), y + direction * rise},
                                        {centre.x() + half, y - direction * rise}});
    };
    if (upAndDown) {
        // With the centre at 13 the upper chevron spans 7.25 to 11.75 and the lower one 14.25 to
        // 18.75, which leaves a gap of 2.5 between them.
        chevron(centre.y() - 3.5, -1);
        chevron(centre.y() + 3.5, 1);
    } else {
        chevron(centre.y(), 1);
    }
    painter->restore();
}

namespace {

// A check box as the kit draws it: a rounded field with its outline, filled
// with the accent and a white check mark when on, a dash when partly on.
void drawCheckBox(QPainter* painter, const QStyleOption* option) {
    // A partly checked box counts as on for its fill and lack of outline; which mark it gets is
    // decided further down.
    const bool on = option->state & (QStyle::State_On | QStyle::State_NoChange);
    const double side = std::min(option->rect.width(), option->rect.height()) - 1;
    // A square at the left of the rect, centred vertically. It is one pixel smaller than the
    // rect's shorter side, which leaves half a pixel for the pen on either side: in a rect of 13
    // by 13 it runs from 0.5 to 12.5.
    const QRectF box(QPointF(option->rect.x() + 0.5, option->rect.center().y() - side / 2 + 0.5), QSizeF(side, side));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & QStyle::State_Enabled)) painter->setOpacity(0.5);
    painter->setPen(on ? Qt::NoPen : QPen(KitStyle::fieldBorder(), 1));
    painter->setBrush(on ? Theme::accent() : KitStyle::fieldFill());
    painter->drawRoundedRect(box, 3.5, 3.5);
    if (on) {
        painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        // Turns fractions of the box into points, so the marks scale with it: in a box 12 wide, x
        // = 0.25 is 3 from the left edge.
        const auto at = [&](double x, double y) { return box.topLeft() + QPointF(x * box.width(), y * box.height()); };
        if (option->state & QStyle::State_NoChange) painter->drawLine(at(0.28, 0.5), at(0.72, 0.5));
        else painter->drawPolyline(QPolygonF{at(0.25, 0.52), at(0.43, 0.7), at(0.76, 0.32)});
    }
    if (keyboardFocus(option)) {
        QColor ring = Theme::accent();
        ring.setAlphaF(0.5f);
        painter->setPen(QPen(ring, 2));
        painter->setBrush(Qt::NoBrush);
        // The ring goes around the box, not over it: 1.5 outwards with a 2-wide pen covers the
        // band from 0.5 to 2.5 beyond the edge, so the accent fill and the accent ring stay
        // distinguishable.
        painter->drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 4.5, 4.5);
    }
    painter->restore();
}

} // namespace

// A case that returns has replaced the base style's drawing; one that breaks hands the element on
// to it unchanged.
void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    switch (element) {
    case PE_PanelButtonCommand:
        painter->save();
        if (!(option->state & State_Enabled)) painter->setOpacity(0.5);
        // Checked buttons share the pressed look, here and for tool buttons.
        drawFace(painter, option->rect, option->state & (State_Sunken | State_On), keyboardFocus(option));
        painter->restore();
        return;
    case PE_PanelButtonTool:
        if (isPlainToolButton(option)) {
            painter->save();
            if (!(option->state & State_Enabled)) painter->setOpacity(0.5);
            drawFace(painter, option->rect, option->state & (State_Sunken | State_On), keyboardFocus(option));
            painter->restore();
        } else if (option->state & (State_Sunken | State_On | State_MouseOver)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::divider());
            painter->drawRoundedRect(QRectF(option->rect), cornerRadius, cornerRadius);
            painter->restore();
        }
        return;
    // Widgets of other kinds, such as item views, keep the base style's focus frame.
    case PE_FrameFocusRect:
        // The faces draw their own focus ring.
        if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget)) return;
        break;
    case PE_PanelLineEdit:
        // A line width of 0 marks a frameless field, such as the editor inside an editable combo
        // box. It gets a flat fill, because the combo box around it has already drawn the outline
        // and the ring.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0) {
            drawField(painter, option->rect, option->state & State_HasFocus);
        } else {
            painter->fillRect(option->rect, KitStyle::fieldFill());
        }
        return;
    case PE_FrameLineEdit:
        return;  // drawn with the panel
    case PE_IndicatorCheckBox:
        drawCheckBox(painter, option);
        return;
    case PE_IndicatorArrowDown:
        // Down arrows on buttons become the kit's chevron; elsewhere they are left to the base
        // style.
        if (qobject_cast<const QAbstractButton*>(widget) && !qobject_cast<const QAbstractScrollArea*>(widget)) {
            drawMenuChevron(painter, option->rect, option->state & State_Enabled, false);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// Where a label's colours, text or rect must change, the case edits a copy of the const option and
// lets the base style draw from it.
void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    switch (element) {
    case CE_PushButtonBevel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // A flat button shows its face just while it is pressed or on, yet keeps its menu
            // chevron at all times.
            const bool flat = button->features & QStyleOptionButton::Flat;
            if (!flat || (option->state & (State_Sunken | State_On)))
                drawPrimitive(PE_PanelButtonCommand, option, painter, widget);
            if (button->features & QStyleOptionButton::HasMenu) {
                // QRect::right() is the last pixel column, so this strip ends one column short of
                // the edge and keeps clear of the outline.
                const QRect arrow(option->rect.right() - menuArrowWidth, option->rect.top(), menuArrowWidth,
                                  option->rect.height());
                drawMenuChevron(painter, arrow, option->state & State_Enabled, false);
            }
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton label = *button;
            label.palette = withKitText(button->palette, option->state & State_Enabled);
            // The label gives up exactly the width that sizeFromContents adds for the menu arrow;
            // changing one without the other would crowd or offset the text.
            if (button->features & QStyleOptionButton::HasMenu) label.rect.adjust(0, 0, -menuArrowWidth + 4, 0);
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    case CE_ShapedFrame:
        // Rounds the outline of scroll areas with a styled panel. Nothing is filled, as the frame
        // surrounds a viewport that paints its own background; other frames stay with the base
        // style.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            frame && frame->frameShape == QFrame::StyledPanel && qobject_cast<const QAbstractScrollArea*>(widget)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(fieldBorder(), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter->restore();
            return;
        }
        break;
    case CE_ComboBoxLabel:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // A long choice ends in "…" instead of being cut mid-word.
            QStyleOptionComboBox label = *combo;
            label.palette = withKitText(combo->palette, option->state & State_Enabled);
            int room = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget).width();
            // The icon and a gap of 4 come off the room for the text, the same allowance
            // sizeFromContents makes: a field 120 wide with an icon 16 wide leaves 100.
            if (!combo->currentIcon.isNull()) room -= combo->iconSize.width() + 4;
            label.currentText = option->fontMetrics.elidedText(combo->currentText, Qt::ElideRight, room);
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    case CE_MenuItem:
        // Tests the label in front of the tab alone; glyphs that occur just in the shortcut part
        // don't lead here.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && KeyGlyphs::contains(item->text.section(QLatin1Char('\t'), 0, 0))) {
            drawMenuItemWithKeyGlyphs(*item, painter, widget);
            return;
        }
        break;
    case CE_ItemViewItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            item && KeyGlyphs::contains(item->text)) {
            drawViewItemWithKeyGlyphs(*item, painter, widget);
            return;
        }
        break;
    case CE_Splitter:
        // The light colour's alpha of 28 out of 255 is about 11 % black. PM_SplitterWidth makes
        // the handle 1 wide, so this fill is a hairline.
        painter->fillRect(option->rect, Theme::isDark() ? QColor(0, 0, 0) : QColor(0, 0, 0, 28));
        return;
    case CE_HeaderSection:
        painter->fillRect(option->rect, Theme::card());
        painter->fillRect(QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), 1), Theme::divider());
        // The line between columns stops 4 short of the top and the bottom: in a header 24 high it
        // is 16 long.
        painter->fillRect(QRect(option->rect.right(), option->rect.top() + 4, 1, option->rect.height() - 8),
                          Theme::divider());
        return;
    case CE_HeaderLabel:
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            QStyleOptionHeader label = *header;
            // Set in the copy's palette because the base style draws header text with the
            // ButtonText role.
            label.palette.setColor(QPalette::ButtonText, Theme::secondaryText());
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    // Same fill and bottom line as a section, so the header's hairline runs on beyond the last
    // column.
    case CE_HeaderEmptyArea:
        painter->fillRect(option->rect, Theme::card());
        painter->fillRect(QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), 1), Theme::divider());
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// An open menu's or pop-up list's item whose text holds key glyphs: Fusion
// draws everything but that text, which is drawn where Fusion puts it (its
// margins and check column), with the key glyphs at text size.
void KitStyle::drawMenuItemWithKeyGlyphs(const QStyleOptionMenuItem& item, QPainter* painter,
                                         const QWidget* widget) const {
    // Without a tab the index is -1, and left(-1) returns the whole text, so the label is complete
    // either way.
    const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
    const QString label = item.text.left(tab);
    QStyleOptionMenuItem rest = item;
    // The tab stays in front of the shortcut, so the base style still puts it in the shortcut
    // column: "Copy\tCtrl+C" leaves "\tCtrl+C" here, while "Copy" is drawn below.
    rest.text = tab < 0 ? QString() : item.text.mid(tab);
    QProxyStyle::drawControl(CE_MenuItem, &rest, painter, widget);

    // These repeat Fusion's margins. If they drift from it, items with key glyphs no longer line
    // up with their neighbours.
    constexpr int itemFrame = 2, itemHMargin = 3, itemVMargin = 2, rightBorder = 15;
    const bool comboItem = qobject_cast<const QComboBox*>(widget)
        || (item.styleObject && item.styleObject->property("_q_isComboBoxPopupItem").toBool());
    // The check column is at least 21 wide and grows with the item's height: a height of 24 gives
    // 18, so 21 wins, and a height of 30 gives 23. A combo box's list has no check column and
    // reserves room just for an icon.
    int checkColumn = std::max<int>(item.rect.height() * 0.79, std::max(item.maxIconWidth, 21));
    if (comboItem) checkColumn = item.icon.isNull() ? 0 : item.maxIconWidth;
    // With a check column of 21 this is 3 + 2 - 1 + 21 + 3 = 28; for a combo box item without an
    // icon it is 7.
    const int left = itemHMargin + itemFrame - 1 + checkColumn + itemHMargin;
    const QRect textRect(item.rect.x() + left, item.rect.y() + itemVMargin,
                         item.rect.width() - left - rightBorder - item.reservedShortcutWidth + 1,
                         item.rect.height() - 2 * itemVMargin);
    QFont font = item.font;
    if (item.menuItemType == QStyleOptionMenuItem::DefaultItem) font.setBold(true);
    const bool enabled = item.state & State_Enabled;
    // A disabled item under the pointer keeps its disabled text colour instead of the highlighted
    // one.
    const bool selected = enabled && (item.state & State_Selected);
    painter->save();
    painter->setFont(font);
    painter->setPen(selected ? item.palette.highlightedText().color()
                             : item.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip | Qt::TextSingleLine;
    // Mirrors the rectangle for right-to-left menus.
    const QRect visual = visualRect(item.direction, item.rect, textRect);
    // When KeyGlyphs::drawText returns false the label is drawn as ordinary text, where
    // TextShowMnemonic underlines the letter after an "&" instead of showing the "&".
    if (!KeyGlyphs::drawText(painter, visual, flags, label))
        painter->drawText(visual, flags | Qt::TextShowMnemonic, label);
    painter->restore();
}

// A list or table row whose text holds key glyphs: the view item drawn by the
// base style without its text, the text in the base style's text rectangle.
void KitStyle::drawViewItemWithKeyGlyphs(const QStyleOptionViewItem& item, QPainter* painter,
                                         const QWidget* widget) const {
    QStyleOptionViewItem rest = item;
    // With the text emptied the base style still paints the background, the selection, the icon
    // and the check box.
    rest.text.clear();
    QProxyStyle::drawControl(CE_ItemViewItem, &rest, painter, widget);

    const int margin = pixelMetric(PM_FocusFrameHMargin, &item, widget) + 1;
    // Measured from the original item, since the rectangle depends on the text that `rest` no
    // longer has. The margin is the one the base style puts around a view item's text.
    const QRect textRect = subElementRect(SE_ItemViewItemText, &item, widget).adjusted(margin, 0, -margin, 0);
    // Disabled is tested first, so a disabled row in an active window still takes the disabled
    // colours.
    const QPalette::ColorGroup group = !(item.state & State_Enabled) ? QPalette::Disabled
        : (item.state & State_Active) ? QPalette::Normal : QPalette::Inactive;
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(group, (item.state & State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    // visualAlignment swaps left and right for right-to-left rows.
    const int flags = int(QStyle::visualAlignment(item.direction, item.displayAlignment)) | Qt::TextSingleLine;
    if (!KeyGlyphs::drawText(painter, textRect, flags, item.text)) painter->drawText(textRect, flags, item.text);
    painter->restore();
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
    switch (control) {
    case CC_ScrollBar:
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            // With nothing to scroll the bar paints nothing at all, instead of a thumb that fills
            // it.
            if (slider->maximum <= slider->minimum) return;
            const bool wide = (option->state & (State_MouseOver | State_Sunken)) ||
                              (option->activeSubControls & SC_ScrollBarSlider);
            const int across = wide ? wideThumb : thinThumb;
            // subControlRect gives the thumb's full thickness, which is what can be grabbed; the
            // painted thumb is narrower and 2 shorter at either end. In a vertical bar 11 wide the
            // thin thumb covers x 3 to 9 and the wide one 1 to 9, so it grows inwards while its
            // outer edge stays put.
            QRectF thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
            if (slider->orientation == Qt::Horizontal)
                thumb = QRectF(thumb.left() + 2, option->rect.bottom() + 1 - 2 - across, thumb.width() - 4, across);
            else
                thumb = QRectF(option->rect.right() + 1 - 2 - across, thumb.top() + 2, across, thumb.height() - 4);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(capsule(thumb), scrollThumb());
            painter->restore();
            return;
        }
        break;
    case CC_ComboBox:
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // An editable combo box looks like a text field, any other like a button. The current
            // text is not drawn here: it comes with CE_ComboBoxLabel.
            if (combo->editable) {
                drawField(painter, option->rect, option->state & State_HasFocus);
            } else {
                drawFace(painter, option->rect, option->state & State_Sunken, keyboardFocus(option));
            }
            drawMenuChevron(painter, subControlRect(control, option, SC_ComboBoxArrow, widget),
                            option->state & State_Enabled, true);
            return;
        }
        break;
    case CC_ToolButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            // Auto-raised buttons without a menu go to the base style as a whole; the others are
            // assembled here from panel, chevron and label.
            if (!isPlainToolButton(option) && !toolButtonHasMenu(button)) break;
            const bool pressed = option->state & (State_Sunken | State_On);
            // A plain QStyleOption is enough, because the PE_PanelButtonTool case reads just the
            // rect and the state. Pressed and on are folded into Sunken, which that case treats
            // alike.
            QStyleOption face = *option;
            face.state = (option->state & ~(State_Sunken | State_On)) | (pressed ? State_Sunken : State_None);
            drawPrimitive(PE_PanelButtonTool, &face, painter, widget);
            QStyleOptionToolButton label = *button;
            label.palette = withKitText(button->palette, option->state & State_Enabled);
            label.state &= ~(State_Sunken | State_On);  // no shifted label
            if (toolButtonHasMenu(button)) {
                // Same shift as for push buttons: the label is laid out beside the chevron, not
                // beneath it.
                label.rect.adjust(0, 0, -menuArrowWidth + 4, 0);
                const QRect arrow(option->rect.right() - menuArrowWidth, option->rect.top(), menuArrowWidth,
                                  option->rect.height());
                drawMenuChevron(painter, arrow, option->state & State_Enabled, false);
            }
            drawControl(CE_ToolButtonLabel, &label, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// Positions both what drawComplexControl paints and what Qt tests the mouse against, so a changed
// rectangle moves the clickable part along with the picture.
QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                               const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            const bool horizontal = slider->orientation == Qt::Horizontal;
            const QRect thumb = thumbRect(slider);
            QRect rect;
            switch (subControl) {
            case SC_ScrollBarGroove: rect = option->rect; break;
            case SC_ScrollBarSlider: rect = thumb; break;
            case SC_ScrollBarSubPage:
                // The two page areas are what the thumb leaves free. With a horizontal thumb at 75
                // that is 75 long in a bar of 300, the area before it covers 0 to 74 and the one
                // after it 150 to 299.
                rect = horizontal ? QRect(option->rect.topLeft(), QPoint(thumb.left() - 1, option->rect.bottom()))
                                  : QRect(option->rect.topLeft(), QPoint(option->rect.right(), thumb.top() - 1));
                break;
            case SC_ScrollBarAddPage:
                rect = horizontal ? QRect(QPoint(thumb.right() + 1, option->rect.top()), option->rect.bottomRight())
                                  : QRect(QPoint(option->rect.left(), thumb.bottom() + 1), option->rect.bottomRight());
                break;
            default: break;  // no arrow buttons
            }
            // Mirrors the part in right-to-left layouts. A part with no case above, such as an
            // arrow button, starts from an empty rectangle.
            return visualRect(option->direction, option->rect, rect);
        }
    }
    if (control == CC_ComboBox) {
        const QRect area = option->rect;
        switch (subControl) {
        case SC_ComboBoxArrow:
            return visualRect(option->direction, area,
                              QRect(area.right() - menuArrowWidth, area.top(), menuArrowWidth, area.height()));
        case SC_ComboBoxEditField:
            // The insets are tied to the width sizeFromContents returns: 8 at the start, and the
            // arrow plus 2 at the end.
            return visualRect(option->direction, area, area.adjusted(buttonPadding - 4, 1, -menuArrowWidth - 2, -1));
        case SC_ComboBoxFrame:
            return area;
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

// Adds the kit's padding to the contents Qt has measured. The heights all follow one rule, the
// kit's control height or the contents plus 6, whichever is larger, so enlarged fonts aren't cut
// off.
QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    const int height = controlHeight();
    switch (type) {
    case CT_PushButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            int width = size.width() + 2 * buttonPadding;
            if (button->features & QStyleOptionButton::HasMenu) width += menuArrowWidth - 4;
            // Short captions still make a button of a usable width: a text 30 wide would give 54
            // and is raised to 64. A button with just an icon may be narrower.
            if (!button->text.isEmpty()) width = std::max(width, 64);
            return {width, std::max(height, size.height() + 6)};
        }
        break;
    case CT_ToolButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            button && isPlainToolButton(option)) {
            // Icon-only buttons get 5 on each side, so an icon 16 wide makes a button 26 wide;
            // with text it is 10 on each side.
            int width = size.width() + 2 * (button->text.isEmpty() ? 5 : buttonPadding - 2);
            if (toolButtonHasMenu(button)) width += menuArrowWidth - 4;
            return {width, std::max(height, size.height() + 6)};
        }
        break;
    case CT_ComboBox: {
        // Starts from Qt's own measure and can only grow. The loop is skipped for
        // AdjustToMinimumContentsLengthWithIcon, a policy under which the items are not meant to
        // set the width.
        int contents = size.width();
        // QComboBox measures its items by their ink, and a full-width mark
        // ("）") ends well before its advance: the text would be elided.
        if (const auto* combo = qobject_cast<const QComboBox*>(widget);
            combo && combo->sizeAdjustPolicy() != QComboBox::AdjustToMinimumContentsLengthWithIcon)
            for (int index = 0; index < combo->count(); ++index) {
                const int icon = combo->itemIcon(index).isNull() ? 0 : combo->iconSize().width() + 4;
                contents = std::max(contents, combo->fontMetrics().horizontalAdvance(combo->itemText(index)) + icon);
            }
        // Adds 6 beyond the arrow where the edit field's inset takes 2, so the field ends up 4
        // wider than the widest text and that text isn't elided.
        return {contents + buttonPadding - 4 + menuArrowWidth + 6, std::max(height, size.height() + 6)};
    }
    case CT_LineEdit:
        return {size.width() + 12, std::max(height, size.height() + 6)};
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

// Starts from the base style's rectangle and narrows it for framed fields alone; a frameless one
// has no outline to avoid.
QRect KitStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    const QRect rect = QProxyStyle::subElementRect(element, option, widget);
    // A field's text keeps clear of its rounded outline.
    if (element == SE_LineEditContents) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0)
            return rect.adjusted(4, 0, -4, 0);
    }
    return rect;
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent: return scrollBarExtent;
    case PM_ScrollBarSliderMin: return shortestThumb;
    case PM_SplitterWidth: return 1;
    // A pressed button's label stays where it is; the darker face alone shows the press.
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical: return 0;
    case PM_MessageBoxIconSize: return 40;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    switch (hint) {
    // Scroll bars lie over the content's trailing edge: showing or hiding one
    // never changes the width of what scrolls.
    case SH_ScrollBar_Transient: return 1;
    // A middle click on the bar moves the thumb to the pointer.
    case SH_ScrollBar_MiddleClickAbsolutePosition: return 1;
    // A main window animates its central widget's geometry when this is not
    // zero, even to the geometry it has, for 0 ms when not asked to animate:
    // every pane shown laid the window out and painted it once more on the
    // next animation frame, when that animation ended and was deleted.
    case SH_Widget_Animation_Duration: return 0;
    default: return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

// The base style draws many labels through this method, so a button or header caption with key
// glyphs gets them without code of its own. Text without glyphs goes straight on.
void KitStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                            const QString& text, QPalette::ColorRole textRole) const {
    if (!KeyGlyphs::contains(text)) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    painter->save();
    // NoRole means the caller has set the pen already, so it is kept. Otherwise the role's brush
    // replaces it at the same width.
    if (textRole != QPalette::NoRole)
        painter->setPen(QPen(palette.brush(textRole), painter->pen().widthF()));
    const bool drawn = KeyGlyphs::drawText(painter, rect, flags, text);
    // Restored before the fallback, so the base style starts from the caller's pen and applies the
    // text role itself.
    painter->restore();
    if (!drawn) QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

// Supplies the kit's symbols for message boxes and toolbar overflow buttons. Questions and
// information share one symbol, and other requests go to the base style.
QIcon KitStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    const int size = 64;
    switch (icon) {
    case SP_MessageBoxWarning: return Symbols::icon(QStringLiteral("exclamationmark.triangle.fill"), Theme::warning(), size);
    case SP_MessageBoxCritical: return Symbols::icon(QStringLiteral("exclamationmark.octagon.fill"), QColor(214, 58, 48), size);
    case SP_MessageBoxInformation:
    case SP_MessageBoxQuestion: return Symbols::icon(QStringLiteral("info.circle"), Theme::accentText(), size);
    // A toolbar's overflow button: the kit's chevron instead of Qt's bitmap, whose
    // reading loads every image-format plugin at the start.
    case SP_ToolBarHorizontalExtensionButton:
        return Symbols::icon(QStringLiteral("chevron.right"), Theme::secondaryText(), toolBarExtensionIconSize);
    case SP_ToolBarVerticalExtensionButton:
        return Symbols::icon(QStringLiteral("chevron.down"), Theme::secondaryText(), toolBarExtensionIconSize);
    default: return QProxyStyle::standardIcon(icon, option, widget);
    }
}

// Qt calls this for a widget before it is first shown, and again when the style is set anew, so
// the steps here must bear repeating. The base style goes first and the kit's settings are laid
// over its own.
void KitStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // An alert's text wraps in a readable column, not in the narrowest one
    // its longest word allows.
    if (auto* label = qobject_cast<QLabel*>(widget);
        label && qobject_cast<QMessageBox*>(label->window()) &&
        (label->objectName() == QLatin1String("qt_msgbox_label") ||
         label->objectName() == QLatin1String("qt_msgbox_informativelabel"))) {
        // The two object names are those Qt gives to the text and the informative text of a
        // QMessageBox; other labels placed in an alert keep their width and font. The width is a
        // minimum, so a wider alert can still stretch the text.
        label->setMinimumWidth(alertTextWidth);
        // The alert's title is its heading, the message below it in body text.
        label->setFont(label->objectName() == QLatin1String("qt_msgbox_label") ? Theme::font(TextStyle::headline)
                                                                              : Theme::font(TextStyle::body));
    }
    // An alert over a window reads as its sheet: framed, over the dimmed window.
    if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->parentWidget()) SheetFrame::attach(alert);
    // WA_Hover makes Qt repaint the widget when the pointer enters or leaves it, which keeps
    // drawing that depends on State_MouseOver up to date.
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QToolButton*>(widget)) widget->setAttribute(Qt::WA_Hover);
}

} // namespace tovi
