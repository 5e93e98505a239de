#pragma once

#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QWidget>

namespace tovi {

// A symbol image in one of the Theme colours, resolved while painting, centred
// in a fixed box.
class SymbolLabel : public QWidget {
public:
    SymbolLabel(const QString& symbol, ThemeLabel::Color color, int size, QSize box = {}, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setColor(ThemeLabel::Color color);
    // Turns the image clockwise about its centre.
    void setRotation(int degrees);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
    ThemeLabel::Color color_;
    int size_;
    int rotation_ = 0;
};

} // namespace tovi
