#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

namespace tovi {

// − and + buttons over a closed range with step 1. The value shown is the one
// given, limited to the range; a step commits the next value, limited to the
// range as well. The stepper never changes its own value: the owner writes the
// committed value and gives it back with setValue.
class Stepper : public QWidget {
public:
    Stepper(double value, double minimum, double maximum, std::function<void(double)> commit, QWidget* parent = nullptr);

    // The value limited to the range.
    double value() const;
    void setValue(double value);
    void setRange(double minimum, double maximum);
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }

    QToolButton* decrementButton() const { return down_; }
    QToolButton* incrementButton() const { return up_; }

private:
    void step(double by);
    void updateButtons();

    double value_;
    double minimum_;
    double maximum_;
    std::function<void(double)> commit_;
    QToolButton* down_;
    QToolButton* up_;
};

} // namespace tovi
