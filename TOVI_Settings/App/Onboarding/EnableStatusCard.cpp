/*
 * Shows a status as an icon beside a title and a detail, over a card painted by the widget itself.
 * The done flag drives both the icon and the border: the icon is a pixmap that must be rendered
 * again when the flag or the theme changes, while the border takes its colour at each paint.
 */
#include "TOVI_Settings/App/Onboarding/EnableStatusCard.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tovi {

namespace {
constexpr int iconSide = 28;
} // namespace

// The icon is rendered last, from the done flag set in the initialiser list.
EnableStatusCard::EnableStatusCard(bool done, const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent),
      done_(done),
      icon_(new QLabel),
      title_(new ThemeLabel(title, Theme::font(TextStyle::headline), &Theme::text)),
      detail_(new ThemeLabel(detail, Theme::font(TextStyle::callout), &Theme::secondaryText)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    icon_->setFixedSize(iconSide, iconSide);
    // Kept at the top, level with the title, when the detail wraps to several lines.
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_->setObjectName(QStringLiteral("title"));
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    updateIcon();
}

void EnableStatusCard::setStatus(bool done, const QString& title, const QString& detail) {
    done_ = done;
    title_->setText(title);
    detail_->setText(detail);
    updateIcon();
    // The labels repaint themselves; this repaints the border, which depends on the done flag.
    update();
}

QString EnableStatusCard::title() const { return title_->text(); }
QString EnableStatusCard::detail() const { return detail_->text(); }

// The colour is baked into the pixmap, so every change of flag or appearance has to come through
// here.
void EnableStatusCard::updateIcon() {
    const QIcon icon = done_ ? Symbols::icon(QStringLiteral("checkmark.seal.fill"), Theme::success(), iconSide)
                             : Symbols::icon(QStringLiteral("keyboard.badge.ellipsis"), Theme::accent(), iconSide);
    icon_->setPixmap(icon.pixmap(iconSide, iconSide));
}

void EnableStatusCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Half a pixel of inset keeps the 1-wide border wholly inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    card.addRoundedRect(frame, 12, 12);
    painter.fillPath(card, Theme::card());
    QColor border = done_ ? Theme::success() : Theme::cardBorder();
    // Half strength, so that the success colour frames the card softly.
    if (done_) border.setAlphaF(0.5f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(card);
}

// The icon needs rendering again and the card a repaint; either alone would leave old colours
// behind.
void EnableStatusCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) {
        updateIcon();
        update();
    }
}

} // namespace tovi
