#pragma once

#include <QPushButton>

namespace tovi {

// A push button showing its symbol before its text, the symbol in the text
// colour of the current appearance.
class LabelButton : public QPushButton {
public:
    LabelButton(const QString& text, const QString& symbol, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyIcon();

    QString symbol_;
};

} // namespace tovi
