#pragma once

#include "TOVI_Settings/Model/InputMethodSettings.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace tovi {

class EnableStatusCard;
class ThemeLabel;

// The assistant's step 1: whether the input method has been added to the
// system's input sources, asked again every second while shown, with a way
// to the desktop's input-method settings until it is.
class EnableStep : public QWidget {
    Q_OBJECT

public:
    explicit EnableStep(SettingsModel& model, QWidget* parent = nullptr);

    // Where to add the input method, in the words of the desktop's
    // input-method settings (none installed: a hint at each of them).
    static QString whereToAdd(std::optional<InputMethodSettings::Kind> settings);
    // The place in those settings, as their own menus name it.
    static QString settingsPlace(InputMethodSettings::Kind settings);

    EnableStatusCard* statusCard() const { return card_; }
    QPushButton* openButton() const { return open_; }
    ThemeLabel* caption() const { return caption_; }
    // Asks the input-source state again and shows it.
    void refresh();

signals:
    // After every look at the state.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:

    SettingsModel& model_;
    EnableStatusCard* card_;
    QPushButton* open_;
    ThemeLabel* caption_;
    // What "打开键盘设置" starts; without it the button is not shown.
    std::optional<InputMethodSettings> settings_;
    QTimer ticker_;
    bool reduceMotion_;
    std::optional<bool> ready_;  // as last shown
};

} // namespace tovi
