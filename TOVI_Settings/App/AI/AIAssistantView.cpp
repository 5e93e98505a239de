#include "TOVI_Settings/App/AI/AIAssistantView.h"

#include "TOVI_Settings/App/AI/CustomActionsSection.h"
#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/Kit/ClampedLabel.h"
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/ForeignText.h"
#include "TOVI_Settings/Kit/KeyedRows.h"
#include "TOVI_Settings/Kit/LabeledRow.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/Kit/PlateLabel.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/SwitchRow.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVI_Settings/Model/UserDefaults.h"

#include "TOVIAI/CredentialStore.h"
#include "TOVIAI/FoundationModelsProvider.h"

#include "TOVICore/Features/TOVIFeatures.h"
#include "TOVICore/Packages/PhraseCode.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Support/Url.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tovi {

const QString AIAssistantView::providerKey = QStringLiteral("ai.provider");
const QString AIAssistantView::baseURLKey = QStringLiteral("ai.baseURL");
const QString AIAssistantView::modelKey = QStringLiteral("ai.model");
const QString AIAssistantView::extraJSONKey = QStringLiteral("ai.extraJSON");
const std::string AIAssistantView::keyAccount = "openai-compatible";

namespace {

const QString openAIID = QStringLiteral("openai");
const QString appleID = QStringLiteral("apple");

// Whether this computer has an on-device model at all (it may still need to be
// switched on or downloaded). Without one, the service is the only provider.
bool onDeviceModelExists() {
    return SystemLanguageModel::availability() != SystemLanguageModel::Availability::deviceNotEligible;
}
const QString invalidAddress = QStringLiteral("接口地址不是有效的网址");
// The width a failed test's text wraps at.
constexpr int failedTextWidth = 360;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

CredentialStore credentials() { return CredentialStore(AIAssistantView::keyAccount, CredentialStore::defaultURL()); }

// Main thread only, as every view.
std::optional<std::string> pendingKeychainRefusal;

QFont monospacedCaption() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(Theme::font(TextStyle::caption).pixelSize());
    return font;
}

QHBoxLayout* bareRow(QWidget* owner, int spacing) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QVBoxLayout* bareColumn(QWidget* owner, int spacing) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

ThemeLabel* plainLabel(const QString& content, TextStyle style, ThemeLabel::Color color, bool wraps = false) {
    auto* label = new ThemeLabel(content, Theme::font(style), color);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    return label;
}

// A button that is disabled while the work it starts runs. A click gives it no
// focus (Tab still does): disabling a focused button moves the focus on, and
// the pane would scroll to wherever it went.
QPushButton* waitingButton(QPushButton* button) {
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A title line over a wrapped secondary caption, 2 apart.
QWidget* titledBlock(QWidget* titleLine, const QString& caption) {
    auto* block = new QWidget;
    auto* column = bareColumn(block, 2);
    column->addWidget(titleLine);
    column->addWidget(plainLabel(caption, TextStyle::caption, &Theme::secondaryText, true));
    return block;
}

QWidget* titledBlock(const QString& title, const QString& caption) {
    return titledBlock(plainLabel(title, TextStyle::body, &Theme::text), caption);
}

// The shortcut as a key cap: monospaced caption text on a faint rounded plate.
PlateLabel* keyCap(const QString& keys) {
    auto* cap = new PlateLabel(keys, monospacedCaption(), &Theme::secondaryText, &Theme::text, 0.08, 4);
    cap->setContentsMargins(5, 1, 5, 1);
    cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return cap;
}

// A labelled row whose label is a plain text, as the form rows of the pane.
LabeledRow* labeledRow(const QString& title, QWidget* content) {
    return new LabeledRow(plainLabel(title, TextStyle::body, &Theme::text), content);
}

// The text broken into at most two lines of `width`, the second elided when
// more is left; line breaks of the text count as spaces.
QString atMostTwoLines(const QString& content, const QFont& font, int width) {
    const QString text = content.simplified();
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == 1 && line.textStart() + line.textLength() < text.size()) {
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines.isEmpty() ? text : lines.join(u'\n');
}

QColor tertiaryText() {
    QColor color = Theme::secondaryText();
    color.setAlphaF(0.65f);
    return color;
}

// A plain-text editor as tall as its lines, between `fewest` and `most` lines
// (and never below `minimum` pixels).
QPlainTextEdit* growingEditor(const QString& placeholder, int fewest, int most, int minimum = 0) {
    auto* editor = new QPlainTextEdit;
    editor->setPlaceholderText(placeholder);
    editor->setTabChangesFocus(true);
    const auto fit = [editor, fewest, most, minimum] {
        const int lines = std::clamp(editor->document()->blockCount(), fewest, most);
        editor->setFixedHeight(std::max(minimum, lines * editor->fontMetrics().lineSpacing() + 14));
    };
    fit();
    QObject::connect(editor, &QPlainTextEdit::blockCountChanged, editor, fit);
    return editor;
}

// The outcome of a task run on the thread pool: its value, the description of
// the error it threw, or its cancellation, which ends quietly.
template <typename T>
using Outcome = std::variant<T, std::string, Cancelled>;

template <typename T, typename Work>
Outcome<T> attempt(Work work) {
    try {
        return work();
    } catch (const Cancelled& cancelled) {
        return cancelled;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// An explanation as its label and its tooltip show it: whole up to 1000
// characters, else their first 1000 and "…". A longer text would be laid out
// on the UI thread for seconds, and as a tooltip run past any screen.
QString explanationStart(const std::string& explanation) {
    constexpr size_t shown = 1000;
    const std::string_view start = prefixOfGraphemes(explanation, shown);
    return text(std::string(start)) + (start.size() < explanation.size() ? QStringLiteral("…") : QString());
}

// The line after a list cut at AIAssistantView::maxListRows.
ThemeLabel* leftOutLine(size_t count) {
    auto* line = plainLabel(QStringLiteral("另有 %1 项未显示").arg(count), TextStyle::caption, &Theme::secondaryText);
    line->setObjectName(QStringLiteral("leftOut"));
    return line;
}

// The result with the proposals this workspace has no place for yet (a
// schema's setting before the first deploy) among the refused ones.
ConfigAssistant::Result offeringOnlyWhatCanBeWritten(ConfigAssistant::Result result, const SettingsStore& store) {
    std::vector<ConfigAssistant::Proposal> writable;
    for (auto& proposal : result.proposals) {
        if (store.canWrite(proposal.proposed, proposal.setting)) writable.push_back(std::move(proposal));
        else result.rejected.push_back(proposal.setting.title + "：现在无法修改（输入方案可能还没有部署过，部署一次后再试）");
    }
    result.proposals = std::move(writable);
    return result;
}

// The host the permission caption names: the host of the base URL, else the whole text.
QString remoteHost(const QString& baseURL) {
    const QUrl url(baseURL);
    const QString host = url.isValid() ? url.host(QUrl::FullyEncoded) : QString();
    return host.isEmpty() ? baseURL : host;
}

} // namespace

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

    providerSection_ = addSection(QStringLiteral("模型"), providerRows());
    providerSection_->setObjectName(QStringLiteral("model"));
    switchesSection_ = addSection(QStringLiteral("AI 动作"), switchRows());
    switchesSection_->setObjectName(QStringLiteral("aiActions"));
    customActions_ = new CustomActionsSection(model_);
    customActionsSection_ = addSection(
        QStringLiteral("自定义动作"), {customActions_},
        QStringLiteral("自定义动作会出现在快捷菜单的「AI 处理」里，排在「翻译」「润色」之后，用数字键选择。"));
    customActionsSection_->setVisible(TOVIFeatures::load(model_.paths()).aiPolish);
    draftSection_ = addSection(QStringLiteral("输入图层"), draftRows());
    draftSection_->setObjectName(QStringLiteral("draftLayer"));
    assistantRows_ = new KeyedRows(KeyedRows::Style::card);
    addSection(QStringLiteral("用一句话修改配置"), {assistantRows_})->setObjectName(QStringLiteral("assistant"));
    extractionRows_ = new KeyedRows(KeyedRows::Style::card);
    addSection(QStringLiteral("从文本中发现新词"), {extractionRows_})->setObjectName(QStringLiteral("extraction"));
    // Said once: the keyring's key that the start couldn't move.
    if (auto refusal = std::exchange(pendingKeychainRefusal, std::nullopt)) check_ = ConnectionCheck::failed(text(*refusal));
    updateStatus();
    updateAssistant();
    updateExtraction();

    connect(&model_, &SettingsModel::revisionChanged, this, [this] { refreshSoon_.request(); });
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, &AIAssistantView::defaultsChanged);
    // The thread pool waits for its tasks before the process ends.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { cancellation_->cancel(); });
}

