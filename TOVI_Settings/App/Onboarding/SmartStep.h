#pragma once

#include "TOVI_Settings/App/Onboarding/OnboardingView.h"

#include <QWidget>

#include <vector>

namespace tovi {

class FeatureToggle;
class Notice;
class OnboardingState;

// The assistant's step 5: AI actions, usage statistics and the sample
// phrases, each a switch that only records the wish.
class SmartStep : public QWidget {
public:
    // `notice`, when given, stands above the switches: a desktop frontend
    // doesn't read the first two.
    explicit SmartStep(OnboardingState& state, Notice* notice = nullptr, QWidget* parent = nullptr);

    FeatureToggle* aiActions() const { return aiActions_; }
    FeatureToggle* stats() const { return stats_; }
    FeatureToggle* samplePhrases() const { return samplePhrases_; }

    // The sample-phrase switch's text, naming only the rows this build adds.
    static QString samplePhrasesDetail(const std::vector<OnboardingView::Sample>& samples);

    void refresh();

private:
    OnboardingState& state_;
    FeatureToggle* aiActions_;
    FeatureToggle* stats_;
    FeatureToggle* samplePhrases_;
};

} // namespace tovi
