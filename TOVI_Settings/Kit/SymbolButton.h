#pragma once

#include <QAbstractButton>
#include <functional>

namespace tovi {

// A borderless button that is only a symbol, tinted at paint time (dimmed
// while pressed or disabled).
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
    std::function<QColor()> color_;
    int size_;
};

} // namespace tovi
