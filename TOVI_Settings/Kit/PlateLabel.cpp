/*
 * Paints a rounded plate and lets the base class draw the text over it. The plate colour is
 * fetched at each paint.
 */
#include "TOVI_Settings/Kit/PlateLabel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovi {

PlateLabel::PlateLabel(const QString& text, const QFont& font, Color foreground, Color plate, double plateOpacity,
                       double cornerRadius, QWidget* parent)
    : ThemeLabel(text, font, foreground, parent), plate_(plate), plateOpacity_(plateOpacity),
      cornerRadius_(cornerRadius) {}

void PlateLabel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor plate = plate_();
    // The two opacities multiply: a colour with alpha 0.5 at plate opacity 0.2 is painted at 0.1.
    plate.setAlphaF(static_cast<float>(plate.alphaF() * plateOpacity_));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(path, plate);
    // Ended before the base class paints, as a widget takes only one active painter at a time.
    painter.end();
    ThemeLabel::paintEvent(event);
}

void PlateLabel::changeEvent(QEvent* event) {
    ThemeLabel::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
