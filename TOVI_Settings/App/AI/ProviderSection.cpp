/*
 * Shows the choice of model provider with its connection values and tests the connection. Edits go
 * straight to UserDefaults, and followStoredValues() brings values changed elsewhere back into the
 * fields; the API key alone takes another way, through CredentialStore. rows() builds the widgets
 * for the stored provider, so a change of provider needs rebuild(). The outcome of a test is held
 * in check_, which setCheck() replaces and updateStatus() turns into the status row; the test
 * itself runs on a worker thread and reports back through a watcher.
 */
#include "TOVI_Settings/App/AI/ProviderSection.h"

#include "TOVI_Settings/App/AI/AIPaneParts.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/ForeignText.h"
#include "TOVI_Settings/Kit/LabeledRow.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/UserDefaults.h"

#include "TOVIAI/CredentialStore.h"

#include "TOVICore/Features/TOVIFeatures.h"
#include "TOVICore/Support/Url.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace tovi {

using namespace AIPaneParts;
using ConnectionCheck = AIAssistantView::ConnectionCheck;

namespace {

const QString invalidAddress = QStringLiteral("接口地址不是有效的网址");
// The width a failed test's text wraps at.
constexpr int failedTextWidth = 360;

CredentialStore credentials() { return CredentialStore(AIAssistantView::keyAccount, CredentialStore::defaultURL()); }

// A labelled row whose label is a plain text, as the form rows of the section.
LabeledRow* labeledRow(const QString& title, QWidget* content) {
    return new LabeledRow(plainLabel(title, TextStyle::body, &Theme::text), content);
}

// The text broken into at most two lines of `width`, the second elided when
// more is left; line breaks of the text count as spaces.
QString atMostTwoLines(const QString& content, const QFont& font, int width) {
    // Joins all whitespace runs into single spaces first, so a break inside the text can't use up
    // one of the two lines.
    const QString text = content.simplified();
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
        // The width must be set before the line is asked for its start and length, as it decides
        // how much text the line takes.
        line.setLineWidth(width);
        // When the second line doesn't reach the end, everything from its start onwards is handed
        // to elidedText(), which fills the width and ends in the ellipsis. A text of four lines
        // thus gives its first line and a shortened rest; one of exactly two lines stays whole.
        if (lines.size() == 1 && line.textStart() + line.textLength() < text.size()) {
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines.isEmpty() ? text : lines.join(u'\n');
}

} // namespace

ProviderSection::ProviderSection(AIAssistantView& pane, QWidget* parent) : QWidget(parent), pane_(pane) {
    setObjectName(QStringLiteral("model"));
    // rows() has to run before updateStatus(), which uses the status widgets without checking for
    // null.
    CardForm::makeSection(this, QStringLiteral("模型"), rows());
    updateStatus();
}

// Asks the store on each call and keeps no copy of the key, so the answer follows a key written a
// moment ago.
bool ProviderSection::hasSavedKey() { return credentials().read().has_value(); }

// Changes of the test's state go through here, so that check_ and the status row can't drift
// apart.
void ProviderSection::setCheck(ConnectionCheck check) {
    check_ = std::move(check);
    updateStatus();
}

void ProviderSection::saveKeyAndVerify() {
    // The field exists only while the provider with its own key is chosen.
    if (!keyField_) return;
    // Spaces or a line break caught when pasting would otherwise become part of the key. A field
    // with nothing else counts as empty, which also covers the return key, since that works while
    // the button is disabled.
    const QString key = keyField_->text().trimmed();
    if (key.isEmpty()) return;
    // A key that wasn't stored is not tested: the test would use an older key and report on that one.
    if (!credentials().write(key.toStdString())) {
        // Tells a key that can't be used at all from a store that couldn't be written. In both
        // cases the field keeps its text, so the user can correct it or try again.
        setCheck(ConnectionCheck::failed(CredentialStore::isUsableKey(key.toStdString())
                                             ? QStringLiteral("无法保存 API Key，未做测试")
                                             : text(std::string(CredentialStore::unusableKeyDescription))));
        return;
    }
    // Only after the key is stored is it removed from the field; clearing also disables the save
    // button through textChanged.
    keyField_->clear();
    // Reads the store again, so the placeholder now says that a key is saved even if verify()
    // stops at the address.
    updateStatus();
    pane_.loadAvailability();
    verify();
}

void ProviderSection::verify() {
    // The address is checked here before any request: one that can't be parsed and one that
    // endpointRefusal() turns down both end as a failed check with their reason, without starting
    // a task.
    auto url = Url::parse(AIAssistantView::baseURL().toStdString());
    const std::optional<std::string> refusal =
        url ? OpenAICompatibleProvider::endpointRefusal(*url) : std::optional<std::string>(invalidAddress.toStdString());
    if (refusal) {
        setCheck(ConnectionCheck::failed(text(*refusal)));
        return;
    }
    // Shows the spinner and disables the verify button until a result replaces this state.
    setCheck(ConnectionCheck::running());
    // Shared, because the task holds the provider by itself and may still be running when this
    // method has returned or the section is gone. The stored values are read now, so later typing
    // doesn't change a running test.
    auto service = std::make_shared<OpenAICompatibleProvider>(
        std::move(*url), AIAssistantView::modelName().toStdString(), AIAssistantView::keyAccount, std::nullopt,
        guardedData, AIAssistantView::extraJSON().toStdString());
    // Set before the task starts, so the worker finds the pane's cancellation from its first step.
    service->cancellation = pane_.cancellation();
    auto* watcher = new QFutureWatcher<ConnectionCheck>(this);
    // Connected before the future is set, so a quick result isn't missed. The handler runs in the
    // section's thread, where widgets may be changed; the worker only returns a value.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        setCheck(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([service] {
        // Exceptions become results inside the task. One that got out would be thrown again by
        // result() in the finished handler.
        try {
            return ConnectionCheck::passed(service->verify());
        } catch (const Cancelled&) {
            // A cancelled test is no failure of the connection, so the status goes back to
            // untested instead of showing a warning.
            return ConnectionCheck::idle();
        } catch (const std::exception& error) {
            return ConnectionCheck::failed(QString::fromUtf8(error.what()));
        }
    }));
}

