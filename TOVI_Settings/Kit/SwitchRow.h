#pragma once

#include <QWidget>

namespace tovi {

class Switch;

// A form row with a switch: the label takes the remaining width, the switch
// sits at the trailing edge, 16 apart, both centred vertically.
class SwitchRow : public QWidget {
public:
    SwitchRow(QWidget* label, QWidget* parent = nullptr);
    // A plain text label.
    explicit SwitchRow(const QString& title, QWidget* parent = nullptr);

    Switch* toggle() const { return toggle_; }

private:
    Switch* toggle_;
};

} // namespace tovi
