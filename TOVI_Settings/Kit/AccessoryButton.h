#pragma once

#include <QToolButton>

namespace tovi {

// A small borderless button of a section header: a symbol and a text in the
// accent text colour (the secondary colour while disabled).
class AccessoryButton : public QToolButton {
public:
    AccessoryButton(const QString& text, const QString& symbol, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QString symbol_;
};

} // namespace tovi
