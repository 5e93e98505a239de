/*
 * Builds the AI pane from its sections and keeps them in step with the settings model and the user
 * defaults. A changed default arrives in defaultsChanged(), which updates the provider section,
 * asks for availability again if the provider changed, and copies the stored values into the
 * feature flags. Model revisions lead to refresh() instead. Availability is asked on the thread
 * pool and its answer is handed to the sections on the main thread. Providers made by
 * currentProvider() share one cancellation object, which the pane cancels at its end. The static
 * helpers turn stored text into providers, status lines and JSON without needing a pane.
 */
#include "TOVI_Settings/App/AI/AIAssistantView.h"

#include "TOVI_Settings/App/AI/AIPaneParts.h"
#include "TOVI_Settings/App/AI/ConfigAssistantSection.h"
#include "TOVI_Settings/App/AI/CustomActionsSection.h"
#include "TOVI_Settings/App/AI/DraftLayerSection.h"
#include "TOVI_Settings/App/AI/FeatureSwitchesSection.h"
#include "TOVI_Settings/App/AI/NewWordExtractionSection.h"
#include "TOVI_Settings/App/AI/ProviderSection.h"
#include "TOVI_Settings/App/Shared/UnreadableFileNotice.h"
#include "TOVI_Settings/Kit/ForeignText.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVI_Settings/Model/UserDefaults.h"

#include "TOVIAI/FoundationModelsProvider.h"

#include "TOVICore/Features/TOVIFeatures.h"
#include "TOVICore/Support/Url.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLocale>
#include <QShowEvent>
#include <QtConcurrent>

#include <optional>
#include <string>
#include <utility>

namespace tovi {

using namespace AIPaneParts;

// Saved choices are found under these strings, so changing one makes a stored value read as its
// default.
const QString AIAssistantView::providerKey = QStringLiteral("ai.provider");
const QString AIAssistantView::baseURLKey = QStringLiteral("ai.baseURL");
const QString AIAssistantView::modelKey = QStringLiteral("ai.model");
const QString AIAssistantView::extraJSONKey = QStringLiteral("ai.extraJSON");
const QString AIAssistantView::openAIID = QStringLiteral("openai");
const QString AIAssistantView::appleID = QStringLiteral("apple");
const std::string AIAssistantView::keyAccount = "openai-compatible";

namespace {

// Main thread only, as every view.
std::optional<std::string> pendingKeychainRefusal;

} // namespace

// Sections appear in the order they are added. The signals are connected last because their
// handlers use the section pointers, which are null until then.
AIAssistantView::AIAssistantView(SettingsModel& model, QWidget* parent) : CardForm(parent), model_(model) {
    const QString subtitle = onDeviceModelExists()
                                 ? QStringLiteral("用一句话修改配置、从文章里挑出新词。可选功能，默认使用本机端侧模型。")
                                 : QStringLiteral("用一句话修改配置、从文章里挑出新词。可选功能，使用你自备的 OpenAI 兼容接口。");
    addSection(QString(), {new PaneHeader(QStringLiteral("AI 助手"), subtitle, QStringLiteral("wand.and.sparkles"))});

    auto* privacy = new QWidget;
    auto* privacyRow = bareRow(privacy, 8);
    privacyRow->addWidget(new SymbolLabel(QStringLiteral("lock.shield"), &Theme::success, 16), 0, Qt::AlignTop);
    privacyRow->addWidget(plainLabel(QStringLiteral("AI 只会看到：你在这里输入或粘贴的文字，你主动执行动作时的那段文字（草稿、选中的文字或刚打的字），以及公开的设置目录。不执行动作时，你打的字不会发给 AI；高频词统计和词频数据永远不会。"),
                                     TextStyle::callout, &Theme::text, true),
                          1);
    addSection(QString(), {privacy});
    UnreadableFileNotice::forFeatures(model_)->addTo(*this);

    provider_ = new ProviderSection(*this);
    addSection(provider_);
    switches_ = new FeatureSwitchesSection(model_, *this);
    addSection(switches_);
    customActions_ = new CustomActionsSection(model_);
    customActionsSection_ = addSection(
        QStringLiteral("自定义动作"), {customActions_},
        QStringLiteral("自定义动作会出现在快捷菜单的「AI 处理」里，排在「翻译」「润色」之后，用数字键选择。"));
    // The card shows only while aiPolish is on; refresh() repeats this test whenever the model
    // changes.
    customActionsSection_->setVisible(TOVIFeatures::load(model_.paths()).aiPolish);
    draft_ = new DraftLayerSection(model_);
    addSection(draft_);
    assistant_ = new ConfigAssistantSection(model_, *this);
    addSection(assistant_);
    extraction_ = new NewWordExtractionSection(model_, *this);
    addSection(extraction_);
    // Said once: the keyring's key that the start couldn't move.
    if (auto refusal = std::exchange(pendingKeychainRefusal, std::nullopt))
        provider_->setCheck(ConnectionCheck::failed(text(*refusal)));

    // Goes through refreshSoon_, whose callback is refresh(), whereas a changed user default is
    // handled directly, with its key.
    connect(&model_, &SettingsModel::revisionChanged, this, [this] { refreshSoon_.request(); });
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, &AIAssistantView::defaultsChanged);
    // The thread pool waits for its tasks before the process ends.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { cancellation_->cancel(); });
}

