/*
 * Builds a header button stacked above a content widget and shows or hides that content. A click
 * and a direct call both go through setExpanded, which keeps the flag, the chevron and the
 * content's visibility in step. The layouts make the header's parts and the content children of
 * this widget's tree.
 */
#include "TOVI_Settings/Kit/Collapsible.h"

#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovi {
namespace {

// The header: its children draw it; the button takes the clicks and the focus.
class HeaderButton : public QAbstractButton {
public:
    HeaderButton() {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // Draws just the focus ring; the button's own text is never painted, since the label in its
    // layout shows the title.
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent(), 1));
        // Half a pixel inwards, the 1 wide line falls on whole pixels and is not cut off at the
        // edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

} // namespace

Collapsible::Collapsible(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent),
      header_(new HeaderButton),
      chevron_(new SymbolLabel(QStringLiteral("chevron.right"), &Theme::secondaryText, 10, QSize(14, 14))),
      content_(content) {
    header_->setText(title);
    header_->setAccessibleName(title);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 2, 0, 2);
    headerRow->setSpacing(6);
    headerRow->addWidget(chevron_, 0, Qt::AlignVCenter);
    auto* label = new ThemeLabel(title, Theme::font(TextStyle::body, QFont::Medium), &Theme::text);
    label->setWordWrap(true);
    headerRow->addWidget(label, 1, Qt::AlignVCenter);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(header_);
    stack->addWidget(content_);
    // Matches expanded_, which starts as false.
    content_->hide();
    connect(header_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void Collapsible::setExpanded(bool expanded) {
    expanded_ = expanded;
    chevron_->setRotation(expanded ? 90 : 0);
    // Showing or hiding the content makes the stack layout give it room or take it back.
    content_->setVisible(expanded);
}

} // namespace tovi
