#pragma once

#include <QToolButton>

namespace tovi {

class SettingsModel;

// "重试" after a failed deploy: a full manual deploy. The toolbar shows it only
// while the model's state calls for it.
class DeployButton : public QToolButton {
public:
    explicit DeployButton(SettingsModel& model, QWidget* parent = nullptr);

    // Whether the model's state calls for the button.
    bool isWanted() const;
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    SettingsModel& model_;
};

} // namespace tovi
