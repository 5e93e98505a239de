#pragma once

#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QPushButton>

namespace tovi {

// A button that is only its text, in a Theme colour; dimmed while pressed or
// disabled. An empty title leaves an empty, zero-width button.
class BorderlessButton : public QPushButton {
public:
    BorderlessButton(const QString& text, ThemeLabel::Color color, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ThemeLabel::Color color_;
};

} // namespace tovi
