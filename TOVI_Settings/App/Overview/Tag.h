#pragma once

#include <QLabel>

namespace tovi {

// A small capsule of the overview's hero: a symbol before one line of plain
// text, on a faint fill with a hairline edge, following the appearance.
class Tag : public QLabel {
public:
    Tag(const QString& text, const QString& symbol, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
};

} // namespace tovi
