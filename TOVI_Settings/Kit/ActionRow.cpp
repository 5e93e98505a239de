/*
 * Lays out a stretching column of text beside a fixed control, and lets callers extend that column
 * later.
 */
#include "TOVI_Settings/Kit/ActionRow.h"

#include "TOVI_Settings/Kit/ClampedLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovi {

ActionRow::ActionRow(const QString& title, const QString& description, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      text_(new QVBoxLayout),
      title_(new ThemeLabel(title, Theme::font(TextStyle::body, QFont::Medium), &Theme::text)),
      description_(new ClampedLabel(2, Theme::font(TextStyle::caption), &Theme::secondaryText)),
      trailing_(trailing) {
    title_->setTextFormat(Qt::PlainText);
    description_->setText(description);
    text_->setContentsMargins(0, 0, 0, 0);
    text_->setSpacing(2);
    text_->addWidget(title_);
    text_->addWidget(description_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Adding the column here gives it and its labels the row as parent. Stretch 1 hands it the
    // spare width, so the control stays at the edge.
    layout->addLayout(text_, 1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
}

// Repeated calls stack downwards in call order.
void ActionRow::addDetail(QWidget* widget) { text_->addWidget(widget); }

} // namespace tovi
