#pragma once

#include <QAbstractAnimation>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class QPainter;

namespace tovi {

// A multicoloured ring around a rounded rectangle: a thin line with a fainter
// halo, coloured by a slowly spinning conic gradient, with an optional sheen
// band sweeping over the rectangle. The panel's busy glow and hero glow.
class GlowRing {
public:
    struct Stroke {
        double width;
        double alpha;
    };

    static const std::vector<QColor>& colors();
    static const std::vector<Stroke>& busyStrokes();
    static const std::vector<Stroke>& heroStrokes();

    // `owner` parents the animations; `changed` asks the painting widget to repaint.
    GlowRing(QObject* owner, std::function<void()> changed);

    // Attaches the ring or updates the attached one. Only a ring attached now
    // starts its fade-in, spin and sweep (when animated); an update of an
    // attached ring changes its geometry and leaves them running.
    void show(const QRectF& rect, double radius, double spread, const std::vector<Stroke>& strokes, double period,
              std::optional<QColor> sheen, bool animated);
    // Turns the ring transparent at once and fades it in again after `delay` seconds.
    void fadeIn(double delay);
    // Detaches the ring and its sheen and drops their animations.
    void hide();

    bool isAttached() const { return attached_; }
    bool hasSheen() const { return attached_ && sheen_.has_value(); }
    // The rectangle grown by the spread: where the ring paints.
    QRectF frame() const;

    void paint(QPainter& painter) const;
    void paintSheen(QPainter& painter) const;

    // The running animations, for tests and hosts that wait on them.
    QAbstractAnimation* fadeAnimation() const { return fade_; }
    QAbstractAnimation* spinAnimation() const { return spin_; }
    QAbstractAnimation* sweepAnimation() const { return sweep_; }
    double opacity() const { return opacity_; }
    double turn() const { return turn_; }

private:
    QObject* owner_;
    std::function<void()> changed_;
    bool attached_ = false;
    QRectF rect_;
    double radius_ = 0;
    double spread_ = 0;
    std::vector<Stroke> strokes_;
    std::optional<QColor> sheen_;
    double opacity_ = 1;
    double turn_ = 0;          // of the gradient, clockwise, 0 to 1
    double sheenOffset_ = 0;   // 0 at rest, 1 when the band has crossed
    QPointer<QAbstractAnimation> fade_;
    QPointer<QAbstractAnimation> spin_;
    QPointer<QAbstractAnimation> sweep_;
    mutable QImage strokesImage_;  // the strokes in black, rebuilt when the geometry changes
    mutable qreal strokesScale_ = 0;

    void stop(QPointer<QAbstractAnimation>& animation);
    const QImage& strokesImage(qreal scale) const;
};

} // namespace tovi
