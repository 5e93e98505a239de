/*
 * Draws deploy progress as a rounded bar whose width and opacity are animated separately. Each
 * progress signal runs refresh(), which hides and resets the bar when there is no progress, and
 * otherwise sets new targets for both animations. Their ticks write barWidth_ and opacity_ and ask
 * for a repaint, and paintEvent() draws from those two fields alone.
 */
#include "TOVI_Settings/App/Shell/DeployProgressBar.h"

#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovi {

DeployProgressBar::DeployProgressBar(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(height);
    setAccessibleName(QStringLiteral("正在应用设置"));

    widthAnimation_.setDuration(250);
    widthAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&widthAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        barWidth_ = value.toDouble();
        update();
    });
    fadeAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&fadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });

    connect(&model_, &SettingsModel::deployProgressChanged, this, &DeployProgressBar::refresh);
    refresh();
}

// On a column 600 wide, progress 0.5 gives 300, while 0.01 gives 6 and is raised to 8, so a run
// that has barely begun still shows.
double DeployProgressBar::targetWidth() const {
    const double progress = model_.deployProgress().value_or(0);
    return std::max(width() * progress, 8.0);
}

void DeployProgressBar::refresh() {
    const auto progress = model_.deployProgress();
    if (!progress) {
        // Both animations stop before the fields are reset, since a later tick would overwrite
        // them. Opacity returns to 1 so that the next run starts opaque.
        widthAnimation_.stop();
        fadeAnimation_.stop();
        setHidden(true);
        barWidth_ = 0;
        opacity_ = 1;
        return;
    }
    // Read before the bar is shown, as the answer decides whether the width jumps to its target or
    // glides there.
    const bool appearing = isHidden();
    setHidden(false);
    raise();
    // Converting a NaN or an infinity to int is undefined, so the description keeps its old text
    // for those.
    if (std::isfinite(*progress))
        setAccessibleDescription(QString::number(static_cast<int>(*progress * 100)) + QLatin1Char('%'));

    widthAnimation_.stop();
    if (appearing) {
        barWidth_ = targetWidth();
    } else {
        // Starts from the width drawn now, so a signal that arrives in mid-animation does not make
        // the bar jump.
        widthAnimation_.setStartValue(barWidth_);
        widthAnimation_.setEndValue(targetWidth());
        widthAnimation_.start();
    }

    // Fading out starts 0.1 s after the bar is full and takes 0.35 s; the model
    // removes the bar 0.45 s after a success, just as it has faded.
    const double wantedOpacity = *progress >= 1 ? 0.0 : 1.0;
    // A repeated signal at full progress must not restart a fade that is already under way.
    if (fadeAnimation_.state() == QAbstractAnimation::Running && fadeAnimation_.endValue().toDouble() == wantedOpacity) return;
    fadeAnimation_.stop();
    if (opacity_ == wantedOpacity) return;
    if (wantedOpacity == 1.0) {
        // A new run shows at full strength at once; only leaving is animated.
        opacity_ = 1;
        update();
        return;
    }
    fadeAnimation_.setDuration(450);
    fadeAnimation_.setStartValue(opacity_);
    fadeAnimation_.setEndValue(0.0);
    fadeAnimation_.setKeyValueAt(100.0 / 450.0, opacity_);
    fadeAnimation_.start();
}

void DeployProgressBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At progress 0.5, a column going from 600 to 800 moves the bar from 300 to 400 without
    // animation.
    if (widthAnimation_.state() != QAbstractAnimation::Running && model_.deployProgress()) barWidth_ = targetWidth();
}

void DeployProgressBar::paintEvent(QPaintEvent*) {
    if (barWidth_ <= 0 || opacity_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF bar(0, 0, barWidth_, height);
    // The accent's own gradient: a lighter top to the plain colour below.
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, Theme::accent().lighter(115));
    gradient.setColorAt(1, Theme::accent());
    QPainterPath capsule;
    capsule.addRoundedRect(bar, height / 2.0, height / 2.0);
    painter.fillPath(capsule, gradient);
}

void DeployProgressBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
