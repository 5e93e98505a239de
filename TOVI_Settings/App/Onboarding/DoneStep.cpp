/*
 * Turns the input method in use and its deployed keys into a column of shortcut cards. Each
 * revision of the model leads to refresh, which works out the rows wanted, compares them with
 * those last shown and rebuilds the cards only on a difference. The subtitle is computed apart
 * from the cards, from the model's deploy state and pending changes, each time it is asked for.
 */
#include "TOVI_Settings/App/Onboarding/DoneStep.h"

#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/App/Shared/FrontendTexts.h"
#include "TOVI_Settings/App/Shared/SwitchKeys.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Kit/PlainCard.h"
#include "TOVI_Settings/Kit/PlateLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovi {

namespace {

// The keys on a faint rounded badge.
PlateLabel* keysBadge(const QString& keys) {
    auto* badge = new PlateLabel(keys, Theme::font(TextStyle::headline, QFont::DemiBold), &Theme::text, &Theme::text,
                                 0.07, 7);
    badge->setObjectName(QStringLiteral("keys"));
    badge->setAlignment(Qt::AlignCenter);
    // Short keys such as Alt get the same minimum width, so the texts beside them line up; longer
    // combinations widen their badge.
    badge->setMinimumWidth(DoneStep::minimumBadgeWidth);
    badge->setContentsMargins(10, 5, 10, 5);
    badge->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return badge;
}

// One shortcut on a card.
class ShortcutCard : public PlainCard {
public:
    explicit ShortcutCard(const DoneStep::Row& row) : PlainCard(Border::none) {
        // The card is named after its keys, so it can be found by them.
        setObjectName(row.keys);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(14);
        layout->addWidget(keysBadge(row.keys), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ThemeLabel(row.title, Theme::font(TextStyle::body, QFont::Medium), &Theme::text));
        texts->addWidget(new ThemeLabel(row.detail, Theme::font(TextStyle::callout), &Theme::secondaryText));
        // The texts take all the width the badge leaves.
        layout->addLayout(texts, 1);
    }
};

} // namespace

// The first refresh fills the page, as the signal reports only later changes.
DoneStep::DoneStep(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model), cards_(new QVBoxLayout(this)) {
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(10);
    connect(&model_, &SettingsModel::revisionChanged, this, &DoneStep::refresh);
    refresh();
}

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const std::vector<DoneStep::Row>& DoneStep::rows() {
    static const std::vector<Row> table{
        {QStringLiteral("Shift"), QStringLiteral("切换中英文"), QStringLiteral("单按 Shift；每个应用会记住自己的状态")},
        {QStringLiteral("Alt"), QStringLiteral("快捷菜单"), QStringLiteral("打字时长按：常用语、符号、高频词，空格进入 AI")},
        {QStringLiteral("Ctrl+Alt+P"), QStringLiteral("AI 处理"), QStringLiteral("对选中或刚打的文字翻译、润色、简繁转换")},
        {QStringLiteral("Ctrl+Shift+4"), QStringLiteral("简繁切换"), QStringLiteral("临时切换输出简体或繁体")},
    };
    return table;
}

// With no frontend this copies the fixed table. With one, it gives two rows, or three when the
// keys include one for the script.
std::vector<DoneStep::Row> DoneStep::rows(const std::optional<RimeFrontend>& frontend, const SwitchKeys& keys) {
    if (!frontend) return rows();
    // A frontend's RIME has no quick menu and no AI actions.
    std::vector<Row> shown{
        {FrontendTexts::switchKey(frontend->kind), QStringLiteral("切换输入法"),
         QStringLiteral("在 %1 的输入法之间切换，切到 RIME 即可打中文").arg(FrontendTexts::frameworkName(*frontend))},
        {QStringLiteral("Shift"), QStringLiteral("切换中英文"), QStringLiteral("单按 Shift")},
    };
    if (keys.script) shown.push_back({*keys.script, QStringLiteral("简繁切换"), QStringLiteral("临时切换输出简体或繁体")});
    return shown;
}

// The order of the tests matters: changes still pending win over an earlier failure or success, so
// a failed deploy followed by a new edit reads as being applied. A success is split by whether
// something loads only at the next start. States that match no test count as in effect.
QString DoneStep::subtitle(const SettingsModel& model) {
    using Kind = SettingsModel::DeployState::Kind;
    const SettingsModel::DeployState& state = model.deployState();
    QString outcome;
    if (state.kind == Kind::deploying || model.hasPendingChanges())
        outcome = QStringLiteral("设置正在应用。");
    else if (state.kind == Kind::failed)
        outcome = QStringLiteral("设置没能应用，可点窗口工具栏的「重试」。");
    else if (state.kind == Kind::succeeded && !state.loadsAtNextStart.empty())
        outcome = QStringLiteral("设置已部署，") + FrontendTexts::takesEffectAtNextStart(state.loadsAtNextStart) +
                  QStringLiteral("。");
    else
        outcome = QStringLiteral("设置都已生效。");
    return outcome + QStringLiteral("常用的操作记在这里。");
}

void DoneStep::refresh() {
    // Both the frontend and the keys are read afresh, since either may differ after a revision.
    const std::vector<Row> wanted = rows(FrontendNotice::typingWith(model_), SwitchKeys::deployed(model_.reader()));
    // Most of the work is skipped when the rows are equal; shown_ must therefore match the cards
    // in the layout.
    if (wanted == shown_) return;
    shown_ = wanted;
    // The layout gives up its item but not the widget, so each is deleted separately before the
    // new cards are added.
    while (QLayoutItem* item = cards_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Row& row : shown_) cards_->addWidget(new ShortcutCard(row));
}

} // namespace tovi
