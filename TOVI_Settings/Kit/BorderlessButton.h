#pragma once

#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QPushButton>

namespace tovi {

// A button that is only its text, in a Theme colour, optionally after a
// symbol in the same colour; dimmed while pressed or disabled. An empty title
// without a symbol leaves an empty, zero-width button.
class BorderlessButton : public QPushButton {
public:
    BorderlessButton(const QString& text, ThemeLabel::Color color, QWidget* parent = nullptr);

    // A kit symbol drawn before the text, at the text's height.
    void setSymbol(const QString& symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int symbolSize() const;

    ThemeLabel::Color color_;
    QString symbol_;
};

} // namespace tovi