AIAssistantView::~AIAssistantView() { cancellation_->cancel(); }

QString AIAssistantView::providerID() {
    return UserDefaults::standard().stringValue(providerKey, onDeviceModelExists() ? appleID : openAIID);
}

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
    if (auto url = providerID == openAIID ? Url::parse(baseURL.toStdString()) : std::nullopt)
        chosen = std::make_shared<OpenAICompatibleProvider>(std::move(*url), model.toStdString(), keyAccount,
                                                            std::nullopt, guardedData, extraJSON.toStdString());
    else
        chosen = std::make_shared<FoundationModelsProvider>();
    chosen->cancellation = std::move(cancellation);
    return chosen;
}

bool AIAssistantView::hasSavedKey() { return credentials().read().has_value(); }

void AIAssistantView::reportKeychainRefusal(std::string description) { pendingKeychainRefusal = std::move(description); }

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
    nlohmann::json parsed = nlohmann::json::parse(trimmed.toStdString(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<AIAssistantView::ExtraJSONStatus> AIAssistantView::extraJSONStatus(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const auto object = extraJSONObject(text);
    if (!object) return ExtraJSONStatus{false, QStringLiteral("不是合法的 JSON 对象，不会被发送")};
    int count = 0;
    for (const auto& [key, value] : object->items()) count += !OpenAICompatibleProvider::reservedKeys.contains(key);
    return ExtraJSONStatus{true, QStringLiteral("JSON 有效，将合并 %1 个字段").arg(count)};
}

QString AIAssistantView::mergeFields(const QString& text, const nlohmann::json& fields) {
    auto object = extraJSONObject(text);
    if (!object) {
        if (!text.trimmed().isEmpty()) return text;
        object = nlohmann::json::object();
    }
    for (const auto& [key, value] : fields.items()) (*object)[key] = value;
    try {
        return QString::fromStdString(object->dump(2));
    } catch (const nlohmann::json::exception&) {
        return text;
    }
}

const std::vector<AIAssistantView::ThinkingPreset>& AIAssistantView::thinkingPresets() {
    using json = nlohmann::json;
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

void AIAssistantView::saveKeyAndVerify() {
    if (!keyField_) return;
    const QString key = keyField_->text().trimmed();
    if (key.isEmpty()) return;
    // A key that wasn't stored is not tested: the test would use an older key and report on that one.
    if (!credentials().write(key.toStdString())) {
        setCheck(ConnectionCheck::failed(CredentialStore::isUsableKey(key.toStdString())
                                             ? QStringLiteral("无法保存 API Key，未做测试")
                                             : text(std::string(CredentialStore::unusableKeyDescription))));
        return;
    }
    keyField_->clear();
    updateStatus();
    loadAvailability();
    verify();
}

void AIAssistantView::verify() {
    auto url = Url::parse(baseURL().toStdString());
    const std::optional<std::string> refusal =
        url ? OpenAICompatibleProvider::endpointRefusal(*url) : std::optional<std::string>(invalidAddress.toStdString());
    if (refusal) {
        setCheck(ConnectionCheck::failed(text(*refusal)));
        return;
    }
    setCheck(ConnectionCheck::running());
    auto service = std::make_shared<OpenAICompatibleProvider>(std::move(*url), modelName().toStdString(), keyAccount,
                                                              std::nullopt, guardedData, extraJSON().toStdString());
    service->cancellation = cancellation_;
    auto* watcher = new QFutureWatcher<ConnectionCheck>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        setCheck(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([service] {
        try {
            return ConnectionCheck::passed(service->verify());
        } catch (const Cancelled&) {
            return ConnectionCheck::idle();
        } catch (const std::exception& error) {
            return ConnectionCheck::failed(QString::fromUtf8(error.what()));
        }
    }));
}

void AIAssistantView::showEvent(QShowEvent* event) {
    CardForm::showEvent(event);
    if (event->spontaneous()) return;
    loadAvailability();
    syncFeatures();
}

QList<QWidget*> AIAssistantView::providerRows() {
    baseURLField_ = modelField_ = keyField_ = nullptr;
    saveKeyButton_ = verifyButton_ = nullptr;
    extraEditor_ = nullptr;
    extraStatus_ = nullptr;

    providerPicker_ = new QComboBox;
    providerPicker_->setObjectName(QStringLiteral("provider"));
    // Offered where a model exists; elsewhere only to show a choice stored before.
    if (onDeviceModelExists())
        providerPicker_->addItem(QStringLiteral("本机端侧模型（推荐）"), appleID);
    else if (providerID() != openAIID)
        providerPicker_->addItem(QStringLiteral("本机端侧模型（这台电脑没有）"), appleID);
    providerPicker_->addItem(QStringLiteral("OpenAI 兼容接口（自备 Key）"), openAIID);
    providerPicker_->setCurrentIndex(providerPicker_->findData(providerID()));
    activateOnListSelection(providerPicker_);
    connect(providerPicker_, &QComboBox::activated, this, [picker = providerPicker_](int index) {
        UserDefaults::standard().setString(providerKey, picker->itemData(index).toString());
    });
    QList<QWidget*> rows{labeledRow(QStringLiteral("提供方"), providerPicker_)};

    if (providerID() == openAIID) {
        const auto field = [](const QString& name, const QString& title, const QString& value, const QString& prompt,
                              const QString& key) {
            auto* field = new QLineEdit(value);
            field->setObjectName(name);
            field->setAccessibleName(title);
            field->setFixedWidth(320);
            field->setAlignment(Qt::AlignRight);
            field->setPlaceholderText(prompt);
            connect(field, &QLineEdit::textChanged, field,
                    [key](const QString& typed) { UserDefaults::standard().setString(key, typed); });
            return field;
        };
        const QString baseURLTitle = QStringLiteral("接口地址");
        const QString modelTitle = QStringLiteral("模型");
        baseURLField_ = field(QStringLiteral("baseURL"), baseURLTitle, baseURL(), text(TOVIFeatures().aiBaseURL), baseURLKey);
        modelField_ = field(QStringLiteral("modelName"), modelTitle, modelName(), QStringLiteral("gpt-5-mini"), modelKey);
        rows << labeledRow(baseURLTitle, baseURLField_) << labeledRow(modelTitle, modelField_)
             << keyRow() << extraFieldsRow() << presetsRow();
    }
    rows << statusRow();
    return rows;
}

QWidget* AIAssistantView::keyRow() {
    auto* row = new QWidget;
    auto* layout = bareRow(row, 12);
    layout->addWidget(plainLabel(QStringLiteral("API Key"), TextStyle::body, &Theme::text), 1, Qt::AlignVCenter);
    keyField_ = new QLineEdit;
    keyField_->setObjectName(QStringLiteral("apiKey"));
    keyField_->setAccessibleName(QStringLiteral("API Key"));
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setFixedWidth(250);
    saveKeyButton_ = waitingButton(new QPushButton(QStringLiteral("保存并验证")));
    saveKeyButton_->setObjectName(QStringLiteral("saveKey"));
    saveKeyButton_->setEnabled(false);
    connect(keyField_, &QLineEdit::textChanged, saveKeyButton_,
            [button = saveKeyButton_](const QString& typed) { button->setEnabled(!typed.trimmed().isEmpty()); });
    connect(keyField_, &QLineEdit::returnPressed, this, &AIAssistantView::saveKeyAndVerify);
    connect(saveKeyButton_, &QPushButton::clicked, this, &AIAssistantView::saveKeyAndVerify);
    layout->addWidget(keyField_, 0, Qt::AlignVCenter);
    layout->addWidget(saveKeyButton_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* AIAssistantView::extraFieldsRow() {
    auto* row = new QWidget;
    auto* column = bareColumn(row, 6);
    column->addWidget(plainLabel(QStringLiteral("自定义请求体"), TextStyle::body, &Theme::text));
    column->addWidget(plainLabel(QStringLiteral("顶层字段合并进每次请求的 body，可覆盖 temperature、max_tokens 等；model、messages、stream 由程序控制。"),
                                 TextStyle::caption, &Theme::secondaryText, true));

    extraEditor_ = new QPlainTextEdit(extraJSON());
    extraEditor_->setObjectName(QStringLiteral("extraJSON"));
    extraEditor_->setAccessibleName(QStringLiteral("自定义请求体"));
    extraEditor_->setFont(monospacedCaption());
    extraEditor_->setPlaceholderText(QStringLiteral(R"({"thinking": {"type": "disabled"}})"));
    extraEditor_->setTabChangesFocus(true);
    // As tall as its text, from 60 to 140.
    const auto fit = [editor = extraEditor_] {
        const int lines = std::max(1, editor->document()->blockCount());
        const int wanted = lines * editor->fontMetrics().lineSpacing() + 16;
        editor->setFixedHeight(std::clamp(wanted, 60, 140));
    };
    fit();
    connect(extraEditor_, &QPlainTextEdit::blockCountChanged, extraEditor_, fit);
    connect(extraEditor_, &QPlainTextEdit::textChanged, extraEditor_, [editor = extraEditor_] {
        UserDefaults::standard().setString(extraJSONKey, editor->toPlainText());
    });
    column->addWidget(extraEditor_);

    extraStatus_ = new QWidget;
    auto* status = bareRow(extraStatus_, 6);
    extraStatusIcon_ = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), &Theme::success, 12);
    extraStatusText_ = plainLabel(QString(), TextStyle::caption, &Theme::text);
    extraStatusText_->setObjectName(QStringLiteral("extraJSONStatus"));
    status->addWidget(extraStatusIcon_, 0, Qt::AlignVCenter);
    status->addWidget(extraStatusText_, 0, Qt::AlignVCenter);
    status->addStretch();
    column->addWidget(extraStatus_);
    updateExtraStatus();
    return row;
}

QWidget* AIAssistantView::presetsRow() {
    auto* row = new QWidget;
    auto* column = bareColumn(row, 4);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(plainLabel(QStringLiteral("关闭思考"), TextStyle::caption, &Theme::secondaryText));
    for (const ThinkingPreset& preset : thinkingPresets()) {
        auto* button = new QPushButton(preset.title);
        button->setFont(Theme::font(TextStyle::caption));
        button->setToolTip(preset.hint);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [fields = preset.fields] {
            UserDefaults::standard().setString(extraJSONKey, mergeFields(extraJSON(), fields));
        });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    column->addWidget(plainLabel(QStringLiteral("点按钮把该厂商官方文档里的关闭思考参数合并进上方 JSON；OpenAI 仅推理模型适用。"),
                                 TextStyle::caption, &Theme::secondaryText, true));
    return row;
}

QWidget* AIAssistantView::statusRow() {
    auto* content = new QWidget;
    auto* row = bareRow(content, 10);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    statusSpinner_ = new Spinner(12);
    statusIcon_ = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), &Theme::success, 14);
    statusText_ = plainLabel(QString(), TextStyle::body, &Theme::text);
    statusText_->setObjectName(QStringLiteral("connectionStatus"));
    line->addWidget(statusSpinner_, 0, Qt::AlignVCenter);
    line->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    line->addWidget(statusText_, 0, Qt::AlignVCenter);
    row->addLayout(line);
    if (providerID() == openAIID) {
        verifyButton_ = waitingButton(new QPushButton(QStringLiteral("验证")));
        verifyButton_->setObjectName(QStringLiteral("verify"));
        connect(verifyButton_, &QPushButton::clicked, this, &AIAssistantView::verify);
        row->addWidget(verifyButton_, 0, Qt::AlignVCenter);
    }
    return labeledRow(QStringLiteral("状态"), content);
}

QList<QWidget*> AIAssistantView::switchRows() {
    const TOVIFeatures features = TOVIFeatures::load(model_.paths());
    const QString provider = providerID();

    auto* polishTitle = new QWidget;
    auto* titleLine = bareRow(polishTitle, 6);
    titleLine->addWidget(plainLabel(QStringLiteral("AI 处理：翻译、润色、自定义"), TextStyle::body, &Theme::text));
    titleLine->addWidget(keyCap(QStringLiteral("Ctrl+Alt+P")), 0, Qt::AlignVCenter);
    titleLine->addStretch();
    auto* polish = new SwitchRow(titledBlock(
        polishTitle,
        QStringLiteral("按 Ctrl+Alt+P，或长按呼出键打开快捷菜单后按空格，进入「AI 处理」，再按数字选择动作：1 翻译、2 润色，之后是你的自定义动作。正在选字时执行，会先把高亮的候选上屏再处理它；否则处理对象依次是：输入图层里的草稿、你选中的文字、刚在这个输入框里打的字。结果列在候选窗里，回车或数字应用，C 复制，Esc 取消；替换前会核对原文没有变化。")));
    polish->toggle()->setAccessibleName(QStringLiteral("AI 处理：翻译、润色、自定义"));
    polish->toggle()->setChecked(features.aiPolish);
    connect(polish->toggle(), &Switch::clicked, this, [this](bool on) {
        model_.updateFeatures([on](TOVIFeatures& stored) { stored.aiPolish = on; });
    });
    QList<QWidget*> rows{polish};
    if (Notice* notice = FrontendNotice::make(model_)) rows.prepend(notice);
    warnsOnDevice_ = warnsOnDevice(features);
    if (!features.aiPolish) return rows;

    if (provider == openAIID) {
        const QString title = QStringLiteral("允许把要处理的文字发送到自备接口");
        auto* remote = new SwitchRow(titledBlock(
            title, QStringLiteral("执行动作时会把那段文字发送到 ") + remoteHost(baseURL()) + QStringLiteral("（模型 ") +
                       modelName() +
                       (onDeviceModelExists() ? QStringLiteral("）。关闭后只能使用本机端侧模型。")
                                              : QStringLiteral("）。关闭后不发送任何文字，AI 动作也无法使用。"))));
        remote->toggle()->setAccessibleName(title);
        remote->toggle()->setChecked(features.aiRemoteAllowed);
        connect(remote->toggle(), &Switch::clicked, this, [this](bool on) {
            model_.updateFeatures([on](TOVIFeatures& stored) { stored.aiRemoteAllowed = on; });
        });
        rows << remote;
    } else if (warnsOnDevice_) {
        auto* warning = new QWidget;
        warning->setObjectName(QStringLiteral("onDeviceWarning"));
        auto* line = bareRow(warning, 6);
        line->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), &Theme::warning, 12), 0,
                        Qt::AlignTop);
        line->addWidget(plainLabel(QStringLiteral("端侧模型当前不可用，按 Ctrl+Alt+P 会提示原因；可改用自备接口。"),
                                   TextStyle::caption, &Theme::warning, true),
                        1);
        rows << warning;
    }
    return rows;
}

