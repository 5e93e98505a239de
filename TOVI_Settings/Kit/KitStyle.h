#pragma once

#include <QProxyStyle>

class QStyleOptionMenuItem;
class QStyleOptionViewItem;

namespace tovi {

// The kit's look for Qt's standard controls, over Fusion: plain buttons, tool
// and menu buttons, pop-up menus and text fields with the kit's faces and
// outlines at one height per size, overlay scroll bars without arrow buttons,
// a hairline in place of splitter grips, flat table headers, the kit's
// symbols in alerts and modifier-key glyphs at text size. Every colour is
// read from Theme while painting, so the controls follow the appearance.
class KitStyle : public QProxyStyle {
    Q_OBJECT

public:
    KitStyle();

    // Makes the kit's style the application's, and its font one that draws
    // Chinese in the Simplified Chinese forms; later calls keep them.
    static void install();

    // The kit's controls, drawn alike in every pane: the face and outline of a
    // plain button or menu, the fill and outline of a text field, the chosen
    // segment of a segmented control and the thumb of a scroll bar.
    static QColor controlFill();
    static QColor controlPressedFill();
    static QColor controlBorder();
    static QColor fieldFill();
    static QColor fieldBorder();
    static QColor selectedSegment();
    static QColor scrollThumb();

    // One height per control size: buttons, menus, fields and segmented
    // controls of a size stand equally tall side by side.
    enum class ControlSize { regular, large };
    static int controlHeight(ControlSize size = ControlSize::regular);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    // The face of a plain control (button, menu) in a rectangle: the card-like
    // fill, a hairline and, with the keyboard focus, the accent ring.
    static void drawFace(QPainter* painter, const QRectF& rect, bool pressed, bool focused);
    // The chevron that marks a menu, centred in a rectangle.
    static void drawMenuChevron(QPainter* painter, const QRect& rect, bool enabled, bool upAndDown);

    static constexpr int cornerRadius = 6;
    static constexpr int menuArrowWidth = 20;

private:
    void drawMenuItemWithKeyGlyphs(const QStyleOptionMenuItem& item, QPainter* painter, const QWidget* widget) const;
    void drawViewItemWithKeyGlyphs(const QStyleOptionViewItem& item, QPainter* painter, const QWidget* widget) const;
};

} // namespace tovi
