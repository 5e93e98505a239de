/*
 * Shows a list of hot keys as a row of chips with a recorder at its end. Adding or removing a key
 * builds a new list and passes it to the commit callback; values_ and the chips change when
 * setValues brings a different list. All chips are then replaced, even if one key changed, and the
 * recorder stays in place.
 */
#include "TOVI_Settings/Kit/HotkeyListControl.h"

#include "TOVI_Settings/Kit/KeyRecorderAdd.h"
#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVICore/Features/HotkeyFormatter.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tovi {

namespace {

// One key of the list: its display text and a remove button on a capsule.
class Chip : public QWidget {
public:
    // The display text comes from HotkeyFormatter, while the remove callback works with the stored
    // value it captured.
    Chip(const QString& value, std::function<void()> remove) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(4);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        const QString shown = QString::fromStdString(HotkeyFormatter::display(value.toStdString()));
        auto* removeButton = new SymbolButton(QStringLiteral("xmark.circle.fill"), &Theme::secondaryText, 12);
        removeButton->setAccessibleName(QStringLiteral("删除快捷键 ") + shown);
        connect(removeButton, &SymbolButton::clicked, this, std::move(remove));
        row->addWidget(new ThemeLabel(shown, font, &Theme::text));
        row->addWidget(removeButton);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // A radius of half the height makes the ends semicircles.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, Theme::cardBorder());
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // The capsule's colour is read from Theme while painting, so a change of appearance needs
        // a repaint.
        if (Theme::isAppearanceChange(event)) update();
    }
};

} // namespace

HotkeyListControl::HotkeyListControl(QStringList values, std::function<void(const QStringList&)> commit, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), commit_(std::move(commit)) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(6);
    adder_ = new KeyRecorderAdd([this](const QString& value) { add(value); });
    row_->addWidget(adder_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    rebuildChips();
}

void HotkeyListControl::setValues(const QStringList& values) {
    // An unchanged list keeps its chips, and with them a button that may have focus.
    if (values == values_) return;
    values_ = values;
    rebuildChips();
}

void HotkeyListControl::rebuildChips() {
    // Later: the click that removes a key runs in its chip.
    for (QWidget* chip : chips_) {
        row_->removeWidget(chip);
        // Deletion waits for the event loop; until then the old chip would stay visible over the
        // new row.
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    for (const QString& value : values_) {
        auto* chip = new Chip(value, [this, value] { remove(value); });
        // The number of chips so far is the index just before the recorder: with two chips placed,
        // the third goes to index 2 and the recorder moves to 3. The layout also gives the chip
        // its parent.
        row_->insertWidget(static_cast<int>(chips_.size()), chip, 0, Qt::AlignVCenter);
        chips_.append(chip);
    }
}

void HotkeyListControl::remove(const QString& value) {
    // Works on a copy, so values_ stays as it is if the commit is not followed by setValues.
    // Removing "a" from "a", "b", "a" commits just "b".
    QStringList next = values_;
    next.removeAll(value);
    if (commit_) commit_(next);
}

void HotkeyListControl::add(const QString& value) {
    // A key already listed is ignored without a commit.
    if (values_.contains(value)) return;
    if (commit_) commit_(values_ + QStringList{value});
}

} // namespace tovi