bool AIAssistantView::warnsOnDevice(const TOVIFeatures& features) const {
    return features.aiPolish && providerID() == appleID && availability_ && !availability_->isAvailable();
}

QList<QWidget*> AIAssistantView::draftRows() {
    const TOVIFeatures features = TOVIFeatures::load(model_.paths());
    const QString title = QStringLiteral("输入图层");
    auto* draft = new SwitchRow(titledBlock(
        title, QStringLiteral("打出的字先停在光标处（带下划线），不立刻进入应用：回车上屏，Backspace 修改，按 Ctrl+Alt+P 选择翻译、润色等动作后再上屏。终端、代码编辑器、启动器和密码管理器中不启用。")));
    draft->toggle()->setAccessibleName(title);
    draft->toggle()->setChecked(features.draftLayer);
    connect(draft->toggle(), &Switch::clicked, this, [this](bool on) {
        model_.updateFeatures([on](TOVIFeatures& stored) { stored.draftLayer = on; });
    });
    QList<QWidget*> rows{draft};
    if (Notice* notice = FrontendNotice::make(model_)) rows.prepend(notice);
    if (!features.draftLayer) return rows;

    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("draftAutoCommit"));
    picker->setAccessibleName(QStringLiteral("自动上屏"));
    picker->addItem(QStringLiteral("不自动上屏"), 0);
    picker->addItem(QStringLiteral("3 秒后"), 3);
    picker->addItem(QStringLiteral("5 秒后"), 5);
    picker->setCurrentIndex(picker->findData(QVariant::fromValue(static_cast<int>(features.draftAutoCommit))));
    if (features.draftAutoCommit != picker->currentData().toInt()) picker->setCurrentIndex(-1);
    activateOnListSelection(picker);
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const int seconds = picker->itemData(index).toInt();
        model_.updateFeatures([seconds](TOVIFeatures& stored) { stored.draftAutoCommit = seconds; });
    });
    rows << new LabeledRow(
        titledBlock(QStringLiteral("自动上屏"),
                    QStringLiteral("停止打字这么久之后，草稿自动进入应用。正在选词、选择动作或等待 AI 结果时不计时。")),
        picker);
    return rows;
}

