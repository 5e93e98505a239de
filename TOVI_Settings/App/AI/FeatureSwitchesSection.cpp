/*
 * Shows the switch of the AI actions and, while it is on, one further row that depends on the
 * provider: the permission to send text to a remote interface, or a warning that the on-device
 * model can't be used. rows() builds all of it from the stored flags and the pane's state and
 * remembers in warnsOnDevice_ whether the warning applied. followAvailability() compares that with
 * the present state and rebuilds the rows just when it differs, while refresh() rebuilds them in
 * any case.
 */
#include "TOVI_Settings/App/AI/FeatureSwitchesSection.h"

#include "TOVI_Settings/App/AI/AIAssistantView.h"
#include "TOVI_Settings/App/AI/AIPaneParts.h"
#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/Kit/PlateLabel.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/SwitchRow.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Features/TOVIFeatures.h"

#include <QHBoxLayout>
#include <QUrl>

namespace tovi {

using namespace AIPaneParts;

namespace {

// The shortcut as a key cap: monospaced caption text on a faint rounded plate.
PlateLabel* keyCap(const QString& keys) {
    auto* cap = new PlateLabel(keys, monospacedCaption(), &Theme::secondaryText, &Theme::text, 0.08, 4);
    cap->setContentsMargins(5, 1, 5, 1);
    // Holds the plate to the size of its text; the stretch after it in the title line takes the
    // remaining width.
    cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return cap;
}

// The host the permission caption names: the host of the base URL, else the whole text.
QString remoteHost(const QString& baseURL) {
    const QUrl url(baseURL);
    // A text such as "myhost/v1" is a valid relative URL with no host and is therefore shown
    // whole. FullyEncoded gives an international host name in its ASCII form.
    const QString host = url.isValid() ? url.host(QUrl::FullyEncoded) : QString();
    return host.isEmpty() ? baseURL : host;
}

} // namespace

FeatureSwitchesSection::FeatureSwitchesSection(SettingsModel& model, const AIAssistantView& pane, QWidget* parent)
    : QWidget(parent), model_(model), pane_(pane) {
    setObjectName(QStringLiteral("aiActions"));
    // rows() already asks the pane for its availability here, so the pane must have that member
    // ready before it creates this section.
    CardForm::makeSection(this, QStringLiteral("AI 动作"), rows());
}

void FeatureSwitchesSection::refresh() { CardForm::setRows(this, rows()); }

void FeatureSwitchesSection::followAvailability() {
    // Rebuilding replaces the switches, so it is avoided while the warning would stay as it is.
    if (warnsOnDevice(TOVIFeatures::load(model_.paths())) != warnsOnDevice_) refresh();
}

QList<QWidget*> FeatureSwitchesSection::rows() {
    const TOVIFeatures features = TOVIFeatures::load(model_.paths());
    const QString provider = AIAssistantView::providerID();

    // The title is a widget of its own because the key cap stands beside the text; the other
    // titles here are plain strings.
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
        // Changes this flag alone in the stored record, so other flags changed since these rows
        // were made are kept.
        model_.updateFeatures([on](TOVIFeatures& stored) { stored.aiPolish = on; });
    });
    QList<QWidget*> rows{polish};
    if (Notice* notice = FrontendNotice::make(model_)) rows.prepend(notice);
    // Noted before the early return, so that the value also matches what is shown while the
    // actions are off; it is false then.
    warnsOnDevice_ = warnsOnDevice(features);
    if (!features.aiPolish) return rows;

    // The two extra rows exclude each other, since the warning requires the on-device provider.
    // Any other provider gets neither.
    if (provider == AIAssistantView::openAIID) {
        const QString title = QStringLiteral("允许把要处理的文字发送到自备接口");
        // Host and model name are put into the caption as they are now, so a change to either
        // needs a refresh() to be seen. The last sentence depends on whether an on-device model
        // exists to fall back on.
        auto* remote = new SwitchRow(titledBlock(
            title, QStringLiteral("执行动作时会把那段文字发送到 ") + remoteHost(AIAssistantView::baseURL()) +
                       QStringLiteral("（模型 ") + AIAssistantView::modelName() +
                       (AIAssistantView::onDeviceModelExists() ? QStringLiteral("）。关闭后只能使用本机端侧模型。")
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

// An availability that hasn't been determined yet gives no warning. Once it arrives as
// unavailable, this turns from false to true and followAvailability() adds the row.
bool FeatureSwitchesSection::warnsOnDevice(const TOVIFeatures& features) const {
    const auto& availability = pane_.availability();
    return features.aiPolish && AIAssistantView::providerID() == AIAssistantView::appleID && availability &&
           !availability->isAvailable();
}

} // namespace tovi
