#include "TOVI_Settings/App/Onboarding/AmbientGlow.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace tovi {

namespace {

// A disc of the colour at the opacity, `diameter` across, blurred by `blur`:
// full strength well inside, half at the disc's edge, fading smoothly to
// nothing about a blur and a half beyond it.
void paintBlurredDisc(QPainter& painter, QPointF centre, double diameter, double blur, QColor color, double alpha) {
    const double radius = diameter / 2;
    const double reach = radius + 1.5 * blur;
    QRadialGradient gradient(centre, reach);
    constexpr int stops = 24;
    for (int i = 0; i <= stops; ++i) {
        const double distance = reach * i / stops;
        const double strength = i == stops ? 0 : 1 / (1 + std::exp((distance - radius) / (blur / 3)));
        QColor stop = color;
        stop.setAlphaF(static_cast<float>(alpha * strength));
        gradient.setColorAt(static_cast<double>(i) / stops, stop);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, reach, reach);
}

} // namespace

AmbientGlow::AmbientGlow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

void AmbientGlow::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void AmbientGlow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QPointF centre = QRectF(rect()).center();
    paintBlurredDisc(painter, centre + QPointF(-220, -160), 420, 90, QColor::fromRgbF(0.10f, 0.60f, 1.00f), 0.10);
    paintBlurredDisc(painter, centre + QPointF(240, 180), 380, 90, QColor::fromRgbF(0.20f, 0.83f, 0.60f), 0.08);
}

} // namespace tovi
