#pragma once

#include <QList>
#include <QWidget>

namespace tovi {

class SettingsModel;

// The AI pane's section "输入图层": the switch of the draft layer and, while
// it is on, after how many seconds a draft goes into the application by itself.
class DraftLayerSection : public QWidget {
public:
    explicit DraftLayerSection(SettingsModel& model, QWidget* parent = nullptr);

    // Makes the rows again from the stored feature flags.
    void refresh();

private:
    QList<QWidget*> rows();

    SettingsModel& model_;
};

} // namespace tovi
