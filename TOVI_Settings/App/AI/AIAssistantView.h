#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/CardForm.h"

#include "TOVIAI/AIProvider.h"
#include "TOVIAI/ConfigAssistant.h"
#include "TOVIAI/OpenAICompatibleProvider.h"
#include "TOVIAI/VocabularyExtractor.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace tovi {

class ConfigAssistantSection;
class CustomActionsSection;
class DraftLayerSection;
class FeatureSwitchesSection;
class NewWordExtractionSection;
class ProviderSection;
class SettingsModel;

// The AI pane: which language model the AI features use (the on-device model
// or the user's own OpenAI-compatible service with base URL, model, extra
// request fields and API key) in the provider section, the AI action switches,
// the custom actions, the draft layer, the configuration assistant and the
// new-word extraction, each a section of its own. The pane holds what they
// share: the four connection values, which live in the user defaults and are
// mirrored into the feature flags for the input method while the pane is
// shown; the provider's availability; whether a request of the assistant or
// the extraction runs. Blocking provider calls run on the thread pool; their
// results come back to the sections, and go away with the pane: it cancels its
// requests when it goes away and when the application quits. A list from a
// reply shows at most maxListRows rows.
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
    // The provider ids of the service and of the on-device model.
    static const QString openAIID;
    static const QString appleID;
    // The credentials account of the service's API key.
    static const std::string keyAccount;

    explicit AIAssistantView(SettingsModel& model, QWidget* parent = nullptr);
    ~AIAssistantView() override;

    // The rows any list of a reply shows; one line counts the rest.
    static constexpr size_t maxListRows = 100;

    // Whether this computer has an on-device model at all (it may still need to
    // be switched on or downloaded). Without one, the service is the only provider.
    static bool onDeviceModelExists();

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

    // The provider of the stored connection values, cancelled with the pane.
    std::shared_ptr<const AIProvider> currentProvider() const;
    const std::shared_ptr<Cancellation>& cancellation() const { return cancellation_; }

    const std::optional<AIAvailability>& availability() const { return availability_; }
    // Asks the current provider for its availability; the sections follow the answer.
    void loadAvailability();

    // A proposal or an extraction is running; the sections follow a change.
    bool isWorking() const { return working_; }
    void setWorking(bool working);

    // The provider section's connection test.
    const ConnectionCheck& check() const;
    void verify();

    // The configuration assistant's request and its result.
    void propose();
    void discardProposals();
    const std::optional<ConfigAssistant::Result>& result() const;

    // The new-word extraction's request and the terms it found.
    void extract();
    const std::vector<VocabularyExtractor::Term>& terms() const;
    QString termCode(const VocabularyExtractor::Term& term) const;
    const std::optional<QString>& message() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void defaultsChanged(const QString& key);
    // Copies the connection values the user stored into the feature flags.
    void syncFeatures();

    SettingsModel& model_;
    std::optional<AIAvailability> availability_;
    int availabilityGeneration_ = 0;
    DeferredRefresh refreshSoon_{this, [this] { refresh(); }};
    bool working_ = false;
    // Cancelled when the pane goes away or the application quits.
    std::shared_ptr<Cancellation> cancellation_ = std::make_shared<Cancellation>();

    ProviderSection* provider_ = nullptr;
    FeatureSwitchesSection* switches_ = nullptr;
    QWidget* customActionsSection_ = nullptr;
    CustomActionsSection* customActions_ = nullptr;
    DraftLayerSection* draft_ = nullptr;
    ConfigAssistantSection* assistant_ = nullptr;
    NewWordExtractionSection* extraction_ = nullptr;
};

} // namespace tovi
