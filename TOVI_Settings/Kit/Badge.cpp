/*
 * Draws a rounded capsule behind a label's text. The two colours are stored as functions: the fill
 * is asked at every paint, while the foreground is copied into the palette and must be refreshed
 * by applyForeground.
 */
#include "TOVI_Settings/Kit/Badge.h"

#include <QEvent>
#include <QPainter>

namespace tovi {

Badge::Badge(const QString& text, ThemeLabel::Color foreground, ThemeLabel::Color fill, QWidget* parent)
    : QLabel(text, parent), foreground_(foreground), fill_(fill) {
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(TextStyle::caption2, QFont::DemiBold));
    setContentsMargins(7, 2, 7, 2);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyForeground();
}

void Badge::setColors(ThemeLabel::Color foreground, ThemeLabel::Color fill) {
    foreground_ = foreground;
    fill_ = fill;
    applyForeground();
    // A new fill alone leaves the palette untouched, so the repaint has to be requested here.
    update();
}

void Badge::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = fill_();
    fill.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    // QLabel paints the text over the capsule with a painter of its own, and a widget takes one
    // active painter at a time.
    painter.end();
    QLabel::paintEvent(event);
}

void Badge::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (Theme::isAppearanceChange(event)) applyForeground();
}

void Badge::applyForeground() {
    const QColor color = foreground_();
    // Stops the change event sent by setPalette from setting the palette over and over.
    if (palette().color(QPalette::WindowText) == color) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

} // namespace tovi
