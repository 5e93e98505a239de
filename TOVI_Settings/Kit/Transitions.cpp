/*
 * Animates widgets by drawing a transformed pixmap of them through a graphics effect. For an
 * entrance the effect sits on the live widget and is removed at the end; for an exit it sits on a
 * label holding a snapshot, which is deleted at the end. In both, the animation's value from 0 to
 * 1 feeds MotionEffect::setState.
 */
#include "TOVI_Settings/Kit/Transitions.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace tovi {

void MotionEffect::setState(double opacity, QPointF offset, double scale) {
    // A spring may run past 1; only the opacity is limited, so offset and scale keep the
    // overshoot.
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    offset_ = offset;
    scale_ = scale;
    updateBoundingRect();
    update();
}

QRectF MotionEffect::boundingRectFor(const QRectF& rect) const { return rect.united(rect.translated(offset_)); }

void MotionEffect::draw(QPainter* painter) {
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    const QRectF source(QPointF(origin), pixmap.deviceIndependentSize());
    painter->save();
    painter->setOpacity(opacity_);
    // The transforms apply in reverse order: centre to the origin, scale, then out to the shifted
    // centre, so scaling doesn't move the centre.
    painter->translate(source.center() + offset_);
    painter->scale(scale_, scale_);
    painter->translate(-source.center());
    painter->drawPixmap(source.topLeft(), pixmap);
    painter->restore();
}

namespace Transitions {

void enter(QWidget* widget, QPointF offset, double scale, QVariantAnimation* animation, int delay) {
    auto* effect = new MotionEffect(widget);
    effect->setState(0, offset, scale);
    widget->setGraphicsEffect(effect);
    animation->setParent(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<MotionEffect> guarded(effect);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect, offset, scale](const QVariant& value) {
        const double t = value.toDouble();
        // With offset (0, 20) and scale 0.9, t = 0.25 gives opacity 0.25, offset (0, 15) and scale
        // 0.925.
        effect->setState(t, offset * (1 - t), scale + (1 - scale) * t);
    });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, guarded] {
        // A later enter replaces and deletes this effect; the check keeps the older animation from
        // removing the newer effect.
        if (guarded && widget->graphicsEffect() == guarded) widget->setGraphicsEffect(nullptr);
    });
    if (delay <= 0) {
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    // With the animation as context, the timer does nothing if the widget, its parent, is
    // destroyed first.
    QTimer::singleShot(delay, animation, [animation] { animation->start(QAbstractAnimation::DeleteWhenStopped); });
}

void leave(QWidget* widget, QPointF offset, QVariantAnimation* animation) {
    QWidget* parent = widget->parentWidget();
    if (!parent || !widget->isVisible()) {
        delete animation;
        return;
    }
    auto* picture = new QLabel(parent);
    picture->setPixmap(widget->grab());
    picture->setGeometry(widget->geometry());
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->show();
    picture->raise();
    auto* effect = new MotionEffect(picture);
    picture->setGraphicsEffect(effect);
    animation->setParent(picture);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect, offset](const QVariant& value) {
        const double t = value.toDouble();
        effect->setState(1 - t, offset * t);
    });
    // Effect and animation are children of the picture, so they go with it, and start needs no
    // delete policy.
    QObject::connect(animation, &QVariantAnimation::finished, picture, &QObject::deleteLater);
    animation->start();
}

} // namespace Transitions

} // namespace tovi
