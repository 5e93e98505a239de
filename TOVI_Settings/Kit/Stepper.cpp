/*
 * Two buttons ask for a value one step up or down, and the owner decides. A click goes through
 * step() to commit_, and value_ stays as it is until setValue(), which also settles which buttons
 * are enabled.
 */
#include "TOVI_Settings/Kit/Stepper.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <algorithm>

namespace tovi {

namespace {

QToolButton* stepButton(const QString& text) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setAutoRepeat(true);
    button->setFixedSize(22, 22);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

Stepper::Stepper(double value, double minimum, double maximum, std::function<void(double)> commit, QWidget* parent)
    : QWidget(parent), value_(value), minimum_(minimum), maximum_(maximum), commit_(std::move(commit)) {
    down_ = stepButton(QStringLiteral("−"));
    up_ = stepButton(QStringLiteral("+"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(down_);
    row->addWidget(up_);
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateButtons();
}

// value_ is kept as given and limited on reading: 12 reads as 10 in 0 to 10, and as 12 again after
// setRange(0, 20). The inner max keeps the bounds of clamp in order when maximum_ lies below
// minimum_; minimum_ then wins.
double Stepper::value() const { return std::clamp(value_, minimum_, std::max(minimum_, maximum_)); }

void Stepper::setValue(double value) {
    value_ = value;
    updateButtons();
}

void Stepper::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    updateButtons();
}

void Stepper::step(double by) {
    // Counts from the limited value and shortens the last step: 9.5 in 0 to 10 commits 10.
    const double next = std::clamp(value() + by, minimum_, std::max(minimum_, maximum_));
    if (commit_) commit_(next);
}

void Stepper::updateButtons() {
    down_->setEnabled(value() > minimum_);
    up_->setEnabled(value() < maximum_);
}

} // namespace tovi