void AIAssistantView::refresh() {
    setRows(switchesSection_, switchRows());
    customActionsSection_->setVisible(TOVIFeatures::load(model_.paths()).aiPolish);
    customActions_->refresh();
    setRows(draftSection_, draftRows());
    updateStatus();
    updateAssistant();
    updateExtraction();
}

void AIAssistantView::defaultsChanged(const QString& key) {
    if (key == providerKey) {
        rebuildProviderSection();
        loadAvailability();
    } else if (key == baseURLKey || key == modelKey || key == extraJSONKey) {
        // Follow a change made elsewhere (a preset); typing already shows its own text.
        if (baseURLField_ && baseURLField_->text() != baseURL()) baseURLField_->setText(baseURL());
        if (modelField_ && modelField_->text() != modelName()) modelField_->setText(modelName());
        if (extraEditor_ && extraEditor_->toPlainText() != extraJSON()) extraEditor_->setPlainText(extraJSON());
        updateExtraStatus();
        setCheck(ConnectionCheck::idle());
    } else {
        return;
    }
    setRows(switchesSection_, switchRows());
    syncFeatures();
}

void AIAssistantView::rebuildProviderSection() {
    setRows(providerSection_, providerRows());
    updateStatus();
}

void AIAssistantView::updateStatus() {
    const bool keySaved = hasSavedKey();
    if (keyField_)
        keyField_->setPlaceholderText(keySaved ? QStringLiteral("已保存，输入新的可替换") : QStringLiteral("粘贴 API Key"));

    const auto show = [this](bool spinning, const QString& symbol, ThemeLabel::Color symbolColor,
                             const QString& content, ThemeLabel::Color color) {
        statusSpinner_->setVisible(spinning);
        statusIcon_->setVisible(!symbol.isEmpty());
        if (!symbol.isEmpty()) {
            statusIcon_->setSymbol(symbol);
            statusIcon_->setColor(symbolColor);
        }
        statusText_->setVisible(!content.isEmpty());
        statusText_->setText(content);
        statusText_->setColor(color);
        statusText_->setToolTip(QString());
    };

    if (providerID() != openAIID) {
        if (!availability_)
            show(true, {}, nullptr, {}, &Theme::text);
        else if (availability_->isAvailable())
            show(false, QStringLiteral("checkmark.circle.fill"), &Theme::success, QStringLiteral("可用"), &Theme::text);
        else
            show(false, QStringLiteral("exclamationmark.triangle"), &Theme::warning, text(availability_->reason()),
                 &Theme::text);
        return;
    }

    const QString status = connectionStatusText(check_, keySaved);
    switch (check_.kind) {
    case ConnectionCheck::Kind::idle:
        show(false, {}, nullptr, status, &Theme::secondaryText);
        break;
    case ConnectionCheck::Kind::running:
        show(true, {}, nullptr, status, &Theme::secondaryText);
        break;
    case ConnectionCheck::Kind::passed:
        // The model's name is cut in the middle, so that the time stays in sight.
        show(false, QStringLiteral("checkmark.circle.fill"), &Theme::success,
             statusText_->fontMetrics().elidedText(status, Qt::ElideMiddle, failedTextWidth), &Theme::text);
        // The reply is the service's text: shown as typed, never as markup.
        statusText_->setToolTip(
            QStringLiteral("<p>") +
            (QStringLiteral("模型回复：") + isolatedForeignText(text(check_.verification.reply))).toHtmlEscaped() +
            QStringLiteral("</p>"));
        break;
    case ConnectionCheck::Kind::failed:
        show(false, QStringLiteral("exclamationmark.triangle.fill"), &Theme::warning,
             atMostTwoLines(status, statusText_->font(), failedTextWidth), &Theme::text);
        break;
    }
    if (verifyButton_) verifyButton_->setEnabled(check_.kind != ConnectionCheck::Kind::running && keySaved);
}

