/*
 * Lines up one checkable button per choice on a painted track and leaves the choice itself to an
 * exclusive button group. A button's id in the group is its segment's index, and the lookups and
 * setValue all go through that id. A click travels from the group's idClicked to `activated`,
 * while setValue checks a button directly and so stays silent.
 */
#include "TOVI_Settings/Kit/Segmented.h"

#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace tovi {
namespace {

constexpr int symbolSize = 13;

// One segment: the chosen one on a raised card-coloured capsule.
class SegmentButton : public QToolButton {
public:
    SegmentButton(const Segmented::Segment& segment) : symbol_(segment.symbol) {
        setCheckable(true);  // first: an accessible interface made while constructing sees a checkable button
        setAutoRaise(true);
        setText(segment.text);
        setFont(Theme::font(TextStyle::callout));
        // Takes focus by tabbing but not by a click.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Text 40 wide with a symbol needs 40 + 20 + 13 + 4 = 77.
        int width = metrics.horizontalAdvance(text()) + 20;
        if (!symbol_.isEmpty()) width += symbolSize + 4;
        return {width, KitStyle::controlHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            // A raised face: a soft shadow below, a hairline around.
            const QRectF face = QRectF(rect()).adjusted(2, 2, -2, -2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, Theme::isDark() ? 60 : 22));
            // Drawn before the face, which then covers all of the shadow but a thin strip at the
            // bottom.
            painter.drawRoundedRect(face.translated(0, 0.75), 5, 5);
            painter.setPen(QPen(KitStyle::controlBorder(), 0.75));
            painter.setBrush(KitStyle::selectedSegment());
            painter.drawRoundedRect(face, 5, 5);
        }
        if (hasFocus() && testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(Theme::accent(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        const QColor color = isEnabled() ? Theme::text() : Theme::secondaryText();
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        // Symbol, gap and text are centred as one block: at width 77 with text 40 wide the symbol
        // starts at (77 − 40 − 17) / 2 = 10 and the text at 27.
        int x = (width() - textWidth - (symbol_.isEmpty() ? 0 : symbolSize + 4)) / 2;
        if (!symbol_.isEmpty()) {
            Symbols::icon(symbol_, color, symbolSize).paint(&painter, QRect(x, (height() - symbolSize) / 2, symbolSize, symbolSize));
            x += symbolSize + 4;
        }
        painter.setPen(color);
        painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    void changeEvent(QEvent* event) override {
        QToolButton::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    QString symbol_;
};

} // namespace

Segmented::Segmented(const QList<Segment>& segments, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)), row_(new QHBoxLayout(this)) {
    // Checking one button unchecks the previous one, and a click on the chosen segment leaves it
    // checked but still emits `activated`.
    group_->setExclusive(true);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(group_, &QButtonGroup::idClicked, this, &Segmented::activated);
    setSegments(segments);
}

void Segmented::setSegments(const QList<Segment>& segments) {
    // Deleting a button also takes it out of the row's layout. The deletion is immediate, so this
    // must not be called from a signal handler of one of these buttons.
    for (QAbstractButton* button : group_->buttons()) {
        group_->removeButton(button);
        delete button;
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        auto* button = new SegmentButton(segments[i]);
        // The id is given explicitly, as the group would otherwise assign negative ids of its own.
        group_->addButton(button, int(i));
        row_->addWidget(button);
    }
    // With an empty list there is no button 0, so nothing is chosen and value() gives -1.
    setValue(0);
}

void Segmented::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor track = Theme::isDark() ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
}

void Segmented::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

int Segmented::count() const { return int(group_->buttons().size()); }

QString Segmented::text(int index) const {
    const QAbstractButton* button = group_->button(index);
    return button ? button->text() : QString();
}

QAbstractButton* Segmented::segment(int index) const { return group_->button(index); }

int Segmented::value() const { return group_->checkedId(); }

void Segmented::setValue(int index) {
    if (QAbstractButton* button = group_->button(index)) {
        // The group unchecks the previous button. This emits toggled signals but no click, so
        // `activated` stays quiet.
        button->setChecked(true);
        return;
    }
    // No such segment: none is chosen until a click.
    group_->setExclusive(false);
    // An exclusive group doesn't let its checked button be unchecked, so this works only while
    // exclusivity is lifted.
    for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
    group_->setExclusive(true);
}

} // namespace tovi
