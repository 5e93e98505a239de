#pragma once

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace tovi {

// The assistant's ring around the brand mark: the outline of a rounded square
// painted with a turning colour gradient over a soft glow of the same colours.
// The widget leaves room around the square for the glow; the square sits in
// its centre.
class OnboardingGlowRing : public QWidget {
public:
    OnboardingGlowRing(double size, double lineWidth, double blur, QWidget* parent = nullptr);

    // The gradient's stops: blue, cyan, green, amber and back.
    static const std::vector<QColor>& colors();

    double ringSize() const { return size_; }
    double cornerRadius() const { return 0.26 * size_; }
    // Degrees the gradient has turned.
    double angle() const { return angle_; }
    bool isTurning() const { return turning_.state() == QAbstractAnimation::Running; }
    // Painted opacity of the whole ring.
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Motion is looked up each time the ring comes on screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRectF square() const;
    QPainterPath outline() const;
    // The outline in white, blurred; coloured by the gradient when painted.
    const QImage& glowMask();

    double size_;
    double lineWidth_;
    double blur_;
    double angle_ = 0;
    double opacity_ = 1;
    QImage glowMask_;
    QVariantAnimation turning_;
};

} // namespace tovi