void AIAssistantView::updateExtraStatus() {
    if (!extraStatus_) return;
    const auto status = extraJSONStatus(extraJSON());
    extraStatus_->setVisible(status.has_value());
    if (!status) return;
    extraStatusIcon_->setSymbol(status->valid ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("exclamationmark.triangle.fill"));
    extraStatusIcon_->setColor(status->valid ? &Theme::success : &Theme::warning);
    extraStatusText_->setText(status->text);
}

void AIAssistantView::loadAvailability() {
    const int generation = ++availabilityGeneration_;
    const auto current = provider(providerID(), baseURL(), modelName(), extraJSON(), cancellation_);
    auto* watcher = new QFutureWatcher<AIAvailability>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A load for an earlier provider is dropped.
        if (generation != availabilityGeneration_) return;
        availability_ = watcher->result();
        updateStatus();
        // Of the switch rows only the on-device model's warning follows the availability.
        if (warnsOnDevice(TOVIFeatures::load(model_.paths())) != warnsOnDevice_) setRows(switchesSection_, switchRows());
        updateAssistant();
        updateExtraction();
        // Laid out and marked for painting now rather than on later turns of
        // the event loop: the window may have asked to be painted already, and
        // would be painted once more for what changed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    });
    watcher->setFuture(QtConcurrent::run([current] { return current->availability(); }));
}

