#pragma once

#include <QGraphicsEffect>
#include <QPointF>

class QVariantAnimation;
class QWidget;

namespace tovi {

// Draws its widget moved, scaled about its centre and faded, without touching
// its geometry or layout.
class MotionEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setState(double opacity, QPointF offset, double scale = 1);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    double opacity_ = 1;
    QPointF offset_;
    double scale_ = 1;
};

// Entrance and exit transitions of a widget, driven by an animation from 0 to 1
// that the caller has given its curve and duration (a spring, or a short
// ease-out when motion is reduced); they start it and own it.
namespace Transitions {

// The widget comes in from `offset` and `scale`, fading in, after `delay`
// milliseconds (invisible meanwhile).
void enter(QWidget* widget, QPointF offset, double scale, QVariantAnimation* animation, int delay = 0);

// A picture of the widget as it is now leaves towards `offset`, fading out;
// the caller hides or changes the widget itself at once.
void leave(QWidget* widget, QPointF offset, QVariantAnimation* animation);

} // namespace Transitions

} // namespace tovi
