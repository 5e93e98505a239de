/*
 * Follows the desktop's input method framework and tells the user what is left to do until its
 * engine is enabled. While the page is visible, a timer asks the model for a new detection each
 * second; the model's change signal then leads to refresh, which derives the card, the caption,
 * the button and the explanation from the one status. Hiding the page stops the timer.
 */
#include "TOVI_Settings/App/Onboarding/EnableStep.h"

#include "TOVI_Settings/App/Onboarding/EnableStatusCard.h"
#include "TOVI_Settings/App/Shared/FrontendTexts.h"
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

using State = FrontendStatus::State;

// The button and both labels start without a status; the refresh at the end sets their texts and
// visibility before the page is first shown.
EnableStep::EnableStep(SettingsModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      card_(new EnableStatusCard(false, {}, {})),
      open_(new QPushButton(QStringLiteral("打开键盘设置"))),
      caption_(new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText)),
      why_(new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText)),
      reduceMotion_(systemReducesMotion()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(card_);
    why_->setObjectName(QStringLiteral("whyInUse"));
    why_->setWordWrap(true);
    layout->addWidget(why_);
    open_->setObjectName(QStringLiteral("openKeyboardSettings"));
    open_->setMinimumHeight(32);
    open_->setIconSize(QSize(16, 16));
    open_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(open_, 0, Qt::AlignLeft);
    caption_->setWordWrap(true);
    layout->addWidget(caption_);

    // The settings are looked up at each refresh, so the click uses what the last status allowed
    // and does nothing when there is none.
    connect(open_, &QPushButton::clicked, this, [this] {
        if (settings_) settings_->open();
    });
    connect(&model_, &SettingsModel::frontendStatusChanged, this, &EnableStep::refresh);
    // Detection runs on a worker; each tick asks for one more.
    ticker_.setInterval(1000);
    // Only asks for a detection; the page changes when the model signals a new status.
    connect(&ticker_, &QTimer::timeout, &model_, &SettingsModel::refreshFrontendStatus);
    refresh();
}

// Handles a missing status first, then a missing framework or frontend, so the branches after
// those two can use the frontend without checking it.
void EnableStep::refresh() {
    const std::optional<FrontendStatus>& status = model_.frontendStatus();
    // Before the first detection this stands in as not installed, which keeps the page from
    // counting as ready; the card still says that detection is running, as that branch is tested
    // first.
    const State state = status ? status->state : State::notInstalled;
    const std::optional<RimeFrontend> frontend = status ? status->frontend : std::nullopt;
    const QString framework = frontend ? FrontendTexts::frameworkName(*frontend) : QString();
    const QString engine = status ? FrontendTexts::engineName(*status) : QString();
    // Looked up only when the engine is merely disabled; every other state leaves it empty and so
    // hides the button.
    settings_ = state == State::engineDisabled && frontend ? InputMethodSettings::find(frontend->kind) : std::nullopt;
    QString caption;
    if (!status) {
        card_->setStatus(false, QStringLiteral("正在检测输入法…"), QStringLiteral("正在查看桌面上的输入法框架。"));
    } else if (state == State::notInstalled || !frontend) {
        card_->setStatus(false, QStringLiteral("还没有安装输入法框架"),
                         QStringLiteral("托维通过桌面输入法框架里的 RIME 引擎输入。请安装 ") + FrontendTexts::packages() +
                             QStringLiteral("，例如运行 sudo apt install fcitx5 fcitx5-rime，然后注销并重新登录。"));
        caption = QStringLiteral("安装并启动后，这里会自动更新。");
    } else if (state == State::notRunning) {
        // A single arg call replaces both uses of the framework's name.
        card_->setStatus(false, QStringLiteral("%1 没有运行").arg(framework),
                         QStringLiteral("已安装 %1 和它的 RIME 引擎，但它现在没有运行。从应用菜单启动 %1，"
                                        "或注销并重新登录。")
                             .arg(framework));
        caption = QStringLiteral("启动后，这里会自动更新。");
    } else if (state == State::notAnswering) {
        card_->setStatus(false, QStringLiteral("%1 没有应答").arg(framework),
                         QStringLiteral("%1 在运行，但没有回答托维的询问，可能卡住了。请重启 %1，或注销并重新登录。")
                             .arg(framework));
        caption = QStringLiteral("它恢复应答后，这里会自动更新。");
    } else if (state == State::needsRestart) {
        // Both names are filled in by one call, so a percent sign within the first could not be
        // taken for the second's place.
        card_->setStatus(false, QStringLiteral("需要重启 %1").arg(framework),
                         QStringLiteral("「%2」已经添加，但 %1 要重启后才能载入它（启动命令里也不要有 --disable=rime）。")
                             .arg(framework, engine));
        caption = QStringLiteral("重启后，这里会自动变成已完成。");
    } else if (state == State::engineDisabled) {
        card_->setStatus(false, QStringLiteral("还没有添加"),
                         FrontendTexts::whereToAdd(InputMethodSettings::kindFor(frontend->kind), engine));
        caption = QStringLiteral("添加后这里会自动变成已完成。第一次添加后，个别应用可能需要重新打开。");
    } else {
        card_->setStatus(true, QStringLiteral("已添加到输入法"),
                         QStringLiteral("可以用 %1 或顶栏、任务栏上的输入法图标切换到「%2」。")
                             .arg(FrontendTexts::switchKey(frontend->kind), engine));
    }
    // Turning ready, the button and its caption leave; turning back, they
    // come again; both with the spring, or a short fade when motion is reduced.
    // The button is there only while a running framework's settings can be opened.
    const bool ready = state == State::engineEnabled;
    const auto motion = [this] { return Spring::animation<0.5, 0.85>(reduceMotion_, 200); };
    for (QWidget* widget : {static_cast<QWidget*>(open_), static_cast<QWidget*>(caption_)}) {
        // The button needs settings that can be opened, the caption needs a text. With the engine
        // disabled but no settings found, only the caption shows.
        const bool wanted = !ready && (widget == open_ ? settings_.has_value() : !caption.isEmpty());
        // Asks for the widget's own state relative to the page, which holds even while the page
        // itself is hidden; isVisible would be false then and every widget would seem newly shown.
        const bool shown = widget->isVisibleTo(this);
        // Leaving starts while the widget is still shown, and entering after it is shown again. On
        // a hidden page neither runs, and only the visibility changes.
        if (shown && !wanted && isVisible()) Transitions::leave(widget, QPointF(), motion());
        widget->setVisible(wanted);
        if (!shown && wanted && isVisible()) Transitions::enter(widget, QPointF(), 1, motion());
    }
    // An empty caption keeps the old text, as the label is hidden in that case.
    if (!caption.isEmpty()) caption_->setText(caption);
    const QString why = status ? FrontendTexts::whyInUse(*status) : QString();
    why_->setText(why);
    why_->setVisible(!why.isEmpty());
    open_->setIcon(Symbols::icon(QStringLiteral("keyboard"), Theme::text(), 16));
    // Sent after every refresh, even when nothing visible changed.
    emit refreshed();
}

// Asks at once, as the timer's first tick comes only after a second.
void EnableStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.refreshFrontendStatus();
    ticker_.start();
}

// No detection is requested from here while the page is out of sight.
void EnableStep::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker_.stop();
}

void EnableStep::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is rendered in the theme's text colour, so it has to be made again when that
    // changes.
    if (Theme::isAppearanceChange(event)) open_->setIcon(Symbols::icon(QStringLiteral("keyboard"), Theme::text(), 16));
}

} // namespace tovi
