#include "TOVI_Settings/App/Onboarding/EnableStep.h"

#include "TOVI_Settings/App/Onboarding/EnableStatusCard.h"
#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/Transitions.h"

#include "TOVIPanel/ReducedMotion.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovi {

using State = SettingsModel::InputSourceState;

EnableStep::EnableStep(SettingsModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      card_(new EnableStatusCard(false, {}, {})),
      open_(new QPushButton(QStringLiteral("打开键盘设置"))),
      caption_(new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText)),
      settings_(InputMethodSettings::find()),
      reduceMotion_(systemReducesMotion()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(card_);
    open_->setObjectName(QStringLiteral("openKeyboardSettings"));
    open_->setMinimumHeight(32);
    open_->setIconSize(QSize(16, 16));
    open_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(open_, 0, Qt::AlignLeft);
    caption_->setWordWrap(true);
    layout->addWidget(caption_);

    connect(open_, &QPushButton::clicked, this, [this] {
        if (settings_) settings_->open();
    });
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &EnableStep::refresh);
    refresh();
}

QString EnableStep::settingsPlace(InputMethodSettings::Kind settings) {
    using Kind = InputMethodSettings::Kind;
    switch (settings) {
    case Kind::gnome: return QStringLiteral("设置 › 键盘 › 输入源");
    case Kind::fcitx5: return QStringLiteral("Fcitx 5 配置 › 输入法");
    case Kind::fcitx: return QStringLiteral("Fcitx 配置 › 输入法");
    case Kind::ibus: return QStringLiteral("IBus 首选项 › 输入法");
    }
    return {};
}

QString EnableStep::whereToAdd(std::optional<InputMethodSettings::Kind> settings) {
    using Kind = InputMethodSettings::Kind;
    if (!settings)
        return QStringLiteral("在桌面的输入法设置里添加「托维输入法」，例如 GNOME 的 设置 › 键盘 › 输入源、"
                              "Fcitx 5 配置或 IBus 首选项。");
    const QString open = QStringLiteral("打开 ") + settingsPlace(*settings);
    switch (*settings) {
    case Kind::gnome: return open + QStringLiteral("，点「添加输入源…」，在「汉语（中国）」里选「托维输入法」。");
    case Kind::fcitx5:
        return open + QStringLiteral("，取消勾选「仅显示当前语言」，在「可用输入法」里找到「托维输入法」，"
                                     "添加到「当前输入法」。");
    case Kind::fcitx: return open + QStringLiteral("，点左下角 +，取消勾选「仅显示当前语言」，选「托维输入法」。");
    case Kind::ibus: return open + QStringLiteral("，点「添加」，在「汉语」里选「托维输入法」。");
    }
    return {};
}

void EnableStep::refresh() {
    const State state = model_.inputSourceState();
    switch (state) {
    case State::ready:
        card_->setStatus(true, QStringLiteral("已添加到输入法"),
                         QStringLiteral("可以用 Ctrl+空格 或顶栏、任务栏上的输入法图标切换到托维输入法。"));
        break;
    case State::needsRelogin:
        card_->setStatus(false, QStringLiteral("还差一步：注销或重启"),
                         QStringLiteral("首次安装后，要注销后重新登录一次，输入法框架才会把托维输入法放进输入法列表。"
                                        "可以先完成后面的设置，重新登录后再切换。"));
        break;
    case State::notAdded:
    case State::addedNotEnabled:
        card_->setStatus(false, QStringLiteral("还没有添加"),
                         whereToAdd(settings_ ? std::optional(settings_->kind) : std::nullopt));
        break;
    }
    // Turning ready, the button and its caption leave; turning back, they
    // come again; both with the spring, or a short fade when motion is reduced.
    // Without input-method settings on this desktop there is no button at all.
    const bool ready = state == State::ready;
    const bool turned = ready_ && *ready_ != ready && isVisible();
    ready_ = ready;
    const auto motion = [this] { return Spring::animation<0.5, 0.85>(reduceMotion_, 200); };
    for (QWidget* widget : {static_cast<QWidget*>(open_), static_cast<QWidget*>(caption_)}) {
        if (widget == open_ && !settings_) {
            widget->hide();
            continue;
        }
        if (turned && ready) Transitions::leave(widget, QPointF(), motion());
        widget->setVisible(!ready);
        if (turned && !ready) Transitions::enter(widget, QPointF(), 1, motion());
    }
    caption_->setText(state == State::needsRelogin
                          ? QStringLiteral("重新登录后列表里仍没有托维输入法，再到这里手动添加。")
                          : QStringLiteral("添加后这里会自动变成已完成。第一次添加后，个别应用可能需要重新打开。"));
    open_->setIcon(Symbols::icon(QStringLiteral("keyboard"), Theme::text(), 16));
    emit refreshed();
}

void EnableStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    ticker_.start();
}

void EnableStep::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker_.stop();
}

void EnableStep::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) open_->setIcon(Symbols::icon(QStringLiteral("keyboard"), Theme::text(), 16));
}

} // namespace tovi
