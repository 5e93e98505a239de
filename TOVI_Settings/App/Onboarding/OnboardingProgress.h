#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tovi {

// The assistant's progress: one capsule per step after the welcome page,
// filled up to the current step, the current one wider. Changes of step
// glide with a spring, or take a short ease-out when motion is reduced.
class OnboardingProgress : public QWidget {
public:
    OnboardingProgress(int step, bool reduceMotion, QWidget* parent = nullptr);

    static constexpr int capsuleCount = 7;
    static constexpr int currentWidth = 26;
    static constexpr int otherWidth = 14;
    static constexpr int capsuleHeight = 5;
    static constexpr int spacing = 6;

    int step() const { return step_; }
    void setStep(int step);
    // The capsule's rectangle once the change has settled.
    QRectF capsuleRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double capsuleWidth(int index, int step) const;

    int step_;
    int from_;
    double progress_ = 1;
    QVariantAnimation change_;
};

} // namespace tovi