QWidget* AIAssistantView::makeAssistantRow(const QString& key) {
    if (key == QLatin1String("request")) {
        requestEditor_ = growingEditor(QStringLiteral("例如：候选改成 7 个，开启 zh/z 模糊音"), 2, 4);
        requestEditor_->setObjectName(QStringLiteral("request"));
        requestEditor_->setAccessibleName(QStringLiteral("用一句话修改配置"));
        requestEditor_->setFont(Theme::font(TextStyle::body));
        connect(requestEditor_, &QPlainTextEdit::textChanged, this, &AIAssistantView::updateAssistant);
        return requestEditor_;
    }
    if (key == QLatin1String("button")) {
        proposeButton_ = waitingButton(new QPushButton(Symbols::icon(QStringLiteral("sparkles"), Theme::accentText(), 14),
                                                       QStringLiteral("生成修改")));
        proposeButton_->setObjectName(QStringLiteral("propose"));
        proposeButton_->setMinimumWidth(proposeButton_->sizeHint().width());
        proposeSpinner_ = new Spinner(12, proposeButton_);
        proposeSpinner_->hide();
        connect(proposeButton_, &QPushButton::clicked, this, &AIAssistantView::propose);
        auto* row = new QWidget;
        auto* layout = bareRow(row, 8);
        layout->addStretch();
        layout->addWidget(proposeButton_);
        return row;
    }
    // The rows of one result: its number follows the result's generation.
    const QString kind = key.section(u'#', 0, 0);
    const int index = key.section(u':', 1, 1).toInt();
    if (kind == QLatin1String("explanation")) {
        auto* explanation = new ClampedLabel(3, Theme::font(TextStyle::callout), &Theme::secondaryText);
        explanation->setObjectName(QStringLiteral("explanation"));
        explanation->setTextFormat(Qt::PlainText);
        const QString shown = explanationStart(result_->explanation);
        explanation->setText(shown);
        // As written: "<Tab>" is no tag, and the tooltip wraps.
        explanation->setToolTip(Qt::convertFromPlainText(shown));
        return explanation;
    }
    if (kind == QLatin1String("nothing")) {
        auto* nothing = plainLabel(QStringLiteral("模型没有提出修改"), TextStyle::callout, &Theme::secondaryText);
        nothing->setObjectName(QStringLiteral("noChanges"));
        return nothing;
    }
    if (kind == QLatin1String("proposalsLeftOut"))
        return leftOutLine(result_->proposals.size() - maxListRows);
    if (kind == QLatin1String("rejectedLeftOut"))
        return leftOutLine(result_->rejected.size() - maxListRows);
    if (kind == QLatin1String("proposal")) {
        const ConfigAssistant::Proposal& proposal = result_->proposals[index];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("proposal"));
        auto* layout = bareRow(row, 8);
        layout->addWidget(plainLabel(text(proposal.setting.title), TextStyle::body, &Theme::text));
        layout->addStretch();
        const auto current = proposal.current ? proposal.current->stringValue() : std::nullopt;
        ThemeLabel* old = plainLabel(current ? text(*current) : QStringLiteral("—"), TextStyle::body, &Theme::secondaryText);
        QFont struck = old->font();
        struck.setStrikeOut(true);
        old->setFont(struck);
        old->setObjectName(QStringLiteral("current"));
        layout->addWidget(old, 0, Qt::AlignVCenter);
        layout->addWidget(new SymbolLabel(QStringLiteral("arrow.right"), &tertiaryText, 10), 0, Qt::AlignVCenter);
        ThemeLabel* proposed = plainLabel(text(proposal.proposed.stringValue().value_or("")), TextStyle::body, &Theme::text);
        proposed->setFont(Theme::font(TextStyle::body, QFont::Medium));
        proposed->setObjectName(QStringLiteral("proposed"));
        layout->addWidget(proposed, 0, Qt::AlignVCenter);
        return row;
    }
    if (kind == QLatin1String("rejected")) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("rejected"));
        auto* layout = bareRow(row, 6);
        layout->addWidget(new SymbolLabel(QStringLiteral("xmark.circle"), &Theme::warning, 12), 0, Qt::AlignTop);
        layout->addWidget(plainLabel(text(result_->rejected[index]), TextStyle::caption, &Theme::warning, true), 1);
        return row;
    }
    auto* row = new QWidget;
    auto* layout = bareRow(row, 8);
    layout->addStretch();
    auto* discard = new QPushButton(QStringLiteral("放弃"));
    discard->setObjectName(QStringLiteral("discard"));
    connect(discard, &QPushButton::clicked, this, &AIAssistantView::discardProposals);
    auto* apply = new ProminentButton(QStringLiteral("应用 %1 项修改").arg(result_->proposals.size()));
    apply->setObjectName(QStringLiteral("apply"));
    connect(apply, &QPushButton::clicked, this, &AIAssistantView::applyProposals);
    layout->addWidget(discard);
    layout->addWidget(apply);
    return row;
}

