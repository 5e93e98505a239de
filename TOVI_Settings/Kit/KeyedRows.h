#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace tovi {

class Card;

// Rows that have identities (a category's id, an item's position), laid out
// in order, either as a card (rows padded 16 × 11 with a hairline inset 16
// between two rows, like a card form's section) or as a plain stack. An update
// keeps the row of every key that stays, the very same widget, so a field
// being edited keeps its focus and its text; it makes rows for new keys,
// drops the rows of vanished keys (deleted later, never inside their own
// signal) and puts everything in the keys' order. New rows are shown and laid
// out together before it returns. Plain for a card form.
class KeyedRows : public QWidget {
public:
    enum class Style { card, stack };

    explicit KeyedRows(Style style, int spacing = 0, QWidget* parent = nullptr);

    // `make` builds the row of a new key; kept rows are left to the caller to
    // update through row().
    void update(const QStringList& keys, const std::function<QWidget*(const QString& key)>& make);
    QWidget* row(const QString& key) const;
    QStringList keys() const;

private:
    struct Entry {
        QString key;
        QWidget* cell;  // the row, or its padded cell in a card
        QWidget* row;
    };

    Style style_;
    Card* card_ = nullptr;
    QVBoxLayout* stack_;
    std::vector<Entry> entries_;
};

} // namespace tovi
