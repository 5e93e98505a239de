#include "TOVI_Settings/Kit/ThemeLabel.h"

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

int ThemeLabel::linesHeight(int lines) const {
    const QString sample = QStringList(lines, QStringLiteral("中")).join(QLatin1Char('\n'));
    return fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), 0, sample).height();
}

int ThemeLabel::heightForWidth(int width) const {
    // Box layouts ask a wrapped label for its minimum height uncached, and a
    // new pane's nested layouts ask many times: each answer is a text layout.
    if (const Setting now = setting(); !(now == measured_)) {
        measured_ = now;
        heights_.clear();
    }
    const auto known = heights_.find(width);
    if (known != heights_.end()) return known->second;
    return heights_[width] = QLabel::heightForWidth(width);
}

ThemeLabel::Setting ThemeLabel::setting() const {
    return {text(), textFormat(), wordWrap(), alignment(), margin(), indent(), contentsMargins()};
}

void ThemeLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || Theme::isAppearanceChange(event)) heights_.clear();
    if (Theme::isAppearanceChange(event)) applyColor();
}

void ThemeLabel::applyColor() {
    const QColor color = color_();
    if (palette().color(QPalette::WindowText) == color && palette().color(QPalette::Text) == color) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);  // sends a palette change, which finds the colour already set
}

} // namespace tovi
