#pragma once

#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QWidget>

class QLabel;

namespace tovi {

// A status line: a symbol followed by a text, both in one Theme colour that
// follows the appearance.
class StatusLabel : public QWidget {
public:
    StatusLabel(const QString& symbol, const QString& text, const QFont& font, ThemeLabel::Color color,
                QWidget* parent = nullptr);

    ThemeLabel* label() const { return text_; }
    QString text() const { return text_->text(); }
    void setText(const QString& text) { text_->setText(text); }
    // Another symbol and colour for the same line (a notice that turns into a warning).
    void setSymbol(const QString& symbol, ThemeLabel::Color color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applySymbol();

    QString symbol_;
    ThemeLabel::Color color_;
    QLabel* icon_;
    ThemeLabel* text_;
};

} // namespace tovi
