#pragma once

#include <QKeySequence>
#include <QToolButton>

namespace tovi {

class SettingsModel;

// "重试" after a failed deploy: a full manual deploy. The toolbar shows it only
// while the model's state calls for it.
class DeployButton : public QToolButton {
public:
    explicit DeployButton(SettingsModel& model, QWidget* parent = nullptr);

    // The shortcut of the menu's full deploy, which the tooltip names.
    static QKeySequence shortcut() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R); }

    // Whether the model's state calls for the button.
    bool isWanted() const;
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    SettingsModel& model_;
};

} // namespace tovi