// Running tasks hold their provider, and the provider holds the cancellation object, so both
// outlive the pane and the task can still see that it was cancelled.
AIAssistantView::~AIAssistantView() { cancellation_->cancel(); }

bool AIAssistantView::onDeviceModelExists() {
    return SystemLanguageModel::availability() != SystemLanguageModel::Availability::deviceNotEligible;
}

// The default depends on the computer: with nothing stored, this is "apple" where an on-device
// model exists and "openai" elsewhere.
QString AIAssistantView::providerID() {
    return UserDefaults::standard().stringValue(providerKey, onDeviceModelExists() ? appleID : openAIID);
}

// The default comes from a freshly constructed TOVIFeatures, not from the flags saved in the
// model's files.
QString AIAssistantView::baseURL() {
    return UserDefaults::standard().stringValue(baseURLKey, text(TOVIFeatures().aiBaseURL));
}

QString AIAssistantView::modelName() {
    return UserDefaults::standard().stringValue(modelKey, text(TOVIFeatures().aiModel));
}

QString AIAssistantView::extraJSON() { return UserDefaults::standard().stringValue(extraJSONKey); }

std::shared_ptr<const AIProvider> AIAssistantView::provider(const QString& providerID, const QString& baseURL,
                                                            const QString& model, const QString& extraJSON,
                                                            std::shared_ptr<Cancellation> cancellation) {
    std::shared_ptr<AIProvider> chosen;
    // The URL is parsed only for the "openai" id. A base URL that does not parse leaves url empty,
    // so a half-typed address gives the on-device provider rather than an error or a null pointer.
    if (auto url = providerID == openAIID ? Url::parse(baseURL.toStdString()) : std::nullopt)
        chosen = std::make_shared<OpenAICompatibleProvider>(std::move(*url), model.toStdString(), keyAccount,
                                                            std::nullopt, guardedData, extraJSON.toStdString());
    else
        chosen = std::make_shared<FoundationModelsProvider>();
    // Set here for both kinds of provider, before the object is handed out as const.
    chosen->cancellation = std::move(cancellation);
    return chosen;
}

std::shared_ptr<const AIProvider> AIAssistantView::currentProvider() const {
    return provider(providerID(), baseURL(), modelName(), extraJSON(), cancellation_);
}

// Kept until a pane is constructed, which takes it and leaves nothing for the next one. A second
// report before that replaces the first.
void AIAssistantView::reportKeychainRefusal(std::string description) { pendingKeychainRefusal = std::move(description); }

// hasKey matters only while no check has been made. A passed check shows the model and the time
// with one decimal, so 2.34 seconds reads 2.3 in a locale with a decimal point. A failed one
// leaves the switch and shows its own text.
QString AIAssistantView::connectionStatusText(const ConnectionCheck& check, bool hasKey) {
    switch (check.kind) {
    case ConnectionCheck::Kind::idle:
        return hasKey ? QStringLiteral("已保存 Key，尚未验证") : QStringLiteral("尚未配置 API Key");
    case ConnectionCheck::Kind::running:
        return QStringLiteral("正在验证…");
    case ConnectionCheck::Kind::passed:
        return QStringLiteral("可用 · ") + isolatedForeignText(text(check.verification.model)) + QStringLiteral(" · ") +
               QLocale().toString(check.verification.seconds, 'f', 1) + QStringLiteral(" 秒");
    case ConnectionCheck::Kind::failed:
        break;
    }
    return withoutControls(check.text);
}

