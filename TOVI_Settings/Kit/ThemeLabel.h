#pragma once

#include "TOVI_Settings/Kit/Theme.h"

#include <QLabel>

namespace tovi {

// A label in one of the Theme colours. The colour goes into the label's own
// palette and is resolved again on every palette, style or theme change, so
// the label follows the appearance like the painted kit widgets.
class ThemeLabel : public QLabel {
public:
    using Color = QColor (*)();

    ThemeLabel(const QString& text, const QFont& font, Color color, QWidget* parent = nullptr);

    // As a label's, remembered across labels through LabelMetrics: box
    // layouts ask a wrapped label for its minimum height uncached, a new
    // pane's nested layouts ask many times, and each answer is a text layout.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    void setColor(Color color);
    // The height of that many lines of Chinese text in the label's font,
    // whose fallback font usually stands taller than the Latin one.
    int linesHeight(int lines) const;
    Color color() const { return color_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    Color color_;
};

} // namespace tovi
