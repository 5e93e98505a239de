#pragma once

#include "TOVIAI/ConfigAssistant.h"

#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace tovi {

class AIAssistantView;
class KeyedRows;
class SettingsModel;
class Spinner;

// The AI pane's section "用一句话修改配置": a request in the user's words, the
// button that asks the current provider for proposals, and the result: the
// model's explanation, each proposed change from the current value to the new
// one, the refused ones, and the buttons that apply all proposals or drop them.
// It waits while the pane works on a request of any section.
class ConfigAssistantSection : public QWidget {
public:
    ConfigAssistantSection(SettingsModel& model, AIAssistantView& pane, QWidget* parent = nullptr);

    // Asks for proposals for the request as typed.
    void propose();
    // Applies all proposals in order, or drops them.
    void applyProposals();
    void discardProposals();
    const std::optional<ConfigAssistant::Result>& result() const { return result_; }

    // Shows the result and whether a request can be sent now.
    void refresh();

private:
    QWidget* makeRow(const QString& key);

    SettingsModel& model_;
    AIAssistantView& pane_;
    std::optional<ConfigAssistant::Result> result_;
    int resultGeneration_ = 0;  // new rows for every new result
    KeyedRows* rows_;
    QPlainTextEdit* requestEditor_ = nullptr;
    QPushButton* proposeButton_ = nullptr;
    Spinner* proposeSpinner_ = nullptr;
};

} // namespace tovi
