/*
 * Keeps one window in static state shared by the whole program and moves it between frames that
 * include the decorations. found() has to come first, since fit() and restore() do nothing until a
 * window is known. fit() asks fitFrame() for a clamped frame, restore() uses the one found() kept,
 * and both hand it to setFrame(), which turns it into client geometry and applies it at once or
 * over 250 ms.
 */
#include "TOVI_Settings/App/Onboarding/OnboardingWindow.h"

#include "TOVIPanel/ReducedMotion.h"

#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>

namespace tovi {

namespace {
constexpr double screenMargin = 20;
constexpr char animationName[] = "onboardingFrameAnimation";
} // namespace

QWidget* OnboardingWindow::window() { return window_; }

std::optional<QRect> OnboardingWindow::original() { return original_; }

void OnboardingWindow::found(QWidget* window) {
    // A frame kept for another window means nothing for this one.
    if (window_ != window) original_.reset();
    window_ = window;
    if (window && !original_) original_ = window->frameGeometry();
}

std::optional<QRectF> OnboardingWindow::fitFrame(QSizeF wanted, QRectF frame, QRectF available) {
    const double width = std::min(available.width() - 2 * screenMargin, wanted.width());
    const double height = std::min(available.height() - 2 * screenMargin, wanted.height());
    // With 1280 × 720 available at the origin, a 900-wide frame at x 300 and a wanted width of
    // 1300, the width becomes 1240, x starts at 750 − 620 = 130 and the right margin pulls it to
    // 1280 − 1240 − 20 = 20.
    double x = frame.center().x() - width / 2;
    double top = frame.top();
    x = std::max(x, available.left() + screenMargin);
    x = std::min(available.right() - width - screenMargin, x);
    top = std::min(available.bottom() - height - screenMargin, top);
    top = std::max(top, available.top() + screenMargin);
    const QRectF fitted(x, top, width, height);
    if (fitted.toAlignedRect() == frame.toAlignedRect()) return std::nullopt;
    return fitted;
}

void OnboardingWindow::fit(QSizeF wanted, bool animated) {
    QWidget* window = window_;
    if (!window || !window->screen()) return;
    const auto frame = fitFrame(wanted, window->frameGeometry(), window->screen()->availableGeometry());
    if (!frame) return;
    setFrame(window, QRect(qRound(frame->x()), qRound(frame->y()), qRound(frame->width()), qRound(frame->height())),
             animated);
}

void OnboardingWindow::restore() {
    QWidget* window = window_;
    if (!window || !original_) return;
    const QRect saved = *original_;
    setFrame(window, QRect(saved.topLeft(), QSize(std::max(900, saved.width()), std::max(620, saved.height()))),
             !systemReducesMotion());
    // Forgetting the frame lets the next found() keep a fresh one for the same window.
    original_.reset();
}

void OnboardingWindow::setFrame(QWidget* window, const QRect& frame, bool animated) {
    // The window's geometry is its frame less the window system's decorations.
    const QRect current = window->frameGeometry();
    const QRect inner = window->geometry();
    // A 30-pixel title bar gives a top margin of 30, so a 500-high frame becomes a 470-high
    // geometry that starts 30 lower.
    const QMargins margins(inner.left() - current.left(), inner.top() - current.top(),
                           current.right() - inner.right(), current.bottom() - inner.bottom());
    const QRect geometry = frame.marginsRemoved(margins);
    // A resize still running would undo this one; stopping deletes it later.
    if (auto* running = window->findChild<QPropertyAnimation*>(animationName, Qt::FindDirectChildrenOnly)) {
        // The stopped animation lives until the event loop deletes it, so it loses its name first
        // and a later search cannot find it.
        running->setObjectName(QString());
        running->stop();
    }
    if (!animated) {
        window->setGeometry(geometry);
        return;
    }
    auto* animation = new QPropertyAnimation(window, "geometry", window);
    animation->setObjectName(animationName);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Starting from the present geometry lets an interrupted resize carry on from where it
    // stopped.
    animation->setStartValue(inner);
    animation->setEndValue(geometry);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tovi
