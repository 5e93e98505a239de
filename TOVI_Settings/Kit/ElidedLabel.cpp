/*
 * Paints one line of text shortened to the space at hand, and sizes itself by the whole text.
 * sizeHint asks for the full width while minimumSizeHint allows far less, so a layout can shrink
 * the label, and paintEvent elides to whatever width results. Both hints take their height from
 * lineHeight.
 */
#include "TOVI_Settings/Kit/ElidedLabel.h"

#include "TOVI_Settings/Kit/LabelMetrics.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace tovi {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : ElidedLabel(QString(), mode, parent) {}

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent), mode_(mode) {
    // Markup characters are shown as they stand, so the text measured and elided is the text
    // painted.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // One line, never squeezed below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ElidedLabel::lineHeight() const {
    const auto measure = [this] {
        // The text's own line: a fallback font (Chinese) stands taller than the Latin one.
        const QFontMetrics metrics = fontMetrics();
        // The rectangle is far larger than a usual line, so its size does not limit the
        // measurement.
        const QRect line = metrics.boundingRect(QRect(0, 0, 100000, 1000), Qt::TextSingleLine, text());
        return QSize(0, std::max(metrics.height(), line.height()));
    };
    return LabelMetrics::remembered(*this, LabelMetrics::Query::linesHeight, {1, 0}, measure).height();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // Three ellipses wide, whatever the text, so the minimum width does not grow with it.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, lineHeight() + margins.top() + margins.bottom()};
}

// The text's fractional width rounded up: at the rounded-down width the
// whole text would already be elided.
QSize ElidedLabel::sizeHint() const {
    return LabelMetrics::remembered(*this, LabelMetrics::Query::sizeHint, {}, [this] {
        const QMargins margins = contentsMargins();
        // An advance of 40.3 asks for 41 pixels.
        const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
        return QSize(width + margins.left() + margins.right(), lineHeight() + margins.top() + margins.bottom());
    });
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), mode_, area.width());
    // visualAlignment swaps left and right in a right-to-left layout, unless the alignment is
    // absolute.
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shown, foregroundRole());
}

} // namespace tovi
