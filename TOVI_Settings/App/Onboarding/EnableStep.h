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

// The assistant's step 1: whether a framework with its RIME engine is
// installed, runs and has the engine enabled, detected again every second
// while shown, with a way to the running framework's settings until the
// engine is enabled.
class EnableStep : public QWidget {
    Q_OBJECT

public:
    explicit EnableStep(SettingsModel& model, QWidget* parent = nullptr);

    EnableStatusCard* statusCard() const { return card_; }
    QPushButton* openButton() const { return open_; }
    ThemeLabel* caption() const { return caption_; }
    // Which framework is configured and why.
    ThemeLabel* why() const { return why_; }
    // Shows the model's frontend status.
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
    ThemeLabel* why_;
    // What "打开键盘设置" starts: the settings of the framework that runs;
    // without it the button is not shown.
    std::optional<InputMethodSettings> settings_;
    QTimer ticker_;
    bool reduceMotion_;
};

} // namespace tovi
