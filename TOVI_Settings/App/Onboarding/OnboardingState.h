#pragma once

#include "TOVI_Settings/App/Onboarding/OnboardingView.h"

#include <QObject>

namespace tovi {

// The first-run assistant's state, owned by the host: the step, the answers
// being edited, the answers as loaded, whether they were loaded for this
// presentation and whether they are being written. It outlives the assistant's
// view, so the About pane and back keeps the step and the answers.
class OnboardingState : public QObject {
    Q_OBJECT

public:
    using Step = OnboardingView::Step;
    using Choices = OnboardingView::Choices;

    using QObject::QObject;

    Step step() const { return step_; }
    void setStep(Step step) {
        if (step == step_) return;
        step_ = step;
        emit stepChanged();
    }
    const Choices& choices() const { return choices_; }
    void setChoices(Choices choices) {
        if (choices == choices_) return;
        choices_ = std::move(choices);
        emit choicesChanged();
    }
    const Choices& initial() const { return initial_; }
    void setInitial(Choices initial) {
        if (initial == initial_) return;
        initial_ = std::move(initial);
        emit initialChanged();
    }
    bool loaded() const { return loaded_; }
    void setLoaded(bool loaded) {
        if (loaded == loaded_) return;
        loaded_ = loaded;
        emit loadedChanged();
    }
    bool applying() const { return applying_; }
    void setApplying(bool applying) {
        if (applying == applying_) return;
        applying_ = applying;
        emit applyingChanged();
    }

    // Moves by a signed number of steps; false (and nothing) beyond the ends.
    bool go(int delta) {
        const int target = static_cast<int>(step_) + delta;
        const auto next = OnboardingView::stepFromRawValue(target);
        if (!next) return false;
        setStep(*next);
        return true;
    }

    // Back to the welcome page with the default answers, not loaded.
    void reset() {
        setStep(Step::welcome);
        setChoices({});
        setInitial({});
        setLoaded(false);
        setApplying(false);
    }

signals:
    void stepChanged();
    void choicesChanged();
    void initialChanged();
    void loadedChanged();
    void applyingChanged();

private:
    Step step_ = Step::welcome;
    Choices choices_;
    Choices initial_;
    bool loaded_ = false;
    bool applying_ = false;
};

} // namespace tovi
