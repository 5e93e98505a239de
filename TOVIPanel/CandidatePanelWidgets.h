#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

namespace tovi {

class CandidatePanel;

// The panel's top-level window; it paints the busy ring below everything else.
class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(CandidatePanel& panel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CandidatePanel& panel_;
};

// The panel's fill, border and shadow, below the candidate view. The shadow
// (blur radius 16, offset (0, 3)) is blurred once per corner radius and colour
// and stretched to the shape, since the view repaints on every keystroke. An
// opaque background (for a window without a compositor, cut to the shape) has
// no shadow, and its fill covers the shape's edge pixels fully.
class PanelBackground final : public QWidget {
public:
    explicit PanelBackground(QWidget* parent);

    void setShape(const QRectF& rect, double radius);
    void setStyle(const QColor& fill, const QColor& border, double borderWidth, const QColor& shadow, bool opaque);
    QRectF shapeRect() const { return rect_; }
    double radius() const { return radius_; }
    QColor border() const { return border_; }
    double borderWidth() const { return borderWidth_; }
    bool isOpaque() const { return opaque_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF rect_;
    double radius_ = 0;
    QColor fill_;
    QColor border_;
    double borderWidth_ = 1;
    QColor shadow_;
    bool opaque_ = false;
    QImage shadowTemplate_;  // a blurred rounded square, cut into nine parts when drawn
    double templateRadius_ = -1;
    QColor templateColor_;

    void drawShadow(QPainter& painter);
};

// Over the candidate view, clipped to the content shape: the hold cue, the hero
// ring with its sheen, the busy shimmer and the picture a fade crosses from.
class PanelOverlay final : public QWidget {
public:
    PanelOverlay(CandidatePanel& panel, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CandidatePanel& panel_;
};

} // namespace tovi
