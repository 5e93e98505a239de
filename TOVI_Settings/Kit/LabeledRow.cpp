/*
 * Puts a label and its content into one horizontal layout, which makes both children of the row;
 * the title constructor wraps its text in a QLabel and delegates.
 */
#include "TOVI_Settings/Kit/LabeledRow.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tovi {

LabeledRow::LabeledRow(QWidget* label, QWidget* content, QWidget* parent)
    : QWidget(parent), label_(label), content_(content) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(content, 0, Qt::AlignVCenter);
}

LabeledRow::LabeledRow(const QString& title, QWidget* content, QWidget* parent)
    : LabeledRow(new QLabel(title), content, parent) {}

} // namespace tovi
