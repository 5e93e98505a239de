/*
 * Draws a row of capsules for the steps, the current one with its own width and those up to it
 * filled. setStep records the old and new step and starts an animation that drives progress_.
 * paintEvent blends widths and colours between the two steps by that value, so step_ is already
 * the new step while the picture is still moving.
 */
#include "TOVI_Settings/App/Onboarding/OnboardingProgress.h"

#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace tovi {

namespace {

QColor capsuleColor(bool filled) {
    if (filled) return Theme::accent();
    QColor color = Theme::text();
    color.setAlphaF(0.12f);
    return color;
}

// Blends alpha as well, since unfilled capsules are translucent. The caller keeps t within 0 to 1
// so that the channels stay in range.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto blend = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

QString accessibleText(int step) {
    return QStringLiteral("第 %1 步，共 %2 步").arg(step).arg(OnboardingProgress::capsuleCount);
}

} // namespace

// With from_ equal to step_ the blend gives the resting row whatever the progress is.
OnboardingProgress::OnboardingProgress(int step, bool reduceMotion, QWidget* parent)
    : QWidget(parent), step_(step), from_(step) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleText(step));
    Spring::applyUnlessReduced<0.5, 0.85>(change_, reduceMotion, 150);
    change_.setStartValue(0.0);
    change_.setEndValue(1.0);
    connect(&change_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

void OnboardingProgress::setStep(int step) {
    // Setting the current step again must not replay the change.
    if (step == step_) return;
    from_ = step_;
    step_ = step;
    setAccessibleName(accessibleText(step));
    // Reset before the start, so a paint ahead of the first animated value still shows the old
    // step.
    progress_ = 0;
    change_.stop();
    change_.start();
}

double OnboardingProgress::capsuleWidth(int index, int step) const {
    // Indexes count from 0, steps from 1.
    return index + 1 == step ? currentWidth : otherWidth;
}

// The resting place for the current step, counted from the widget's left edge and ignoring a
// running animation.
QRectF OnboardingProgress::capsuleRect(int index) const {
    double x = 0;
    for (int i = 0; i < index; ++i) x += capsuleWidth(i, step_) + spacing;
    return {x, 0, capsuleWidth(index, step_), capsuleHeight};
}

QSize OnboardingProgress::sizeHint() const {
    // Exactly one capsule has the current width, so the size is the same for every step and the
    // layout stays put.
    return {currentWidth + (capsuleCount - 1) * otherWidth + (capsuleCount - 1) * spacing, capsuleHeight};
}

void OnboardingProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Widths glide between the old and the new step; they may overshoot a
    // little with the spring, so the row is centred in the widget.
    std::vector<double> widths;
    double total = 0;
    for (int i = 0; i < capsuleCount; ++i) {
        widths.push_back(capsuleWidth(i, from_) + (capsuleWidth(i, step_) - capsuleWidth(i, from_)) * progress_);
        total += widths.back() + (i ? spacing : 0);
    }
    double x = (width() - total) / 2;
    // Colours use a clamped progress while the widths above take the raw one, overshoot included.
    const double t = std::clamp(progress_, 0.0, 1.0);
    for (int i = 0; i < capsuleCount; ++i) {
        const QRectF capsule(x, (height() - capsuleHeight) / 2.0, widths[i], capsuleHeight);
        // From step 2 to 3 just the third capsule changes colour; the first two are filled at both
        // ends of the blend.
        painter.setBrush(mix(capsuleColor(i + 1 <= from_), capsuleColor(i + 1 <= step_), t));
        painter.drawRoundedRect(capsule, capsuleHeight / 2.0, capsuleHeight / 2.0);
        x += widths[i] + spacing;
    }
}

void OnboardingProgress::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours are looked up on each paint, so repainting suffices.
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
