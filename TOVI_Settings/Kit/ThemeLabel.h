#pragma once

#include "TOVI_Settings/Kit/Theme.h"

#include <QLabel>
#include <map>

namespace tovi {

// A label in one of the Theme colours. The colour goes into the label's own
// palette and is resolved again on every palette, style or theme change, so
// the label follows the appearance like the painted kit widgets.
class ThemeLabel : public QLabel {
public:
    using Color = QColor (*)();

    ThemeLabel(const QString& text, const QFont& font, Color color, QWidget* parent = nullptr);

    void setColor(Color color);
    // The height of that many lines of Chinese text in the label's font,
    // whose fallback font usually stands taller than the Latin one.
    int linesHeight(int lines) const;
    Color color() const { return color_; }

    // QLabel's answer, kept per width while the text and how it is set stay.
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What QLabel's height for a width depends on besides the width and the font.
    struct Setting {
        QString text;
        Qt::TextFormat format = Qt::PlainText;
        bool wordWrap = false;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = -1;
        QMargins contents;
        bool operator==(const Setting&) const = default;
    };

    void applyColor();
    Setting setting() const;

    Color color_;
    mutable Setting measured_;
    mutable std::map<int, int> heights_;  // by width, for measured_ in the current font
};

} // namespace tovi
