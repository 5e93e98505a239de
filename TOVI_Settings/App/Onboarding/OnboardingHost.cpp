#include "TOVI_Settings/App/Onboarding/OnboardingHost.h"

#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shared/LaunchOptions.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingView.h"
#include "TOVI_Settings/App/Onboarding/OnboardingWindow.h"
#include "TOVI_Settings/App/Shared/Pane.h"
#include "TOVI_Settings/Model/UserDefaults.h"

#include "TOVIPanel/ReducedMotion.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedLayout>

namespace tovi {

namespace {
// Tall enough for every entry of the sidebar without scrolling.
const QSize contentMinimum(900, 680);
const QSize assistantMinimum(700, 540);
} // namespace

OnboardingHost::OnboardingHost(SettingsModel& model, AppState& appState, QStringList arguments, QWidget* content,
                               QWidget* parent)
    : QWidget(parent),
      model_(model),
      appState_(appState),
      arguments_(std::move(arguments)),
      content_(content),
      state_(new OnboardingState(this)),
      pages_(new QStackedLayout(this)),
      completed_(UserDefaults::standard().boolValue(completedKey)),
      presented_(initiallyPresented(arguments_, completed_)) {
    pages_->addWidget(content_);
    connect(&appState_, &AppState::selectionChanged, this, [this] { updatePage(true); });
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, &OnboardingHost::defaultsChanged);
    updatePage(false);
}

OnboardingHost::~OnboardingHost() = default;

bool OnboardingHost::initiallyPresented(const QStringList& arguments, bool completed) {
    // A step asked for at launch shows the assistant at that step, as the flag shows it at its start.
    if (LaunchOptions::hasFlag(arguments, QStringLiteral("--onboarding")) || OnboardingView::stepFromArguments(arguments))
        return true;
    if (completed) return false;
    const auto pane = LaunchOptions::argument(arguments, QStringLiteral("--pane"));
    return !(pane && Pane::fromRawValue(*pane));
}

bool OnboardingHost::bypassed() const { return appState_.selection() == Pane::about; }

void OnboardingHost::finish() {
    UserDefaults::standard().setBool(completedKey, true);
    presented_ = false;
    updatePage(true);
    OnboardingWindow::restore();
}

void OnboardingHost::defaultsChanged(const QString& key) {
    if (key != completedKey) return;
    // Only a change counts, and only to false (cleared): a fresh assistant
    // from the welcome page.
    const bool completed = UserDefaults::standard().boolValue(completedKey);
    if (completed == completed_) return;
    completed_ = completed;
    if (completed) return;
    state_->reset();
    presented_ = true;
    if (assistant_) {
        const QPixmap picture = isVisible() ? assistant_->grab() : QPixmap();
        pages_->removeWidget(assistant_);
        assistant_->deleteLater();
        assistant_ = nullptr;
        updatePage(false);
        if (!picture.isNull()) fadeOut(picture);
        return;
    }
    updatePage(true);
}

void OnboardingHost::updatePage(bool animated) {
    const bool assistant = showsAssistant();
    // A stack takes the largest minimum of its pages: the shown page decides.
    setMinimumSize(assistant ? assistantMinimum : contentMinimum);
    if (assistant == (assistant_ != nullptr)) return;
    QWidget* outgoing = pages_->currentWidget();
    const QPixmap picture = animated && isVisible() && outgoing ? outgoing->grab() : QPixmap();
    if (assistant) {
        // Asked here rather than at every start: reading the desktop's
        // settings loads a GIO module and starts a thread.
        assistant_ = new OnboardingView(model_, *state_, systemReducesMotion(), [this] { finish(); },
                                        OnboardingView::stepFromArguments(arguments_));
        pages_->addWidget(assistant_);
        pages_->setCurrentWidget(assistant_);
    } else {
        pages_->setCurrentWidget(content_);
        // The finishing click may still be running inside it.
        pages_->removeWidget(assistant_);
        assistant_->hide();
        assistant_->deleteLater();
        assistant_ = nullptr;
    }
    if (!picture.isNull()) fadeOut(picture);
}

void OnboardingHost::fadeOut(const QPixmap& picture) {
    auto* label = new QLabel(this);
    label->setPixmap(picture);
    label->setGeometry(rect());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* opacity = new QGraphicsOpacityEffect(label);
    label->setGraphicsEffect(opacity);
    label->show();
    label->raise();
    auto* fade = new QPropertyAnimation(opacity, "opacity", label);
    fade->setDuration(350);
    fade->setEasingCurve(QEasingCurve::InOutCubic);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, label, &QObject::deleteLater);
    fade->start();
}

} // namespace tovi