void AIAssistantView::updateAssistant() {
    QStringList keys{QStringLiteral("request"), QStringLiteral("button")};
    if (result_) {
        const QString generation = QString::number(resultGeneration_);
        if (!result_->explanation.empty()) keys << QStringLiteral("explanation#%1").arg(generation);
        if (result_->proposals.empty() && result_->rejected.empty()) keys << QStringLiteral("nothing#%1").arg(generation);
        for (size_t i = 0; i < std::min(result_->proposals.size(), maxListRows); ++i)
            keys << QStringLiteral("proposal#%1:%2").arg(generation).arg(i);
        if (result_->proposals.size() > maxListRows) keys << QStringLiteral("proposalsLeftOut#%1").arg(generation);
        for (size_t i = 0; i < std::min(result_->rejected.size(), maxListRows); ++i)
            keys << QStringLiteral("rejected#%1:%2").arg(generation).arg(i);
        if (result_->rejected.size() > maxListRows) keys << QStringLiteral("rejectedLeftOut#%1").arg(generation);
        if (!result_->proposals.empty()) keys << QStringLiteral("actions#%1").arg(generation);
    }
    assistantRows_->update(keys, [this](const QString& key) { return makeAssistantRow(key); });

    const bool ready = !working_ && availability_ && availability_->isAvailable();
    proposeButton_->setEnabled(ready && !requestEditor_->toPlainText().isEmpty());
    proposeSpinner_->setVisible(working_);
    proposeButton_->setText(working_ ? QString() : QStringLiteral("生成修改"));
    proposeButton_->setIcon(working_ ? QIcon() : Symbols::icon(QStringLiteral("sparkles"), Theme::accentText(), 14));
    proposeSpinner_->move((proposeButton_->width() - proposeSpinner_->width()) / 2,
                          (proposeButton_->height() - proposeSpinner_->height()) / 2);
}

void AIAssistantView::propose() {
    if (working_) return;
    // What was refused belonged to the previous request; without proposals nothing of it is left.
    if (result_ && !result_->rejected.empty()) {
        result_->rejected.clear();
        if (result_->proposals.empty()) result_.reset();
        ++resultGeneration_;
    }
    setWorking(true);
    const SettingsStore store = model_.store();
    const auto current = provider(providerID(), baseURL(), modelName(), extraJSON(), cancellation_);
    const std::string request = requestEditor_->toPlainText().toStdString();
    auto* watcher = new QFutureWatcher<Outcome<ConfigAssistant::Result>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const auto outcome = watcher->result();
        if (const auto* answer = std::get_if<ConfigAssistant::Result>(&outcome)) {
            result_ = *answer;
            ++resultGeneration_;
        } else if (std::holds_alternative<std::string>(outcome)) {
            model_.setLastError(std::get<std::string>(outcome));
            model_.setRevision(model_.revision() + 1);
        }
        setWorking(false);
    });
    watcher->setFuture(QtConcurrent::run([current, catalog = model_.catalog(), store, request] {
        return attempt<ConfigAssistant::Result>([&] {
            auto result = ConfigAssistant(current, catalog).propose(request, [&](const SettingCatalog::Setting& setting) {
                return store.value(setting);
            });
            return offeringOnlyWhatCanBeWritten(std::move(result), store);
        });
    }));
}

void AIAssistantView::applyProposals() {
    if (!result_) return;
    // Every proposal is written, also after a failed one, whose error stays on
    // screen; the automatic deploy takes them all at once.
    std::vector<std::pair<ConfigValue, SettingCatalog::Setting>> changes;
    for (const auto& proposal : result_->proposals) changes.emplace_back(proposal.proposed, proposal.setting);
    model_.setAll(changes);
    result_.reset();
    requestEditor_->clear();
    updateAssistant();
}

void AIAssistantView::discardProposals() {
    result_.reset();
    updateAssistant();
}

