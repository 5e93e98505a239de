#pragma once

#include "TOVI_Settings/Kit/LabelButton.h"

namespace tovi {

// "新手引导": clears the user default "onboarding.completed", so the onboarding
// host shows the first-run assistant again.
class RerunOnboardingButton : public LabelButton {
public:
    explicit RerunOnboardingButton(QWidget* parent = nullptr);

    static constexpr const char* completedKey = "onboarding.completed";
};

} // namespace tovi
