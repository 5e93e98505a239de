#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QLineEdit;
class QPushButton;

namespace tovi {

class BorderlessButton;
class SettingRow;
class SettingsModel;
class SubscriptionRow;
class ThemeLabel;

// The dictionaries pane's section of vocabulary subscriptions: the priority
// setting, one row per subscription as stored, the form that adds one by its
// address, the running check or download and the last check's summary; its
// header checks all of them and opens the form. The form's state and text are
// the section's own, so a refresh keeps them (and the focus).
class SubscriptionsSection : public QWidget {
public:
    explicit SubscriptionsSection(SettingsModel& model, QWidget* parent = nullptr);

    // The address a copied text gives the form: the text without surrounding
    // blanks when it is an address the core accepts, else nothing.
    static QString prefill(const QString& clipboard);
    // The footer texts for a list of `count` subscriptions and the form's state.
    static QStringList footers(int count, bool adding);

    void refresh();

    bool isAdding() const { return adding_; }
    BorderlessButton* checkButton() const { return check_; }
    BorderlessButton* addButton() const { return add_; }
    QLineEdit* addressField() const { return field_; }
    QPushButton* pasteButton() const { return paste_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* subscribeButton() const { return subscribe_; }
    const std::vector<SubscriptionRow*>& rows() const { return rows_; }
    SettingRow* priorityRow() const { return priority_; }
    // The activity and notice texts and the footers as shown; empty when hidden.
    QString activityText() const;
    QString noticeText() const;
    QStringList footerTexts() const;

private:
    void open();
    void close();
    void add();

    SettingsModel& model_;
    DeferredRefresh refreshSoon_;
    bool adding_ = false;
    BorderlessButton* check_;
    BorderlessButton* add_;
    SettingRow* priority_ = nullptr;
    std::vector<SubscriptionRow*> rows_;
    QWidget* form_;
    QLineEdit* field_;
    QPushButton* paste_;
    QPushButton* cancel_;
    QPushButton* subscribe_;
    ThemeLabel* hint_;
    QWidget* activity_;
    ThemeLabel* activityText_;
    ThemeLabel* notice_;
    ThemeLabel* emptyFooter_;
    ThemeLabel* limitFooter_;
};

} // namespace tovi
