#pragma once

#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Workspace/SchemaDiscovery.h"

#include <QFuture>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QShortcut;

namespace tovi {

class AmbientGlow;
class ErrorBanner;
class OnboardingProgress;
class OnboardingState;
class OnboardingStepArea;
class ProminentButton;

// The first-run assistant: eight steps in a fixed order over a faint glow,
// the progress capsules and a footer with the navigation buttons. Its step and
// the user's answers live in the host's OnboardingState, so they outlive this
// view; it is built anew whenever the assistant is shown.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    enum class Step { welcome, enable, scheme, habits, apps, smart, practice, done };
    static constexpr int lastStep = 7;

    // The user's answers, written once by apply().
    struct Choices {
        std::string schema{SchemaDiscovery::fullPinyinSchema};
        int pageSize = 7;
        std::string layout = "linear";
        bool traditional = false;
        bool aiActions = false;
        bool stats = false;
        bool samplePhrases = true;
        bool importSquirrel = false;

        bool operator==(const Choices&) const = default;
    };

    // A sample phrase: added by apply(), practised on the practice step.
    struct Sample {
        QString code;
        QString text;
        QString title;
        bool operator==(const Sample&) const = default;
    };

    // `finish` ends the assistant (the last step's main button); it opens on
    // `launchStep` when the launch named one.
    OnboardingView(SettingsModel& model, OnboardingState& state, bool reduceMotion, std::function<void()> finish,
                   std::optional<Step> launchStep = std::nullopt, QWidget* parent = nullptr);
    ~OnboardingView() override;

    static std::optional<Step> stepFromRawValue(int rawValue);
    // The window size a step asks for.
    static QSize preferredSize(Step step, const SettingsModel::AppScanPhase& phase, bool hasSuggestions);
    // "--onboarding-step=N": only the first argument with that prefix counts;
    // its last "="-separated component must be a step's number.
    static std::optional<Step> stepFromArguments(const QStringList& arguments);

    // Fills the choices from the workspace, once per presentation.
    void load();
    // Moves by a signed number of steps; nothing beyond the first or last.
    void go(int delta);
    QString primaryTitle() const;
    void primaryAction();
    // "am" gives the product's name; "gw" and "yx" the maker's web address
    // and e-mail address when the build names them.
    static std::vector<Sample> samples();

    // Writes the choices, then moves one step on from wherever the assistant
    // is: the Squirrel import first when wished for and not done yet, then the
    // schema order, page size and layout when they changed, the feature flags
    // and the sample phrases missing from the phrase table. The writes go on
    // after the import even when this view has gone meanwhile.
    QFuture<void> apply();
    // Everything after the import, on the model and the assistant's state.
    static void writeChoices(SettingsModel& model, OnboardingState& state);
    // What Return does: the welcome page's start, else the enabled main button.
    void defaultAction();

    OnboardingState& state() const { return state_; }
    bool reduceMotion() const { return reduceMotion_; }
    QSize preferredSize() const;
    // The widget of the step shown (its header and body, or the welcome page).
    QWidget* stepWidget() const;
    OnboardingProgress* progress() const { return progress_; }
    QWidget* footer() const { return footer_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* skipButton() const { return skip_; }
    ProminentButton* primaryButton() const { return primary_; }
    ErrorBanner* errorBanner() const { return banner_; }

    // Asks the input method's state and the scan again for the footer.
    void refreshFooter();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Step step() const;
    void stepChanged();
    QWidget* content(Step step);
    QWidget* body(Step step);
    void fitWindow(bool animated);

    SettingsModel& model_;
    OnboardingState& state_;
    bool reduceMotion_;
    std::function<void()> finish_;
    Step shownStep_;
    bool fittedOnce_ = false;
    AmbientGlow* glow_;
    OnboardingProgress* progress_;
    OnboardingStepArea* stepArea_;
    QWidget* footer_;
    QPushButton* back_;
    QPushButton* later_;
    QPushButton* skip_;
    ProminentButton* primary_;
    ErrorBanner* banner_;
    QShortcut* returnKey_;
    QShortcut* enterKey_;
};

} // namespace tovi
