#pragma once

#include "TOVI_Settings/App/AI/AIAssistantView.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tovi {

class Spinner;
class SymbolLabel;
class ThemeLabel;

// The AI pane's section "模型": the provider choice and, for the service, its
// base URL, model, API key, extra request fields with the vendor presets that
// switch thinking off, and the connection test; then the status line, which
// for the on-device model tells its availability. Its rows are made again
// when the provider changes; the typed key goes nowhere but into the
// credentials file.
class ProviderSection : public QWidget {
public:
    explicit ProviderSection(AIAssistantView& pane, QWidget* parent = nullptr);

    // Whether the credentials file holds a key for the service; read each time.
    static bool hasSavedKey();

    const AIAssistantView::ConnectionCheck& check() const { return check_; }
    void setCheck(AIAssistantView::ConnectionCheck check);

    // Stores the typed key (trimmed) and tests the connection; an empty key does nothing.
    void saveKeyAndVerify();
    // Tests the connection with the current values; a base URL that may not
    // receive the key fails at once.
    void verify();

    // Makes the rows of the stored provider.
    void rebuild();
    // Shows the stored base URL, model and extra fields where a change made
    // elsewhere (a preset) left the fields behind; the test result is gone.
    void followStoredValues();
    void updateStatus();

private:
    QList<QWidget*> rows();
    QWidget* keyRow();
    QWidget* extraFieldsRow();
    QWidget* presetsRow();
    QWidget* statusRow();
    void updateExtraStatus();

    AIAssistantView& pane_;
    AIAssistantView::ConnectionCheck check_;

    // Controls of the rows, replaced when they are made again.
    QComboBox* providerPicker_ = nullptr;
    QLineEdit* baseURLField_ = nullptr;
    QLineEdit* modelField_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    QPushButton* saveKeyButton_ = nullptr;
    QPlainTextEdit* extraEditor_ = nullptr;
    QWidget* extraStatus_ = nullptr;
    SymbolLabel* extraStatusIcon_ = nullptr;
    ThemeLabel* extraStatusText_ = nullptr;
    Spinner* statusSpinner_ = nullptr;
    SymbolLabel* statusIcon_ = nullptr;
    ThemeLabel* statusText_ = nullptr;
    QPushButton* verifyButton_ = nullptr;
};

} // namespace tovi
