#include "TOVI_Settings/Kit/Card.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tovi {

namespace {

// Black at 0.04, blurred by 6 and moved 2 down: rings of rounded rectangles
// widening step by step with falling opacity.
constexpr int shadowBlur = 6;
constexpr int shadowOffset = 2;
constexpr double shadowOpacity = 0.04;

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

Card::Card(QWidget* parent) : QWidget(parent) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    if (parent) parent->installEventFilter(this);
}

void Card::addWidget(QWidget* widget) { stack_->addWidget(widget); }

void Card::paintEvent(QPaintEvent*) {
    if (height() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    painter.fillPath(rounded(body, cornerRadius), Theme::card());
    QPen border(Theme::cardBorder(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(body.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}

void Card::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

bool Card::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentAboutToChange:
        if (parentWidget()) {
            parentWidget()->removeEventFilter(this);
            updateShadow(geometry());
        }
        break;
    case QEvent::ParentChange:
        if (parentWidget()) parentWidget()->installEventFilter(this);
        break;
    case QEvent::Move:
        updateShadow(QRect(static_cast<QMoveEvent*>(event)->oldPos(), size()));
        updateShadow(geometry());
        break;
    case QEvent::Resize:
        updateShadow(QRect(pos(), static_cast<QResizeEvent*>(event)->oldSize()));
        updateShadow(geometry());
        break;
    case QEvent::Show:
    case QEvent::Hide:
        updateShadow(geometry());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool Card::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == parentWidget() &&
        static_cast<QPaintEvent*>(event)->region().intersects(shadowBounds(geometry())))
        paintShadow(parentWidget());
    return false;
}

QRect Card::shadowBounds(const QRect& geometry) const {
    return geometry.adjusted(-shadowBlur, -shadowBlur + shadowOffset, shadowBlur, shadowBlur + shadowOffset);
}

void Card::paintShadow(QWidget* onto) {
    if (!isVisible() || height() == 0) return;
    // Drawn once per size into a picture: the rings are costly paths, and the
    // parent repaints whenever anything on it changes.
    const QRect bounds = shadowBounds(geometry());
    const qreal ratio = onto->devicePixelRatioF();
    if (shadow_.isNull() || shadow_.devicePixelRatio() != ratio || shadow_.deviceIndependentSize() != bounds.size()) {
        shadow_ = QPixmap(bounds.size() * ratio);
        shadow_.setDevicePixelRatio(ratio);
        shadow_.fill(Qt::transparent);
        QPainter painter(&shadow_);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body(shadowBlur, shadowBlur, width(), height());
        const auto grown = [&](int spread) {
            return rounded(body.adjusted(-spread, -spread, spread, spread), cornerRadius + spread);
        };
        // Each pixel is painted once, by the ring it lies in, so the faint
        // opacities are not lost to rounding layer by layer.
        painter.fillPath(grown(0), QColor::fromRgbF(0, 0, 0, static_cast<float>(shadowOpacity)));
        for (int spread = 1; spread <= shadowBlur; ++spread) {
            const double fade = 1 - static_cast<double>(spread) / (shadowBlur + 1);
            painter.fillPath(grown(spread).subtracted(grown(spread - 1)),
                             QColor::fromRgbF(0, 0, 0, static_cast<float>(shadowOpacity * fade)));
        }
    }
    QPainter(onto).drawPixmap(bounds.topLeft(), shadow_);
}

void Card::updateShadow(const QRect& geometry) {
    if (parentWidget()) parentWidget()->update(shadowBounds(geometry));
}

} // namespace tovi
