#pragma once

#include <QAbstractButton>

namespace tovi {

// A large choice on a card: its symbol, title and detail; checked when
// selected (a 2-wide accent border). Clicking only reports the click: the
// owner decides what is selected.
class ChoiceCard : public QAbstractButton {
public:
    ChoiceCard(const QString& symbol, const QString& title, const QString& detail, QWidget* parent = nullptr);

    QString title() const { return text(); }
    QString detail() const { return detail_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override {}

private:
    QString symbol_;
    QString detail_;
};

} // namespace tovi