std::optional<nlohmann::json> AIAssistantView::extraJSONObject(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // The last argument turns exceptions off: a syntax error gives a discarded value, which is not
    // an object, so broken text and valid JSON such as [1] both end in the test below.
    nlohmann::json parsed = nlohmann::json::parse(trimmed.toStdString(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<AIAssistantView::ExtraJSONStatus> AIAssistantView::extraJSONStatus(const QString& text) {
    // Tested before parsing, because extraJSONObject() returns nothing for empty and for invalid
    // text alike, and only the invalid one deserves a message.
    if (text.trimmed().isEmpty()) return std::nullopt;
    const auto object = extraJSONObject(text);
    if (!object) return ExtraJSONStatus{false, QStringLiteral("不是合法的 JSON 对象，不会被发送")};
    int count = 0;
    // Reserved keys are left out of the count: an object with one reserved key and two others
    // reports 2. An empty object is valid and reports 0.
    for (const auto& [key, value] : object->items()) count += !OpenAICompatibleProvider::reservedKeys.contains(key);
    return ExtraJSONStatus{true, QStringLiteral("JSON 有效，将合并 %1 个字段").arg(count)};
}

// Works on top-level keys only. Merging {"thinking": {"type": "disabled"}} into {"a": 1,
// "thinking": {"type": "enabled", "x": 2}} keeps a, but drops x with the old thinking value.
QString AIAssistantView::mergeFields(const QString& text, const nlohmann::json& fields) {
    auto object = extraJSONObject(text);
    if (!object) {
        // Text that is there but isn't an object is returned untouched, so a half-finished edit is
        // not lost; only blank text starts a new object.
        if (!text.trimmed().isEmpty()) return text;
        object = nlohmann::json::object();
    }
    for (const auto& [key, value] : fields.items()) (*object)[key] = value;
    // dump throws on a string that isn't valid UTF-8; the user's text then stays as it was.
    try {
        return QString::fromStdString(object->dump(2));
    } catch (const nlohmann::json::exception&) {
        return text;
    }
}

const std::vector<AIAssistantView::ThinkingPreset>& AIAssistantView::thinkingPresets() {
    using json = nlohmann::json;
    // Built on the first call and kept, so the returned reference stays valid. In the nested
    // fields the doubled braces matter: {{"type", "disabled"}} is an object, while {"type",
    // "disabled"} would be an array of two strings.
    static const std::vector<ThinkingPreset> presets{
        {QStringLiteral("DeepSeek"), QStringLiteral("DeepSeek：官方 thinking 参数"),
         json{{"thinking", {{"type", "disabled"}}}}},
        {QStringLiteral("Gemini"), QStringLiteral("Gemini（OpenAI 兼容接口）"), json{{"reasoning_effort", "none"}}},
        {QStringLiteral("GLM"), QStringLiteral("智谱 GLM"), json{{"thinking", {{"type", "disabled"}}}}},
        {QStringLiteral("Kimi"), QStringLiteral("Kimi / Moonshot：官方 thinking 参数"),
         json{{"thinking", {{"type", "disabled"}}}}},
        {QStringLiteral("OpenAI"),
         QStringLiteral("OpenAI：仅 gpt-5.1 及之后的推理模型支持 none；更早的推理模型最低只到 minimal，非推理模型带此字段会报错"),
         json{{"reasoning_effort", "none"}}},
        {QStringLiteral("OpenRouter"), QStringLiteral("OpenRouter 统一参数，适用于 Claude 等模型"),
         json{{"reasoning", {{"effort", "none"}}}}},
        {QStringLiteral("Qwen"), QStringLiteral("通义 Qwen / vLLM 部署"), json{{"enable_thinking", false}}},
    };
    return presets;
}

const AIAssistantView::ConnectionCheck& AIAssistantView::check() const { return provider_->check(); }
void AIAssistantView::verify() { provider_->verify(); }

void AIAssistantView::propose() { assistant_->propose(); }
void AIAssistantView::discardProposals() { assistant_->discardProposals(); }
const std::optional<ConfigAssistant::Result>& AIAssistantView::result() const { return assistant_->result(); }

void AIAssistantView::extract() { extraction_->extract(); }
const std::vector<VocabularyExtractor::Term>& AIAssistantView::terms() const { return extraction_->terms(); }
QString AIAssistantView::termCode(const VocabularyExtractor::Term& term) const { return extraction_->termCode(term); }
const std::optional<QString>& AIAssistantView::message() const { return extraction_->message(); }

void AIAssistantView::showEvent(QShowEvent* event) {
    CardForm::showEvent(event);
    // A spontaneous event comes from the window system, such as a minimised window being restored.
    // Only a show by the program itself asks for availability and copies the connection values.
    if (event->spontaneous()) return;
    loadAvailability();
    syncFeatures();
}

// The provider section gets only a status update, because its connection values live in the user
// defaults and reach it through defaultsChanged().
void AIAssistantView::refresh() {
    switches_->refresh();
    customActionsSection_->setVisible(TOVIFeatures::load(model_.paths()).aiPolish);
    customActions_->refresh();
    draft_->refresh();
    provider_->updateStatus();
    assistant_->refresh();
    extraction_->refresh();
}

void AIAssistantView::defaultsChanged(const QString& key) {
    if (key == providerKey) {
        provider_->rebuild();
        loadAvailability();
    } else if (key == baseURLKey || key == modelKey || key == extraJSONKey) {
        provider_->followStoredValues();
    } else {
        // Other keys share the same store; leaving here keeps them from touching the switches or
        // the feature flags.
        return;
    }
    switches_->refresh();
    syncFeatures();
}

void AIAssistantView::loadAvailability() {
    // Each load takes a new number. If the provider changes while load 1 is running, load 2 raises
    // the counter to 2, and the late answer of load 1 finds 1 != 2 and is ignored. Until an answer
    // is accepted, availability_ keeps its earlier value.
    const int generation = ++availabilityGeneration_;
    const auto current = currentProvider();
    auto* watcher = new QFutureWatcher<AIAvailability>(this);
    // Connected before setFuture() so that a task that finishes at once is still noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Requested before the generation test so that a dropped load frees its watcher too.
        // Deletion waits for the event loop, so result() can still be read below.
        watcher->deleteLater();
        // A load for an earlier provider is dropped.
        if (generation != availabilityGeneration_) return;
        availability_ = watcher->result();
        provider_->updateStatus();
        switches_->followAvailability();
        assistant_->refresh();
        extraction_->refresh();
        // Laid out and marked for painting now rather than on later turns of
        // the event loop: the window may have asked to be painted already, and
        // would be painted once more for what changed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Comes after the layout requests, since laying out can move widgets and ask for more
        // painting. The null receiver means the posted events of every object in this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    });
    // The task captures its own reference to the provider, so it may outlast the pane; the watcher
    // is the pane's child and goes with it, and then nothing delivers the answer.
    watcher->setFuture(QtConcurrent::run([current] { return current->availability(); }));
}

void AIAssistantView::setWorking(bool working) {
    // Set before the refreshes, so a section that asks isWorking() during them sees the new state.
    working_ = working;
    assistant_->refresh();
    extraction_->refresh();
}

void AIAssistantView::syncFeatures() {
    // Only what the user stored: a value never chosen is a default, and this
    // computer's default provider need not be the record's.
    const UserDefaults& defaults = UserDefaults::standard();
    // The value passed in may already be a default, so contains() decides whether the user chose
    // it.
    const auto stored = [&defaults](const QString& key, const QString& value) {
        return defaults.contains(key) ? std::optional<std::string>(value.toStdString()) : std::nullopt;
    };
    const auto provider = stored(providerKey, providerID());
    const auto base = stored(baseURLKey, baseURL());
    const auto model = stored(modelKey, modelName());
    const auto extra = stored(extraJSONKey, extraJSON());
    // With nothing stored, the feature flags are not written at all.
    if (!provider && !base && !model && !extra) return;
    // Overwrites only the fields that have a stored value: if just the model name was chosen,
    // aiModel changes and the other three keep what the record holds.
    model_.updateFeatures([&](TOVIFeatures& features) {
        if (provider) features.aiProvider = *provider;
        if (base) features.aiBaseURL = *base;
        if (model) features.aiModel = *model;
        if (extra) features.aiExtraJSON = *extra;
    });
}

} // namespace tovi
