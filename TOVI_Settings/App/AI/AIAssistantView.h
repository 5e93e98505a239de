#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/CardForm.h"

#include "TOVIAI/AIProvider.h"
#include "TOVIAI/ConfigAssistant.h"
#include "TOVIAI/OpenAICompatibleProvider.h"
#include "TOVIAI/VocabularyExtractor.h"

#include "TOVICore/Packages/CustomPhrases.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tovi {

class CustomActionsSection;
class KeyedRows;
class SettingsModel;
class Spinner;
class SymbolLabel;
class ThemeLabel;
struct TOVIFeatures;

// The AI pane: which language model the AI features use (the on-device model
// or the user's own OpenAI-compatible service with base URL, model, extra
// request fields and API key), the connection test, the AI action switches and
// the draft layer. The four connection values live in the user defaults and
// are mirrored into the feature flags for the input method while the pane is
// shown. Blocking provider calls run on the thread pool; their results come
// back to the pane, and go away with it: the pane cancels its requests when it
// goes away and when the application quits. A list from a reply shows at most
// maxListRows rows.
class AIAssistantView : public CardForm {
public:
    // The state of the connection test.
    struct ConnectionCheck {
        enum class Kind { passed, failed, idle, running };
        Kind kind = Kind::idle;
        OpenAICompatibleProvider::Verification verification;  // passed
        QString text;                                         // failed: the text shown

        static ConnectionCheck passed(OpenAICompatibleProvider::Verification verification) {
            return {Kind::passed, std::move(verification), {}};
        }
        static ConnectionCheck failed(QString text) { return {Kind::failed, {}, std::move(text)}; }
        static ConnectionCheck idle() { return {}; }
        static ConnectionCheck running() { return {Kind::running, {}, {}}; }
        bool operator==(const ConnectionCheck&) const = default;
    };

    // A vendor's documented request fields that switch thinking off.
    struct ThinkingPreset {
        QString title;
        QString hint;
        nlohmann::json fields;  // an object of top-level fields
    };

    // The line below the extra-fields editor.
    struct ExtraJSONStatus {
        bool valid = false;
        QString text;
        bool operator==(const ExtraJSONStatus&) const = default;
    };

    // The user-defaults keys of the four connection values.
    static const QString providerKey;
    static const QString baseURLKey;
    static const QString modelKey;
    static const QString extraJSONKey;
    // The credentials account of the service's API key.
    static const std::string keyAccount;

    explicit AIAssistantView(SettingsModel& model, QWidget* parent = nullptr);
    ~AIAssistantView() override;

    // The rows any list of a reply shows; one line counts the rest.
    static constexpr size_t maxListRows = 100;

    // The four connection values as stored, with their defaults.
    static QString providerID();
    static QString baseURL();
    static QString modelName();
    static QString extraJSON();

    // The OpenAI-compatible provider for "openai" (exactly) with a parsable
    // base URL; the on-device provider otherwise.
    static std::shared_ptr<const AIProvider> provider(const QString& providerID, const QString& baseURL,
                                                      const QString& model, const QString& extraJSON,
                                                      std::shared_ptr<Cancellation> cancellation = nullptr);
    // Whether the credentials file holds a key for the service; read each time.
    static bool hasSavedKey();
    // What the next pane shown reports, once: why the desktop keyring's key
    // couldn't be moved at start-up.
    static void reportKeychainRefusal(std::string description);
    static QString connectionStatusText(const ConnectionCheck& check, bool hasKey);

    // The extra fields text as a JSON object; nothing when it is empty after
    // trimming or anything but an object.
    static std::optional<nlohmann::json> extraJSONObject(const QString& text);
    // Nothing for an empty text.
    static std::optional<ExtraJSONStatus> extraJSONStatus(const QString& text);
    // The text with the fields set on its object (whole values replaced),
    // pretty-printed with sorted keys; a text that is not an object stays as it is.
    static QString mergeFields(const QString& text, const nlohmann::json& fields);
    static const std::vector<ThinkingPreset>& thinkingPresets();

