/*
 * Shows a set of checkable capsules and leaves the choice to the owner. A click only reports its
 * chip's id through pick_; the mark moves when the owner answers with setItems. That call rebuilds
 * the chips if the ids differ and then checks the one whose objectName equals the selected id.
 */
#include "TOVI_Settings/App/Onboarding/FlowChips.h"

#include "TOVI_Settings/Kit/FlowGrid.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace tovi {

namespace {

// One capsule: tinted with the accent and semibold when chosen.
class Chip : public QAbstractButton {
public:
    Chip(const QString& title, const std::string& id) {
        setCheckable(true);  // first: an accessible interface made while constructing sees a checkable button
        setText(title);
        setObjectName(QString::fromStdString(id));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override {
        // Measured in the semibold font even when not chosen, so checking a chip does not change
        // the size it asks for. The 28 leaves 14 on each side of the title.
        const QFontMetrics metrics(Theme::font(TextStyle::body, QFont::DemiBold));
        return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 14};
    }

protected:
    // QAbstractButton calls this on a click. Left empty, it stops the click from toggling the
    // chip, so the checked state comes from setItems alone.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool chosen = isChecked();
        // Half a pixel in, the 1 wide border lies fully inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        QColor fill = Theme::accent();
        fill.setAlphaF(0.14f);
        painter.fillPath(capsule, chosen ? fill : Theme::card());
        painter.setPen(QPen(chosen ? Theme::accent() : Theme::cardBorder(), 1));
        painter.drawPath(capsule);
        painter.setFont(Theme::font(TextStyle::body, chosen ? QFont::DemiBold : QFont::Normal));
        painter.setPen(Theme::text());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    void changeEvent(QEvent* event) override {
        QAbstractButton::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }
};

} // namespace

FlowChips::FlowChips(std::function<void(const std::string&)> pick, QWidget* parent)
    : QWidget(parent), pick_(std::move(pick)), grid_(new FlowGrid(104, 8, this)) {}

void FlowChips::setItems(const std::vector<Item>& items, const std::string& selected) {
    std::vector<std::string> ids;
    for (const Item& item : items) ids.push_back(item.id);
    // With the same ids in the same order the chips stay. A setItems made from inside pick_ for a
    // new choice therefore does not delete the chip whose click is still running.
    if (ids != ids_) {
        for (QAbstractButton* chip : chips()) delete chip;
        for (const Item& item : items) {
            auto* chip = new Chip(item.title, item.id);
            connect(chip, &QAbstractButton::clicked, this, [this, id = item.id] { pick_(id); });
            grid_->addWidget(chip);
        }
        ids_ = std::move(ids);
    }
    // An id that matches no chip leaves them all unchecked.
    for (QAbstractButton* chip : chips()) chip->setChecked(chip->objectName().toStdString() == selected);
}

QList<QAbstractButton*> FlowChips::chips() const {
    return findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace tovi
