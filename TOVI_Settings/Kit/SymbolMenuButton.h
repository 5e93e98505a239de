#pragma once

#include <QToolButton>

namespace tovi {

// A pull-down menu button showing a kit symbol beside its text, in the accent
// text colour, at its natural size; the menu opens on press.
class SymbolMenuButton : public QToolButton {
public:
    SymbolMenuButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applySymbol();

    QString symbol_;
};

} // namespace tovi
