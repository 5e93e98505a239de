#include "TOVI_Settings/App/Onboarding/DoneStep.h"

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
    badge->setMinimumWidth(DoneStep::minimumBadgeWidth);
    badge->setContentsMargins(10, 5, 10, 5);
    badge->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return badge;
}

// One shortcut on a card.
class ShortcutCard : public PlainCard {
public:
    explicit ShortcutCard(const DoneStep::Row& row) : PlainCard(Border::none) {
        setObjectName(row.keys);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(14);
        layout->addWidget(keysBadge(row.keys), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ThemeLabel(row.title, Theme::font(TextStyle::body, QFont::Medium), &Theme::text));
        texts->addWidget(new ThemeLabel(row.detail, Theme::font(TextStyle::callout), &Theme::secondaryText));
        layout->addLayout(texts, 1);
    }
};

} // namespace

DoneStep::DoneStep(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const Row& row : rows()) layout->addWidget(new ShortcutCard(row));
}

const std::vector<DoneStep::Row>& DoneStep::rows() {
    static const std::vector<Row> table{
        {QStringLiteral("Shift"), QStringLiteral("切换中英文"), QStringLiteral("单按 Shift；每个应用会记住自己的状态")},
        {QStringLiteral("Alt"), QStringLiteral("快捷菜单"), QStringLiteral("打字时长按：常用语、符号、高频词，空格进入 AI")},
        {QStringLiteral("Ctrl+Alt+P"), QStringLiteral("AI 处理"), QStringLiteral("对选中或刚打的文字翻译、润色、简繁转换")},
        {QStringLiteral("Ctrl+Shift+4"), QStringLiteral("简繁切换"), QStringLiteral("临时切换输出简体或繁体")},
    };
    return table;
}

} // namespace tovi
