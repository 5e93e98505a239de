#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QStackedLayout;

namespace tovi {

class AppState;
class OnboardingState;
class OnboardingView;
class SettingsModel;

// The window's central widget: the window's content, or in its place the
// first-run assistant until the user has finished it once. The About pane
// shows the content even while the assistant is presented; any other pane
// brings the assistant back as it was. Clearing the completion flag presents
// a fresh assistant again. Changes of page cross-fade.
class OnboardingHost : public QWidget {
    Q_OBJECT

public:
    // The user-defaults key of the completion flag.
    static inline const QString completedKey = QStringLiteral("onboarding.completed");

    // Takes `content` (the window's content) as its first page. `arguments`
    // are the launch's, the program first.
    OnboardingHost(SettingsModel& model, AppState& appState, QStringList arguments, QWidget* content,
                   QWidget* parent = nullptr);
    ~OnboardingHost() override;

    // "--onboarding" presents it whatever the flag says; else a finished
    // assistant stays away, and so does it once for a launch that names a pane.
    static bool initiallyPresented(const QStringList& arguments, bool completed);

    OnboardingState& state() const { return *state_; }
    bool presented() const { return presented_; }
    // The About pane is selected: the content shows while presented.
    bool bypassed() const;
    bool showsAssistant() const { return presented_ && !bypassed(); }
    QWidget* content() const { return content_; }
    // The assistant's view while it is shown, else nothing.
    OnboardingView* assistant() const { return assistant_; }

    // Ends the assistant: marks it finished, fades to the content and gives
    // the window back its frame from before.
    void finish();

private:
    void updatePage(bool animated);
    void defaultsChanged(const QString& key);
    // Fades a picture of the page that was shown out over the new one.
    void fadeOut(const QPixmap& picture);

    SettingsModel& model_;
    AppState& appState_;
    const QStringList arguments_;
    QWidget* content_;
    OnboardingState* state_;
    QStackedLayout* pages_;
    bool completed_;  // the flag as last seen
    bool presented_;
    OnboardingView* assistant_ = nullptr;
};

} // namespace tovi
