#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace tovi {

class OnboardingGlowRing;
class ProminentButton;

// The assistant's first page: the brand mark inside its turning ring, the
// greeting and "开始设置". On first showing, everything fades in together while
// the mark grows to full size and the texts rise into place.
class WelcomeStep : public QWidget {
public:
    WelcomeStep(bool reduceMotion, std::function<void()> start, QWidget* parent = nullptr);

    ProminentButton* startButton() const { return button_; }
    OnboardingGlowRing* ring() const { return ring_; }
    // How far the entrance has come: 0 before it, 1 once shown.
    double shown() const { return shown_; }
    const QVariantAnimation& entrance() const { return entrance_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setShown(double shown);

    bool reduceMotion_;
    double shown_ = -1;
    bool started_ = false;
    OnboardingGlowRing* ring_;
    class BrandImage* mark_;
    QWidget* texts_;
    QVBoxLayout* textsLayout_;
    QGraphicsOpacityEffect* textsOpacity_;
    ProminentButton* button_;
    QGraphicsOpacityEffect* buttonOpacity_;
    QVariantAnimation entrance_;
};

} // namespace tovi
