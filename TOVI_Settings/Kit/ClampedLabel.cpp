/*
 * Measures and paints a wrapped text that may take only a fixed number of lines. A layout asks
 * heightForWidth, which counts the lines through lineCount; paintEvent then breaks the text again
 * by itself. Both passes must use the same font, wrap mode and inner width, or the painted lines
 * would not fit the reserved height.
 */
#include "TOVI_Settings/Kit/ClampedLabel.h"

#include "TOVI_Settings/Kit/LabelMetrics.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace tovi {

ClampedLabel::ClampedLabel(int lines, const QFont& font, Color color, QWidget* parent)
    : ThemeLabel({}, font, color, parent), lines_(lines) {
    setWordWrap(true);
}

int ClampedLabel::lineCount(int width) const {
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    // Stopping at lines_ keeps a long text from being laid out to its end just to be counted.
    while (count < lines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    // An empty text still gets the height of one line.
    return std::max(count, 1);
}

int ClampedLabel::heightForWidth(int width) const {
    // The width and lines_ go with the query, as the height depends on both. Only the height of
    // the remembered size is used, so its width stays 0.
    return LabelMetrics::remembered(*this, LabelMetrics::Query::clampedHeight, {width, lines_}, [this, width] {
               const QMargins margins = contentsMargins();
               return QSize(0, linesHeight(lineCount(width - margins.left() - margins.right())) + margins.top() +
                                   margins.bottom());
           }).height();
}

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (int index = 0; index < lines_; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(area.width());
        const bool last = index == lines_ - 1;
        // With 2 lines and 50 characters, a second line that starts at 20 and holds 18 ends at 38,
        // so the text from 20 on is elided.
        if (last && line.textStart() + line.textLength() < text().size()) {
            // The rest of the text on one line, cut with "…".
            const QString rest = fontMetrics().elidedText(text().mid(line.textStart()), Qt::ElideRight, area.width());
            // drawText places the baseline, hence the added ascent, while line.draw below takes
            // the top left corner.
            painter.drawText(QPointF(area.left(), area.top() + y + line.ascent()), rest);
            break;
        }
        line.setPosition(QPointF(0, y));
        line.draw(&painter, area.topLeft());
        y += line.height();
    }
    layout.endLayout();
}

} // namespace tovi
