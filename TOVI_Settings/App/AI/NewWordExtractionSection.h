#pragma once

#include "TOVIAI/VocabularyExtractor.h"

#include "TOVICore/Packages/CustomPhrases.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace tovi {

class AIAssistantView;
class KeyedRows;
class SettingsModel;
class ThemeLabel;

// The AI pane's section "从文本中发现新词": a source text, the button that asks
// the current provider for its terms that are not yet phrases of the open
// table, and what came back: one row to tick per term with the code it would
// be written with, every other text of the reply with the reason it can't be
// added, and the button
// that adds the chosen terms as phrases and saves the table. It waits while
// the pane works on a request of any section.
class NewWordExtractionSection : public QWidget {
public:
    NewWordExtractionSection(SettingsModel& model, AIAssistantView& pane, QWidget* parent = nullptr);

    // Asks for the terms of the source text as typed.
    void extract();
    // Adds the chosen terms as phrases and saves.
    void addChosenTerms();
    // The code a term is shown with and written as in the open phrase table.
    QString termCode(const VocabularyExtractor::Term& term) const;

    const std::vector<VocabularyExtractor::Term>& terms() const { return terms_; }
    // The line beside the button: nothing found, or how many were added.
    const std::optional<QString>& message() const { return message_; }

    // Shows the terms and whether a request can be sent now.
    void refresh();

private:
    QWidget* makeRow(const QString& key);
    // The open phrase table with the chosen terms added, and how many it took.
    std::pair<CustomPhrases, int> withChosenTerms() const;

    SettingsModel& model_;
    AIAssistantView& pane_;
    std::vector<VocabularyExtractor::Term> terms_;
    std::vector<VocabularyExtractor::Refusal> refusedTerms_;  // of the same extraction
    int termsGeneration_ = 0;  // new rows for every new extraction
    std::set<std::string> chosen_;
    std::optional<QString> message_;
    KeyedRows* rows_;
    QPlainTextEdit* sourceEditor_ = nullptr;
    QPushButton* extractButton_ = nullptr;
    ThemeLabel* messageLine_ = nullptr;
};

} // namespace tovi
