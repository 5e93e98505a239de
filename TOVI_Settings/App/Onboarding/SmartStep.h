#pragma once

#include <QWidget>

namespace tovi {

class FeatureToggle;
class OnboardingState;

// The assistant's step 5: AI actions, usage statistics and the sample
// phrases, each a switch that only records the wish.
class SmartStep : public QWidget {
public:
    explicit SmartStep(OnboardingState& state, QWidget* parent = nullptr);

    FeatureToggle* aiActions() const { return aiActions_; }
    FeatureToggle* stats() const { return stats_; }
    FeatureToggle* samplePhrases() const { return samplePhrases_; }

    void refresh();

private:
    OnboardingState& state_;
    FeatureToggle* aiActions_;
    FeatureToggle* stats_;
    FeatureToggle* samplePhrases_;
};

} // namespace tovi
