#include "TOVI_Settings/Kit/KeyedRows.h"

#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {

namespace {

// A row of a card, padded, with the hairline above it unless it comes first.
class Cell : public QWidget {
public:
    explicit Cell(QWidget* row) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 11, 16, 11);
        layout->addWidget(row);
    }

    void setFirst(bool first) {
        if (first == first_) return;
        first_ = first;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (first_) return;
        QPainter(this).fillRect(QRect(16, 0, width() - 16, 1), Theme::divider());
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    bool first_ = true;
};

} // namespace

KeyedRows::KeyedRows(Style style, int spacing, QWidget* parent) : QWidget(parent), style_(style) {
    setPlain(this);
    if (style_ == Style::card) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        card_ = new Card(this);
        outer->addWidget(card_);
        stack_ = card_->stack();
        card_->hide();
    } else {
        stack_ = new QVBoxLayout(this);
        stack_->setContentsMargins(0, 0, 0, 0);
        stack_->setSpacing(spacing);
    }
}

void KeyedRows::update(const QStringList& keys, const std::function<QWidget*(const QString& key)>& make) {
    // The same keys in the same order keep every row where it is: nothing to lay out again.
    if (keys == this->keys()) return;
    std::vector<Entry> next;
    next.reserve(keys.size());
    std::vector<QWidget*> made;
    for (const QString& key : keys) {
        const auto kept = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
        if (kept != entries_.end()) {
            next.push_back(*kept);
            entries_.erase(kept);
            continue;
        }
        QWidget* row = make(key);
        QWidget* cell = style_ == Style::card ? new Cell(row) : row;
        next.push_back({key, cell, row});
        made.push_back(cell);
    }
    // The rows change with the layout switched off and are laid out once at
    // the end: a row shown on its own lays out all the others again, which
    // for many new rows takes a time that grows with the square of their number.
    stack_->setEnabled(false);
    for (const Entry& gone : entries_) {
        stack_->removeWidget(gone.cell);
        gone.cell->hide();
        gone.cell->deleteLater();
    }
    entries_ = std::move(next);
    // Moving a widget within its layout keeps its parent, and so its focus.
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        QWidget* cell = entries_[i].cell;
        if (stack_->indexOf(cell) == i) continue;
        stack_->removeWidget(cell);
        stack_->insertWidget(i, cell);
    }
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (auto* padded = dynamic_cast<Cell*>(entries_[i].cell)) padded->setFirst(i == 0);
    // Shown now rather than one by one on later turns of the event loop, as a
    // layout would; a row its maker hid stays hidden.
    QWidget* holder = stack_->parentWidget();
    if (holder->isVisible())
        for (QWidget* cell : made)
            if (!(cell->isHidden() && cell->testAttribute(Qt::WA_WState_ExplicitShowHide))) cell->show();
    stack_->setEnabled(true);
    // What showing one row does, once: lay out the rows and the holders
    // above; then the scroll area around them takes their new height.
    for (QWidget* widget = holder; widget && widget->isVisible() && widget->layout(); widget = widget->parentWidget()) {
        widget->layout()->activate();
        if (widget->isWindow()) break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (card_) card_->setVisible(!entries_.empty());
}

QWidget* KeyedRows::row(const QString& key) const {
    for (const Entry& entry : entries_)
        if (entry.key == key) return entry.row;
    return nullptr;
}

QStringList KeyedRows::keys() const {
    QStringList keys;
    for (const Entry& entry : entries_) keys.append(entry.key);
    return keys;
}

} // namespace tovi
