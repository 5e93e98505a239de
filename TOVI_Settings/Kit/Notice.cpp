/*
 * Shows the text in a label that takes the spare width, and adds a button to the same row only
 * once a caller asks for one.
 */
#include "TOVI_Settings/Kit/Notice.h"

#include "TOVI_Settings/Kit/StatusLabel.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tovi {

Notice::Notice(const QString& text, QWidget* parent)
    : QWidget(parent),
      layout_(new QHBoxLayout(this)),
      label_(new StatusLabel(QStringLiteral("info.circle"), text, Theme::font(TextStyle::callout), &Theme::secondaryText)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    layout_->addWidget(label_, 1, Qt::AlignVCenter);
}

QString Notice::text() const { return label_->text(); }

void Notice::setText(const QString& text) { label_->setText(text); }

QPushButton* Notice::button(const QString& title) {
    // Later calls change only the title and return the same button, so its earlier connections
    // stay in force.
    if (!button_) {
        button_ = new QPushButton;
        layout_->addWidget(button_, 0, Qt::AlignVCenter);
    }
    button_->setText(title);
    return button_;
}

} // namespace tovi