void ProviderSection::rebuild() {
    // The new status widgets start without content, so the present state has to be shown again
    // afterwards.
    CardForm::setRows(this, rows());
    updateStatus();
}

// Writes a field only when its text differs from the stored value. Setting it after each keystroke
// would move the cursor to the end, or in the editor to the start. The fields are null while the
// on-device provider is shown.
void ProviderSection::followStoredValues() {
    // Typing already shows its own text.
    if (baseURLField_ && baseURLField_->text() != AIAssistantView::baseURL())
        baseURLField_->setText(AIAssistantView::baseURL());
    if (modelField_ && modelField_->text() != AIAssistantView::modelName())
        modelField_->setText(AIAssistantView::modelName());
    if (extraEditor_ && extraEditor_->toPlainText() != AIAssistantView::extraJSON())
        extraEditor_->setPlainText(AIAssistantView::extraJSON());
    updateExtraStatus();
    // A result belongs to the values it was tested with: after a change of address, "passed" would
    // speak for the old one.
    setCheck(ConnectionCheck::idle());
}

QList<QWidget*> ProviderSection::rows() {
    // The pointers to widgets that only one provider has are cleared first, because the old ones
    // may belong to rows being replaced. The other methods take null as "not shown", so a new
    // optional widget has to be cleared here too.
    baseURLField_ = modelField_ = keyField_ = nullptr;
    saveKeyButton_ = verifyButton_ = nullptr;
    extraEditor_ = nullptr;
    extraStatus_ = nullptr;

    providerPicker_ = new QComboBox;
    providerPicker_->setObjectName(QStringLiteral("provider"));
    // Offered where a model exists; elsewhere only to show a choice stored before.
    if (AIAssistantView::onDeviceModelExists())
        providerPicker_->addItem(QStringLiteral("本机端侧模型（推荐）"), AIAssistantView::appleID);
    else if (AIAssistantView::providerID() != AIAssistantView::openAIID)
        providerPicker_->addItem(QStringLiteral("本机端侧模型（这台电脑没有）"), AIAssistantView::appleID);
    providerPicker_->addItem(QStringLiteral("OpenAI 兼容接口（自备 Key）"), AIAssistantView::openAIID);
    // Setting the index from code doesn't emit activated, so building the rows writes nothing to
    // the store. If no entry has the stored id, findData() gives -1 and the picker shows no
    // choice.
    providerPicker_->setCurrentIndex(providerPicker_->findData(AIAssistantView::providerID()));
    activateOnListSelection(providerPicker_);
    // Only stores the choice; the rows stay as they are until rebuild() reads it.
    connect(providerPicker_, &QComboBox::activated, this, [picker = providerPicker_](int index) {
        UserDefaults::standard().setString(AIAssistantView::providerKey, picker->itemData(index).toString());
    });
    QList<QWidget*> rows{labeledRow(QStringLiteral("提供方"), providerPicker_)};

    if (AIAssistantView::providerID() == AIAssistantView::openAIID) {
        // Makes a field that stores each change under its key. The value is passed to the
        // constructor, before the connection exists, so showing it doesn't write it back. `key` is
        // captured by value because the handler outlives this call.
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
        // The prompt is the address of default-constructed features, so an empty field shows the
        // default rather than a stored value.
        baseURLField_ = field(QStringLiteral("baseURL"), baseURLTitle, AIAssistantView::baseURL(),
                              text(TOVIFeatures().aiBaseURL), AIAssistantView::baseURLKey);
        modelField_ = field(QStringLiteral("modelName"), modelTitle, AIAssistantView::modelName(),
                            QStringLiteral("gpt-5-mini"), AIAssistantView::modelKey);
        rows << labeledRow(baseURLTitle, baseURLField_) << labeledRow(modelTitle, modelField_)
             << keyRow() << extraFieldsRow() << presetsRow();
    }
    rows << statusRow();
    return rows;
}

