/*
 * Draws label text in a colour that is kept as a function, not a value, so it can be resolved
 * again at will. Construction, setColor and changeEvent all end in applyColor, which writes the
 * label's own palette, while the size queries pass their layout work to LabelMetrics as lambdas.
 */
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include "TOVI_Settings/Kit/LabelMetrics.h"

#include <QEvent>
#include <QStringList>

namespace tovi {

ThemeLabel::ThemeLabel(const QString& text, const QFont& font, Color color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    applyColor();
}

void ThemeLabel::setColor(Color color) {
    color_ = color;
    applyColor();
}

QSize ThemeLabel::sizeHint() const {
    return LabelMetrics::remembered(*this, LabelMetrics::Query::sizeHint, {}, [this] { return QLabel::sizeHint(); });
}

QSize ThemeLabel::minimumSizeHint() const {
    return LabelMetrics::remembered(*this, LabelMetrics::Query::minimumSizeHint, {},
                                    [this] { return QLabel::minimumSizeHint(); });
}

int ThemeLabel::heightForWidth(int width) const {
    // The remembered result is a QSize, so the height travels in one whose width is unused.
    return LabelMetrics::remembered(*this, LabelMetrics::Query::heightForWidth, {width, 0}, [this, width] {
               return QSize(0, QLabel::heightForWidth(width));
           }).height();
}

int ThemeLabel::linesHeight(int lines) const {
    return LabelMetrics::remembered(*this, LabelMetrics::Query::linesHeight, {lines, 0}, [this, lines] {
               // Three lines become three glyphs joined by two breaks, so the measured height
               // includes the spacing between lines.
               const QString sample = QStringList(lines, QStringLiteral("中")).join(QLatin1Char('\n'));
               return QSize(0, fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), 0, sample).height());
           }).height();
}

void ThemeLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (Theme::isAppearanceChange(event)) applyColor();
}

void ThemeLabel::applyColor() {
    const QColor color = color_();
    // Without this return, the palette change sent below would come back through changeEvent and
    // set the palette again.
    if (palette().color(QPalette::WindowText) == color && palette().color(QPalette::Text) == color) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);  // sends a palette change, which finds the colour already set
}

} // namespace tovi
