#include "TOVIPanel/CandidatePanelWidgets.h"

#include "TOVIPanel/CandidatePanel.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tovi {

PanelWindow::PanelWindow(CandidatePanel& panel)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      panel_(panel) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    panel_.busyGlow_.paint(painter);
}

namespace {

// Core Animation's shadow radius 8 is a blur radius of 16 here; its offset of
// −3 points down is +3 in y-down coordinates.
constexpr double kShadowBlur = 16;
constexpr double kShadowExtent = kShadowBlur + 2;  // how far the blur reaches
constexpr double kShadowOffset = 3;

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A rounded square of side 2·radius + 3 in `color`, blurred, with room for the blur.
QImage blurredRoundedSquare(double radius, const QColor& color) {
    const double side = 2 * (radius + kShadowExtent) + 3;
    QImage square(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side)), QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRect(QRectF(kShadowExtent, kShadowExtent, 2 * radius + 3, 2 * radius + 3), radius), color);
    }
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(square));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(kShadowBlur);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage blurred(square.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    QPainter painter(&blurred);
    scene.render(&painter, QRectF(blurred.rect()), QRectF(square.rect()));
    return blurred;
}

} // namespace

PanelBackground::PanelBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelBackground::setShape(const QRectF& rect, double radius) {
    if (rect == rect_ && radius == radius_) return;
    rect_ = rect;
    radius_ = radius;
    update();
}

void PanelBackground::setStyle(const QColor& fill, const QColor& border, double borderWidth, const QColor& shadow,
                               bool opaque) {
    if (fill == fill_ && border == border_ && borderWidth == borderWidth_ && shadow == shadow_ && opaque == opaque_) return;
    fill_ = fill;
    border_ = border;
    borderWidth_ = borderWidth;
    shadow_ = shadow;
    opaque_ = opaque;
    update();
}

void PanelBackground::drawShadow(QPainter& painter) {
    const double radius = std::round(radius_);
    if (shadowTemplate_.isNull() || radius != templateRadius_ || shadow_ != templateColor_) {
        shadowTemplate_ = blurredRoundedSquare(radius, shadow_);
        templateRadius_ = radius;
        templateColor_ = shadow_;
    }
    // Corners of `corner` points from the template, its middle row and column stretched.
    const double corner = radius + kShadowExtent + 1;
    const QRectF area = rect_.translated(0, kShadowOffset).adjusted(-kShadowExtent, -kShadowExtent, kShadowExtent, kShadowExtent);
    if (area.width() < 2 * corner || area.height() < 2 * corner) return;
    const double side = shadowTemplate_.width();
    const double xs[] = {0, corner, side - corner, side};
    const double ys[] = {0, corner, side - corner, side};
    const double xt[] = {area.left(), area.left() + corner, area.right() - corner, area.right()};
    const double yt[] = {area.top(), area.top() + corner, area.bottom() - corner, area.bottom()};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            painter.drawImage(QRectF(xt[column], yt[row], xt[column + 1] - xt[column], yt[row + 1] - yt[row]), shadowTemplate_,
                              QRectF(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]));
}

void PanelBackground::paintEvent(QPaintEvent*) {
    if (rect_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (opaque_) {
        QColor fill = fill_;
        fill.setAlphaF(1);
        painter.fillPath(roundedRect(rect_.adjusted(-1, -1, 1, 1), radius_ + 1), fill);
    } else {
        drawShadow(painter);
        painter.fillPath(roundedRect(rect_, radius_), fill_);
    }
    // The border lies inside the shape, as a layer's border does.
    const double inset = borderWidth_ / 2;
    const double radius = std::max(radius_ - inset, 0.0);
    painter.strokePath(roundedRect(rect_.adjusted(inset, inset, -inset, -inset), radius), QPen(border_, borderWidth_));
}

PanelOverlay::PanelOverlay(CandidatePanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(panel_.textMask_);
    if (const auto& cue = panel_.holdCue_; cue && cue->opacity > 0) {
        const QPointF centre = cue->rect.center();
        const QSizeF size = cue->rect.size() * cue->scale;
        const QRectF rect(centre - QPointF(size.width() / 2, size.height() / 2), size);
        const double radius = 0.32 * std::min(rect.width(), rect.height());
        QColor color = cue->color;
        color.setAlphaF(static_cast<float>(color.alphaF() * cue->opacity));
        QPainterPath patch;
        patch.addRoundedRect(rect, radius, radius);
        painter.fillPath(patch, color);
    }
    panel_.heroGlow_.paint(painter);
    panel_.heroGlow_.paintSheen(painter);
    if (const auto& band = panel_.shimmer_) {
        // The band's locations move from (−0.5, −0.25, 0) to (1.0, 1.25, 1.5).
        const double start = -0.5 + 1.5 * panel_.shimmerOffset_;
        QLinearGradient gradient(band->left() + band->width() * start, 0, band->left() + band->width() * (start + 0.5), 0);
        const ThemeColor back = panel_.theme().backColor;
        const auto color = [&](double alpha) {
            return QColor::fromRgbF(static_cast<float>(back.red), static_cast<float>(back.green),
                                    static_cast<float>(back.blue), static_cast<float>(alpha));
        };
        gradient.setColorAt(0, color(0));
        gradient.setColorAt(0.5, color(0.62));
        gradient.setColorAt(1, color(0));
        painter.fillRect(*band, gradient);
    }
    if (!panel_.crossFade_.isNull() && panel_.crossFadeOpacity_ > 0) {
        painter.setOpacity(panel_.crossFadeOpacity_);
        painter.drawImage(QPointF(0, 0), panel_.crossFade_);
    }
}

} // namespace tovi