// The saved key is never put into the field; only the placeholder, set by updateStatus(), tells
// that there is one.
QWidget* ProviderSection::keyRow() {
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
    // Set by hand because textChanged hasn't fired yet for the empty field.
    saveKeyButton_->setEnabled(false);
    connect(keyField_, &QLineEdit::textChanged, saveKeyButton_,
            [button = saveKeyButton_](const QString& typed) { button->setEnabled(!typed.trimmed().isEmpty()); });
    connect(keyField_, &QLineEdit::returnPressed, this, &ProviderSection::saveKeyAndVerify);
    connect(saveKeyButton_, &QPushButton::clicked, this, &ProviderSection::saveKeyAndVerify);
    layout->addWidget(keyField_, 0, Qt::AlignVCenter);
    layout->addWidget(saveKeyButton_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* ProviderSection::extraFieldsRow() {
    auto* row = new QWidget;
    auto* column = bareColumn(row, 6);
    column->addWidget(plainLabel(QStringLiteral("自定义请求体"), TextStyle::body, &Theme::text));
    column->addWidget(plainLabel(QStringLiteral("顶层字段合并进每次请求的 body，可覆盖 temperature、max_tokens 等；model、messages、stream 由程序控制。"),
                                 TextStyle::caption, &Theme::secondaryText, true));

    extraEditor_ = new QPlainTextEdit(AIAssistantView::extraJSON());
    extraEditor_->setObjectName(QStringLiteral("extraJSON"));
    extraEditor_->setAccessibleName(QStringLiteral("自定义请求体"));
    extraEditor_->setFont(monospacedCaption());
    extraEditor_->setPlaceholderText(QStringLiteral(R"({"thinking": {"type": "disabled"}})"));
    extraEditor_->setTabChangesFocus(true);
    // As tall as its text, from 60 to 140.
    const auto fit = [editor = extraEditor_] {
        // Counts paragraphs, not wrapped lines. With a line spacing of 15, two paragraphs want 46
        // and get 60, six get 106, and nine want 151 and get 140, beyond which the editor scrolls.
        const int lines = std::max(1, editor->document()->blockCount());
        const int wanted = lines * editor->fontMetrics().lineSpacing() + 16;
        editor->setFixedHeight(std::clamp(wanted, 60, 140));
    };
    // Needed once for the initial text, since blockCountChanged reports only later changes.
    fit();
    connect(extraEditor_, &QPlainTextEdit::blockCountChanged, extraEditor_, fit);
    // Stores the text even while it is not valid JSON, so half-typed input is kept; the status
    // line below tells which it is.
    connect(extraEditor_, &QPlainTextEdit::textChanged, extraEditor_, [editor = extraEditor_] {
        UserDefaults::standard().setString(AIAssistantView::extraJSONKey, editor->toPlainText());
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
    // Has to follow the creation of the icon and the label, as updateExtraStatus() checks only the
    // row itself for null.
    updateExtraStatus();
    return row;
}

QWidget* ProviderSection::presetsRow() {
    auto* row = new QWidget;
    auto* column = bareColumn(row, 4);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(plainLabel(QStringLiteral("关闭思考"), TextStyle::caption, &Theme::secondaryText));
    for (const AIAssistantView::ThinkingPreset& preset : AIAssistantView::thinkingPresets()) {
        auto* button = new QPushButton(preset.title);
        button->setFont(Theme::font(TextStyle::caption));
        button->setToolTip(preset.hint);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Merges into the text stored at the time of the click, so fields added since the rows
        // were made are kept. The result goes to the store alone; the editor takes it over in
        // followStoredValues().
        connect(button, &QPushButton::clicked, this, [fields = preset.fields] {
            UserDefaults::standard().setString(AIAssistantView::extraJSONKey,
                                               AIAssistantView::mergeFields(AIAssistantView::extraJSON(), fields));
        });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    column->addWidget(plainLabel(QStringLiteral("点按钮把该厂商官方文档里的关闭思考参数合并进上方 JSON；OpenAI 仅推理模型适用。"),
                                 TextStyle::caption, &Theme::secondaryText, true));
    return row;
}

// Makes spinner, icon and text together, and updateStatus() shows those that fit the state. The
// verify button is left out for the on-device model, whose status comes from the pane's
// availability and not from a test.
QWidget* ProviderSection::statusRow() {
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
    if (AIAssistantView::providerID() == AIAssistantView::openAIID) {
        verifyButton_ = waitingButton(new QPushButton(QStringLiteral("验证")));
        verifyButton_->setObjectName(QStringLiteral("verify"));
        connect(verifyButton_, &QPushButton::clicked, this, &ProviderSection::verify);
        row->addWidget(verifyButton_, 0, Qt::AlignVCenter);
    }
    return labeledRow(QStringLiteral("状态"), content);
}

void ProviderSection::updateStatus() {
    const bool keySaved = hasSavedKey();
    if (keyField_)
        keyField_->setPlaceholderText(keySaved ? QStringLiteral("已保存，输入新的可替换") : QStringLiteral("粘贴 API Key"));

    // Puts every part of the row into a known state, including tooltip and accessible texts, so
    // nothing of the former state remains. A case that sets its own tooltip or accessible text
    // must therefore do so after this call. An empty symbol hides the icon, and its colour is then
    // not used, which is why null may be passed.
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
        // A screen reader hears the shown text unless a case says more, never markup.
        statusText_->setAccessibleName(QString());
        statusText_->setAccessibleDescription(QString());
    };

    // The on-device model has three states: a spinner while the availability is not yet known,
    // then available, or a warning with the reason. check_ plays no part here.
    if (AIAssistantView::providerID() != AIAssistantView::openAIID) {
        const auto& availability = pane_.availability();
        if (!availability)
            show(true, {}, nullptr, {}, &Theme::text);
        else if (availability->isAvailable())
            show(false, QStringLiteral("checkmark.circle.fill"), &Theme::success, QStringLiteral("可用"), &Theme::text);
        else
            show(false, QStringLiteral("exclamationmark.triangle"), &Theme::warning, text(availability->reason()),
                 &Theme::text);
        return;
    }

    const QString status = AIAssistantView::connectionStatusText(check_, keySaved);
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
        // The visible text may be shortened, so a screen reader is given the whole status.
        statusText_->setAccessibleName(status);
        statusText_->setAccessibleDescription(QStringLiteral("模型回复：") +
                                              isolatedForeignText(text(check_.verification.reply)));
        break;
    case ConnectionCheck::Kind::failed:
        // A failure can carry a long message, so it is wrapped to two lines at most; the
        // accessible name below keeps all of it.
        show(false, QStringLiteral("exclamationmark.triangle.fill"), &Theme::warning,
             atMostTwoLines(status, statusText_->font(), failedTextWidth), &Theme::text);
        statusText_->setAccessibleName(status);
        break;
    }
    // A test needs a saved key, and a second one can't be started from the button while the first
    // is running.
    if (verifyButton_) verifyButton_->setEnabled(check_.kind != ConnectionCheck::Kind::running && keySaved);
}

void ProviderSection::updateExtraStatus() {
    if (!extraStatus_) return;
    // Judges the stored text, not the editor's, so it is right only once an edit has been stored.
    // Without a status the whole line is hidden and the icon and label keep their old content
    // unseen.
    const auto status = AIAssistantView::extraJSONStatus(AIAssistantView::extraJSON());
    extraStatus_->setVisible(status.has_value());
    if (!status) return;
    extraStatusIcon_->setSymbol(status->valid ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("exclamationmark.triangle.fill"));
    extraStatusIcon_->setColor(status->valid ? &Theme::success : &Theme::warning);
    extraStatusText_->setText(status->text);
}

} // namespace tovi
