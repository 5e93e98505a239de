#include "TOVI_Settings/Kit/Segmented.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace tovi {
namespace {

constexpr int symbolSize = 13;

// One segment: the chosen one on a raised card-coloured capsule.
class SegmentButton : public QAbstractButton {
public:
    SegmentButton(const Segmented::Segment& segment) : symbol_(segment.symbol) {
        setText(segment.text);
        setCheckable(true);
        setFont(Theme::font(TextStyle::callout));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        int width = metrics.horizontalAdvance(text()) + 20;
        if (!symbol_.isEmpty()) width += symbolSize + 4;
        return {width, std::max(metrics.height(), symbolSize) + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(QPen(Theme::cardBorder(), 1));
            painter.setBrush(Theme::isDark() ? Theme::divider() : Theme::card());
            painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
        }
        if (hasFocus()) {
            painter.setPen(QPen(Theme::accent(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        const QColor color = isEnabled() ? Theme::text() : Theme::secondaryText();
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        int x = (width() - textWidth - (symbol_.isEmpty() ? 0 : symbolSize + 4)) / 2;
        if (!symbol_.isEmpty()) {
            Symbols::icon(symbol_, color, symbolSize).paint(&painter, QRect(x, (height() - symbolSize) / 2, symbolSize, symbolSize));
            x += symbolSize + 4;
        }
        painter.setPen(color);
        painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    void changeEvent(QEvent* event) override {
        QAbstractButton::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    QString symbol_;
};

} // namespace

Segmented::Segmented(const QList<Segment>& segments, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)), row_(new QHBoxLayout(this)) {
    group_->setExclusive(true);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(group_, &QButtonGroup::idClicked, this, &Segmented::activated);
    setSegments(segments);
}

void Segmented::setSegments(const QList<Segment>& segments) {
    for (QAbstractButton* button : group_->buttons()) {
        group_->removeButton(button);
        delete button;
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        auto* button = new SegmentButton(segments[i]);
        group_->addButton(button, int(i));
        row_->addWidget(button);
    }
    setValue(0);
}

void Segmented::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = Theme::secondaryText();
    track.setAlphaF(0.14);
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

int Segmented::value() const { return group_->checkedId(); }

void Segmented::setValue(int index) {
    if (QAbstractButton* button = group_->button(index)) {
        button->setChecked(true);
        return;
    }
    // No such segment: none is chosen until a click.
    group_->setExclusive(false);
    for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
    group_->setExclusive(true);
}

} // namespace tovi
