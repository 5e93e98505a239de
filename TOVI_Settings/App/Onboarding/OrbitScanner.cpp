/*
 * Paints the whole scan picture in paintEvent() from the wall clock, the icon list and the
 * progress. A 16 ms timer asks for repaints while the widget is shown, and the angles come from
 * the current time, so no rotation state is stored between frames. setIcons() compares the new
 * list with the old one and records the differences in moving_, which appearance() turns into a
 * size and opacity at paint time. setFraction() runs a short animation that feeds the drawn arc.
 */
#include "TOVI_Settings/App/Onboarding/OrbitScanner.h"

#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QConicalGradient>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovi {

namespace {

// Distances are in pixels from the centre of the 440-wide widget, so the edge ring at 214 stays 6
// inside its border.
constexpr double innerRadius = 110;
constexpr double outerRadius = 175;
constexpr double edgeRadius = 214;
constexpr double centreSide = 112;
constexpr double arcWidth = 5;

QColor primaryAt(double opacity) {
    QColor color = Theme::text();
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QString accessibleText(double fraction) {
    // Truncating keeps 100% for a finished scan: 0.999 is read out as 99%.
    return QStringLiteral("正在扫描已安装的应用，已完成 %1%").arg(static_cast<int>(std::trunc(fraction * 100)));
}

} // namespace

// fraction_ is the value last set, while shownFraction_ is the one on screen, which trails it
// during the arc's animation. The first icons get no entry in moving_, so they appear at full
// size.
OrbitScanner::OrbitScanner(std::vector<ScannedIcon> icons, double fraction, bool reduceMotion, QWidget* parent)
    : QWidget(parent), icons_(std::move(icons)), fraction_(fraction), shownFraction_(fraction), reduceMotion_(reduceMotion) {
    setFixedSize(440, 440);
    setAccessibleName(accessibleText(fraction));
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    clock_.start();
    arc_.setDuration(300);
    arc_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&arc_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownFraction_ = value.toDouble();
        update();
    });
}

OrbitScanner::Place OrbitScanner::position(int slot, double turn) {
    // The double remainder brings negative slots into 0 to 13 as well: −1 becomes 13.
    const int s = ((slot % 14) + 14) % 14;
    double angle;
    double radius;
    double side;
    if (s % 2 == 0 && s < 12) {
        // Because y grows downwards, a growing angle turns clockwise. At turn 0, slot 4 is inner
        // place 2, at 2/6 of a circle or 120°.
        angle = 2 * std::numbers::pi * (turn + (s / 2) / 6.0);
        radius = innerRadius;
        side = 44;
    } else {
        // Odd slots halve to places 0 to 6, and slot 12 takes the remaining place 7. Slot 5 is
        // place 2, at 0.25 + 0.0625 of a circle or 112.5° at turn 0.
        const int k = s == 12 ? 7 : s / 2;
        angle = 2 * std::numbers::pi * (-0.7 * turn + k * 0.125 + 0.0625);
        radius = outerRadius;
        side = 50;
    }
    return {{radius * std::cos(angle), radius * std::sin(angle)}, side};
}

double OrbitScanner::turn(const QDateTime& time) {
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 period = 120 * 1000;
    // Adding the period before the second remainder keeps times before the reference positive: 30
    // s after it gives 0.25, 30 s before it gives 0.75.
    const qint64 elapsed = ((time.toMSecsSinceEpoch() - reference) % period + period) % period;
    return static_cast<double>(elapsed) / period;
}

void OrbitScanner::setIcons(std::vector<ScannedIcon> icons) {
    const qint64 now = clock_.elapsed();
    // Icons that have finished entering are dropped here; those that have finished leaving are
    // dropped in paintEvent().
    std::erase_if(moving_, [&](const Moving& moving) { return appearance(moving) >= 1 && !moving.leaving; });
    if (!reduceMotion_) {
        // Equality covers the slot and the image too, so an icon that changes place leaves its old
        // slot and enters the new one. Both comparisons need the old list, so icons_ is replaced
        // after them.
        for (const ScannedIcon& icon : icons_)
            if (std::find(icons.begin(), icons.end(), icon) == icons.end()) moving_.push_back({icon, now, true});
        for (const ScannedIcon& icon : icons)
            if (std::find(icons_.begin(), icons_.end(), icon) == icons_.end()) moving_.push_back({icon, now, false});
    }
    icons_ = std::move(icons);
    update();
}

void OrbitScanner::setFraction(double fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    setAccessibleName(accessibleText(fraction));
    arc_.stop();
    // Starting from the drawn value rather than the previous target keeps the arc from jumping
    // when progress arrives during an animation.
    arc_.setStartValue(shownFraction_);
    arc_.setEndValue(fraction);
    arc_.start();
}

double OrbitScanner::appearance(const Moving& moving) const {
    const double seconds = (clock_.elapsed() - moving.start) / 1000.0;
    // Once the spring's settling time is over the result is exactly 1, which is what the clean-up
    // of moving_ tests for.
    if (seconds * 1000 >= Spring::settleMilliseconds(0.5, 0.68)) return 1;
    return Spring::position(0.5, 0.68, seconds);
}

void OrbitScanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    // The time is read once per paint, so both orbits and the sweep agree within a frame.
    const double turn = reduceMotion_ ? 0 : OrbitScanner::turn(QDateTime::currentDateTimeUtc());

    // Guide rings: the two orbits and the outer edge, each an inner hairline.
    painter.setBrush(Qt::NoBrush);
    for (const auto& [radius, opacity] : {std::pair{innerRadius, 0.07}, {outerRadius, 0.07}, {edgeRadius, 0.035}}) {
        painter.setPen(QPen(primaryAt(opacity), 1));
        // Half a pixel less puts the one-pixel line inside the radius: for 110 it covers 109 to
        // 110.
        painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
    }

    // The sweep: the first 0.18 of the outer orbit from its rightmost point,
    // clockwise, in a gradient running once around from clear to the accent,
    // turning six times as fast as the inner orbit.
    painter.save();
    painter.translate(centre);
    // Six whole turns in 120 s make one every 20 s, and the sweep meets itself when turn wraps
    // from 1 to 0.
    painter.rotate(turn * 6 * 360);
    // Qt's conical gradient runs counter-clockwise from its start: the
    // clockwise share c is 1 − the gradient's position.
    QConicalGradient sweep(QPointF(0, 0), 0);
    QColor clear = Theme::accent();
    clear.setAlphaF(0);
    QColor strong = Theme::accent();
    strong.setAlphaF(0.35f);
    sweep.setColorAt(0, strong);
    sweep.setColorAt(1, clear);
    QPainterPath arc;
    const QRectF orbit(-outerRadius, -outerRadius, 2 * outerRadius, 2 * outerRadius);
    arc.arcMoveTo(orbit, 0);
    // A negative length runs clockwise. Over these 64.8° the opacity rises from 0 to 0.18 × 0.35,
    // about 0.06.
    arc.arcTo(orbit, 0, -0.18 * 360);
    painter.setPen(QPen(QBrush(sweep), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
    painter.restore();

    // The icons, with those entering or leaving scaled and faded.
    const auto drawIcon = [&](const ScannedIcon& icon, double shown) {
        const Place place = position(icon.slot, turn);
        // An icon never starts from nothing: a 50-wide one is 10 wide at shown 0 and 30 at 0.5,
        // growing around its own middle.
        const double scale = 0.2 + 0.8 * shown;
        const double side = place.side * scale;
        const QRectF square(centre + place.offset - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.save();
        // Opacity has to stay within 0 to 1, so a spring value outside that range affects the size
        // alone.
        painter.setOpacity(std::clamp(shown, 0.0, 1.0));
        painter.setPen(Qt::NoPen);
        // Four nested, nearly clear shapes add up to a soft shadow, darkest where all of them
        // overlap and fading outwards.
        for (int ring = 4; ring >= 1; --ring) {
            QPainterPath shadow;
            shadow.addRoundedRect(square.translated(0, 4).adjusted(-ring, -ring, ring, ring), 10 + ring, 10 + ring);
            painter.fillPath(shadow, QColor(0, 0, 0, 9));
        }
        painter.drawPixmap(square, icon.image, QRectF(icon.image.rect()));
        painter.restore();
    };
    std::erase_if(moving_, [&](const Moving& moving) { return moving.leaving && appearance(moving) >= 1; });
    // Leaving icons are no longer in icons_, so they are drawn from moving_, and first, which puts
    // them beneath the current ones.
    for (const Moving& moving : moving_)
        if (moving.leaving) drawIcon(moving.icon, 1 - appearance(moving));
    for (const ScannedIcon& icon : icons_) {
        const auto entering = std::find_if(moving_.begin(), moving_.end(), [&](const Moving& moving) {
            return !moving.leaving && moving.icon == icon;
        });
        drawIcon(icon, entering == moving_.end() ? 1 : appearance(*entering));
    }

    // The centre: the track, the progress arc from the top, the brand mark.
    const QRectF track(centre.x() - centreSide / 2 + arcWidth / 2, centre.y() - centreSide / 2 + arcWidth / 2,
                       centreSide - arcWidth, centreSide - arcWidth);
    // The track is inset by half the pen, 2.5, so the stroke's outer edge fills the 112 side.
    painter.setPen(QPen(primaryAt(0.08), arcWidth));
    painter.drawEllipse(track);
    painter.setPen(QPen(Theme::accent(), arcWidth, Qt::SolidLine, Qt::RoundCap));
    // At least 2% is drawn, so the arc can be seen before any progress.
    const double share = std::max(shownFraction_, 0.02);
    // Qt counts arcs in sixteenths of a degree, with negative lengths clockwise: half done gives
    // −2880 from the top.
    painter.drawArc(track, 90 * 16, -static_cast<int>(std::round(share * 360 * 16)));
    const QRectF mark(centre.x() - 38, centre.y() - 38, 76, 76);
    QPainterPath clip;
    clip.addRoundedRect(mark, 18, 18);
    // The clip stays on for the rest of the painting, so the mark has to come last.
    painter.setClipPath(clip);
    QSvgRenderer(QStringLiteral(":/TOVISettingsViews/BrandSquare.svg")).render(&painter, mark);
}

void OrbitScanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With reduced motion the timer stays off, and repaints come from changes to the icons, the
    // progress or the theme.
    if (!reduceMotion_) frames_.start();
}

void OrbitScanner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_.stop();
}

void OrbitScanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours are read from the theme while painting, so a repaint is enough to follow a change.
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
