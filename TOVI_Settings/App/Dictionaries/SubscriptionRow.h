#pragma once

#include "TOVICore/Vocabulary/VocabularySubscription.h"

#include <QWidget>

class QComboBox;
class QPushButton;

namespace tovi {

class ElidedLabel;
class SettingsModel;

// One vocabulary subscription as last read: name, counts, new words, the
// catalogue feed it belongs to, address, dates, recent words and the last
// error, with its update-interval picker and "移除". Named after the
// subscription id; the section makes new rows whenever it reads the list.
class SubscriptionRow : public QWidget {
public:
    SubscriptionRow(SettingsModel& model, VocabularySubscription item, QWidget* parent = nullptr);

    const VocabularySubscription& item() const { return item_; }
    QComboBox* intervalPicker() const { return interval_; }
    QPushButton* removeButton() const { return remove_; }
    // Whether the remove button may be used now.
    void setBusy(bool busy);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyAddressColor();

    SettingsModel& model_;
    VocabularySubscription item_;
    ElidedLabel* address_;
    QComboBox* interval_;
    QPushButton* remove_;
};

} // namespace tovi
