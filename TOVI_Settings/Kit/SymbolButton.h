#pragma once

#include <QAbstractButton>
#include <functional>

namespace tovi {

// A borderless button that is only a symbol, tinted at paint time (dimmed
// while pressed or disabled), ringed in the accent colour while it has the
// keyboard's focus. Without an accessible name of its own it is named by its
// tooltip, as a symbol says nothing to a screen reader.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
    QString nameFromToolTip_;
    std::function<QColor()> color_;
    int size_;
};

} // namespace tovi