QWidget* AIAssistantView::makeExtractionRow(const QString& key) {
    if (key == QLatin1String("source")) {
        sourceEditor_ = growingEditor(QStringLiteral("粘贴一段文章、会议纪要或聊天记录…"), 4, 8, 90);
        sourceEditor_->setObjectName(QStringLiteral("sourceText"));
        sourceEditor_->setAccessibleName(QStringLiteral("从文本中发现新词"));
        sourceEditor_->setFont(Theme::font(TextStyle::body));
        connect(sourceEditor_, &QPlainTextEdit::textChanged, this, &AIAssistantView::updateExtraction);
        return sourceEditor_;
    }
    if (key == QLatin1String("button")) {
        auto* row = new QWidget;
        auto* layout = bareRow(row, 8);
        extractionMessage_ = plainLabel(QString(), TextStyle::caption, &Theme::secondaryText);
        extractionMessage_->setObjectName(QStringLiteral("extractionMessage"));
        extractButton_ = waitingButton(new QPushButton(
            Symbols::icon(QStringLiteral("text.magnifyingglass"), Theme::accentText(), 14), QStringLiteral("找出新词")));
        extractButton_->setObjectName(QStringLiteral("extract"));
        connect(extractButton_, &QPushButton::clicked, this, &AIAssistantView::extract);
        layout->addWidget(extractionMessage_, 0, Qt::AlignVCenter);
        layout->addStretch();
        layout->addWidget(extractButton_);
        return row;
    }
    if (key.startsWith(QLatin1String("termsLeftOut#"))) return leftOutLine(terms_.size() - maxListRows);
    if (key.startsWith(QLatin1String("refusedLeftOut#"))) return leftOutLine(refusedTerms_.size() - maxListRows);
    if (key.startsWith(QLatin1String("refused#"))) {
        const std::string& refused = refusedTerms_[key.section(u':', 1, 1).toInt()];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("refusedTerm"));
        auto* layout = bareRow(row, 6);
        layout->addWidget(new SymbolLabel(QStringLiteral("xmark.circle"), &Theme::warning, 12), 0, Qt::AlignTop);
        // Its control characters are shown as codes, never obeyed.
        layout->addWidget(plainLabel(QStringLiteral("「") + isolatedForeignText(text(escapingControlCharacters(refused))) +
                                         QStringLiteral("」含有控制字符，不能加入"),
                                     TextStyle::caption, &Theme::warning, true),
                          1);
        return row;
    }
    if (key.startsWith(QLatin1String("add#"))) {
        auto* row = new QWidget;
        auto* layout = bareRow(row, 8);
        layout->addStretch();
        auto* add = new ProminentButton(QString());
        add->setObjectName(QStringLiteral("addTerms"));
        connect(add, &QPushButton::clicked, this, &AIAssistantView::addChosenTerms);
        layout->addWidget(add);
        return row;
    }
    const VocabularyExtractor::Term& term = terms_[key.section(u':', 1, 1).toInt()];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("term"));
    auto* layout = bareRow(row, 8);
    auto* box = new QCheckBox(text(term.text));
    box->setObjectName(QStringLiteral("termCheck"));
    connect(box, &QCheckBox::toggled, this, [this, id = term.id()](bool on) {
        if (on) chosen_.insert(id);
        else chosen_.erase(id);
        updateExtraction();
    });
    auto* code = new ThemeLabel(termCode(term), monospacedCaption(), &Theme::secondaryText);
    code->setTextFormat(Qt::PlainText);
    code->setObjectName(QStringLiteral("termCode"));
    layout->addWidget(box, 0, Qt::AlignVCenter);
    layout->addWidget(code, 0, Qt::AlignVCenter);
    if (!term.note.empty()) {
        auto* note = plainLabel(text(term.note), TextStyle::caption2, &tertiaryText);
        note->setObjectName(QStringLiteral("termNote"));
        layout->addWidget(note, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
    return row;
}

void AIAssistantView::updateExtraction() {
    QStringList keys{QStringLiteral("source"), QStringLiteral("button")};
    const QString generation = QString::number(termsGeneration_);
    const size_t shownTerms = std::min(terms_.size(), maxListRows);
    for (size_t i = 0; i < shownTerms; ++i) keys << QStringLiteral("term#%1:%2").arg(generation).arg(i);
    if (terms_.size() > shownTerms) keys << QStringLiteral("termsLeftOut#%1").arg(generation);
    for (size_t i = 0; i < std::min(refusedTerms_.size(), maxListRows); ++i)
        keys << QStringLiteral("refused#%1:%2").arg(generation).arg(i);
    if (refusedTerms_.size() > maxListRows) keys << QStringLiteral("refusedLeftOut#%1").arg(generation);
    if (!terms_.empty()) keys << QStringLiteral("add#%1").arg(generation);
    extractionRows_->update(keys, [this](const QString& key) { return makeExtractionRow(key); });

    const bool ready = !working_ && availability_ && availability_->isAvailable();
    extractButton_->setEnabled(ready && !sourceEditor_->toPlainText().isEmpty());
    extractionMessage_->setVisible(message_.has_value());
    extractionMessage_->setText(message_.value_or(QString()));
    for (size_t i = 0; i < shownTerms; ++i) {
        QWidget* row = extractionRows_->row(QStringLiteral("term#%1:%2").arg(generation).arg(i));
        auto* box = row->findChild<QCheckBox*>(QStringLiteral("termCheck"));
        const QSignalBlocker blocker(box);
        box->setChecked(chosen_.contains(terms_[i].id()));
    }
    if (!terms_.empty()) {
        auto* add = extractionRows_->row(QStringLiteral("add#%1").arg(generation))->findChild<QPushButton*>();
        // What would be written: a chosen term the table has meanwhile gained is not counted.
        const int toWrite = withChosenTerms().second;
        add->setText(QStringLiteral("加入自定义短语（%1）").arg(toWrite));
        add->setEnabled(toWrite > 0);
        add->updateGeometry();
    }
}

void AIAssistantView::extract() {
    if (working_) return;
    setWorking(true);
    std::unordered_set<std::string> excluding;
    for (const auto& phrase : model_.phrases().phrases) excluding.insert(phrase.text);
    const auto current = provider(providerID(), baseURL(), modelName(), extraJSON(), cancellation_);
    const std::string source = sourceEditor_->toPlainText().toStdString();
    using Extraction = VocabularyExtractor::Extraction;
    auto* watcher = new QFutureWatcher<Outcome<Extraction>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const auto outcome = watcher->result();
        if (const auto* found = std::get_if<Extraction>(&outcome)) {
            terms_ = found->terms;
            refusedTerms_ = found->refused;
            ++termsGeneration_;
            chosen_.clear();
            for (const auto& term : terms_) chosen_.insert(term.id());
            message_ = terms_.empty() && refusedTerms_.empty() ? std::optional<QString>(QStringLiteral("没有找到新词"))
                                                               : std::nullopt;
        } else if (std::holds_alternative<std::string>(outcome)) {
            model_.setLastError(std::get<std::string>(outcome));
            model_.setRevision(model_.revision() + 1);
        }
        setWorking(false);
    });
    watcher->setFuture(QtConcurrent::run([current, source, excluding] {
        return attempt<Extraction>([&] { return VocabularyExtractor(current).extract(source, excluding); });
    }));
}

QString AIAssistantView::termCode(const VocabularyExtractor::Term& term) const {
    return text(phraseCode(term.text, model_.phraseTable().schemas).value_or(term.code));
}

std::pair<CustomPhrases, int> AIAssistantView::withChosenTerms() const {
    CustomPhrases phrases = model_.phrases();
    int added = 0;
    for (const auto& term : terms_)
        if (chosen_.contains(term.id())) added += phrases.add(CustomPhrases::Phrase(term.text, termCode(term).toStdString()));
    return {std::move(phrases), added};
}

void AIAssistantView::addChosenTerms() {
    auto [phrases, added] = withChosenTerms();
    model_.setPhrases(std::move(phrases));
    model_.setPhrasesDirty(true);
    model_.savePhrases();
    // Only a saved table is being applied; a failed save shows in the banner.
    if (!model_.phrasesDirty()) message_ = QStringLiteral("已加入 %1 个词，正在自动应用").arg(added);
    terms_.clear();
    refusedTerms_.clear();
    chosen_.clear();
    updateExtraction();
}

void AIAssistantView::setWorking(bool working) {
    working_ = working;
    updateAssistant();
    updateExtraction();
}

void AIAssistantView::setCheck(ConnectionCheck check) {
    check_ = std::move(check);
    updateStatus();
}

void AIAssistantView::syncFeatures() {
    const std::string provider = providerID().toStdString();
    const std::string base = baseURL().toStdString();
    const std::string model = modelName().toStdString();
    const std::string extra = extraJSON().toStdString();
    model_.updateFeatures([&](TOVIFeatures& features) {
        features.aiProvider = provider;
        features.aiBaseURL = base;
        features.aiModel = model;
        features.aiExtraJSON = extra;
    });
}

} // namespace tovi
