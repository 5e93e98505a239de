#pragma once

#include <QList>
#include <QWidget>

namespace tovi {

class AIAssistantView;
class SettingsModel;
struct TOVIFeatures;

// The AI pane's section "AI 动作": the switch of the AI actions with their
// shortcut and, while it is on, the permission to send the text to the
// service, or for the on-device model the warning that it is not available.
// The rows are made from the feature flags and the connection values as
// stored whenever these change.
class FeatureSwitchesSection : public QWidget {
public:
    FeatureSwitchesSection(SettingsModel& model, const AIAssistantView& pane, QWidget* parent = nullptr);

    void refresh();
    // Makes the rows again when the warning about the on-device model comes or
    // goes with the availability; no other row follows it.
    void followAvailability();

private:
    QList<QWidget*> rows();
    // Whether the rows warn that the on-device model is not available.
    bool warnsOnDevice(const TOVIFeatures& features) const;

    SettingsModel& model_;
    const AIAssistantView& pane_;
    bool warnsOnDevice_ = false;  // as the rows were made
};

} // namespace tovi