    const std::optional<AIAvailability>& availability() const { return availability_; }
    const ConnectionCheck& check() const { return check_; }

    // Stores the typed key (trimmed) and tests the connection; an empty key does nothing.
    void saveKeyAndVerify();
    // Tests the connection with the current values; a base URL that may not
    // receive the key fails at once.
    void verify();

    // The configuration assistant: asks for proposals for the request as typed;
    // applies all of them in order, or drops them.
    void propose();
    void applyProposals();
    void discardProposals();
    // The new-word extraction: asks for terms of the source text that are not
    // yet phrases of the open table; adds the chosen ones as phrases and saves.
    void extract();
    void addChosenTerms();
    // The code a term is shown with and written as in the open phrase table.
    QString termCode(const VocabularyExtractor::Term& term) const;

    // A proposal or an extraction is running.
    bool isWorking() const { return working_; }
    const std::optional<ConfigAssistant::Result>& result() const { return result_; }
    const std::vector<VocabularyExtractor::Term>& terms() const { return terms_; }
    // The extraction's texts refused for control characters.
    const std::vector<std::string>& refusedTerms() const { return refusedTerms_; }
    const std::set<std::string>& chosen() const { return chosen_; }
    const std::optional<QString>& message() const { return message_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<QWidget*> providerRows();
    QWidget* keyRow();
    QWidget* extraFieldsRow();
    QWidget* presetsRow();
    QWidget* statusRow();
    QList<QWidget*> switchRows();
    // Whether the switch rows warn that the on-device model is not available.
    bool warnsOnDevice(const TOVIFeatures& features) const;
    QList<QWidget*> draftRows();
    QWidget* makeAssistantRow(const QString& key);
    QWidget* makeExtractionRow(const QString& key);
    // The open phrase table with the chosen terms added, and how many it took.
    std::pair<CustomPhrases, int> withChosenTerms() const;

    void refresh();
    void updateAssistant();
    void updateExtraction();
    void setWorking(bool working);
    void defaultsChanged(const QString& key);
    void rebuildProviderSection();
    void updateStatus();
    void updateExtraStatus();
    void loadAvailability();
    void setCheck(ConnectionCheck check);
    // Copies the four connection values into the feature flags.
    void syncFeatures();

    SettingsModel& model_;
    std::optional<AIAvailability> availability_;
    bool warnsOnDevice_ = false;  // as the switch rows were made
    ConnectionCheck check_;
    int availabilityGeneration_ = 0;
    DeferredRefresh refreshSoon_{this, [this] { refresh(); }};
    bool working_ = false;
    std::optional<ConfigAssistant::Result> result_;
    int resultGeneration_ = 0;  // new rows for every new result
    std::vector<VocabularyExtractor::Term> terms_;
    std::vector<std::string> refusedTerms_;  // of the same extraction
    int termsGeneration_ = 0;
    std::set<std::string> chosen_;
    std::optional<QString> message_;
    // Cancelled when the pane goes away or the application quits.
    std::shared_ptr<Cancellation> cancellation_ = std::make_shared<Cancellation>();

    QWidget* providerSection_ = nullptr;
    QWidget* switchesSection_ = nullptr;
    QWidget* draftSection_ = nullptr;
    QWidget* customActionsSection_ = nullptr;
    CustomActionsSection* customActions_ = nullptr;
    KeyedRows* assistantRows_ = nullptr;
    QPlainTextEdit* requestEditor_ = nullptr;
    QPushButton* proposeButton_ = nullptr;
    Spinner* proposeSpinner_ = nullptr;
    KeyedRows* extractionRows_ = nullptr;
    QPlainTextEdit* sourceEditor_ = nullptr;
    QPushButton* extractButton_ = nullptr;
    ThemeLabel* extractionMessage_ = nullptr;

    // Controls of the provider section, replaced when it is rebuilt.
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
