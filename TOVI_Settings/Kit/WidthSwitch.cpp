/*
 * Arranges two widgets in one box layout and picks its direction on each resize, comparing the new
 * width with both preferred widths plus the gap. The stretch between them pushes the second to the
 * far edge while they are side by side.
 */
#include "TOVI_Settings/Kit/WidthSwitch.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

namespace tovi {

WidthSwitch::WidthSwitch(QWidget* first, QWidget* second, int gap, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), gap_(gap), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(gap);
    layout_->addWidget(first);
    layout_->addStretch(1);
    layout_->addWidget(second);
}

QSize WidthSwitch::minimumSizeHint() const {
    const int width = std::max(first_->minimumSizeHint().width(), second_->minimumSizeHint().width());
    return {width, QWidget::minimumSizeHint().height()};
}

bool WidthSwitch::isStacked() const { return layout_->direction() == QBoxLayout::TopToBottom; }

void WidthSwitch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void WidthSwitch::arrange(int width) {
    // Hints of 100 and 150 with a gap of 12 fit at 262 and stack at 261.
    const bool fits = first_->sizeHint().width() + gap_ + second_->sizeHint().width() <= width;
    const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (layout_->direction() == direction) return;
    layout_->setDirection(direction);
    // Left alignment keeps stacked widgets at their preferred width instead of filling the row.
    layout_->setAlignment(first_, fits ? Qt::Alignment() : Qt::AlignLeft);
    layout_->setAlignment(second_, fits ? Qt::Alignment() : Qt::AlignLeft);
}

} // namespace tovi
