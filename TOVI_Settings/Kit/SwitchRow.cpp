/*
 * Puts a label and a Switch in one row, whose layout makes both of them children of the row.
 */
#include "TOVI_Settings/Kit/SwitchRow.h"

#include "TOVI_Settings/Kit/Switch.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tovi {

SwitchRow::SwitchRow(QWidget* label, QWidget* parent) : QWidget(parent), toggle_(new Switch) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
}

SwitchRow::SwitchRow(const QString& title, QWidget* parent) : SwitchRow(new QLabel(title), parent) {
    // The switch has no text, so the title names it for a screen reader.
    toggle_->setAccessibleName(title);
}

} // namespace tovi
