/*
 * Draws a small capsule with a symbol and one line of text. It is a QLabel for its text, font and
 * margins, but paints itself entirely. The constants below are shared by the margins, the size
 * hint and the painting, so the three have to change together.
 */
#include "TOVI_Settings/App/Overview/Tag.h"

#include "TOVI_Settings/Kit/LabelMetrics.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovi {
namespace {

constexpr int symbolSize = 12;
constexpr int horizontalPadding = 9;
constexpr int gap = 4;
constexpr int tagHeight = 22;

} // namespace

Tag::Tag(const QString& text, const QString& symbol, QWidget* parent) : QLabel(text, parent), symbol_(symbol) {
    // paintEvent draws the string as it is, so markup must not be interpreted elsewhere either.
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(TextStyle::subheadline, QFont::Medium));
    setContentsMargins(horizontalPadding + symbolSize + gap, 0, horizontalPadding, 0);
    setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Tag::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    // The symbol's slot has a fixed size, so a repaint is enough.
    update();
}

QSize Tag::sizeHint() const {
    return LabelMetrics::remembered(*this, LabelMetrics::Query::sizeHint, {}, [this] {
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // The text's width plus 9 + 12 + 4 + 9 = 34: a 60-pixel text gives 94 × 22.
        return QSize(horizontalPadding + symbolSize + gap + textWidth + horizontalPadding, tagHeight);
    });
}

void Tag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1-pixel outline falls on whole pixels and isn't cut off at
    // the edge.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    QColor fill = Theme::text();
    fill.setAlphaF(0.05f);
    painter.fillPath(path, fill);
    painter.setPen(QPen(Theme::cardBorder(), 1));
    painter.drawPath(path);

    const QColor color = Theme::secondaryText();
    Symbols::icon(symbol_, color, symbolSize)
        .paint(&painter, QRect(horizontalPadding, (tagHeight - symbolSize) / 2, symbolSize, symbolSize));
    painter.setPen(color);
    painter.setFont(font());
    // The left margin of 25 already leaves room for the symbol.
    painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void Tag::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
