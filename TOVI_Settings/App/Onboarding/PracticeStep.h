#pragma once

#include "TOVI_Settings/App/Onboarding/OnboardingView.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tovi {

class SettingsModel;
class ThemeLabel;

// The assistant's step 6: type each sample phrase's code and open the quick
// menu once, in a field of the window. Each change of the field is checked;
// a passed task moves on by itself 0.9 s later.
class PracticeStep : public QWidget {
    Q_OBJECT

public:
    struct Task {
        QString keys;
        QString title;
        QString hint;
        std::function<bool(const QString& typed, bool menuOpened)> check;
    };

    // `quickMenu`: whether the input method the user types with has TOVI's quick menu.
    PracticeStep(SettingsModel& model, std::vector<OnboardingView::Sample> samples, bool quickMenu,
                 QWidget* parent = nullptr);

    // One task per sample, then opening the quick menu.
    static std::vector<Task> tasks(const std::vector<OnboardingView::Sample>& samples, bool quickMenu);

    // Checks the task shown against the typed text.
    void evaluate(const QString& typed);
    // Shows another task, with an empty, focused field.
    void move(int to);

    int index() const { return index_; }
    const std::set<int>& done() const { return done_; }
    bool menuOpened() const { return menuOpened_; }
    QLineEdit* field() const { return field_; }
    QLabel* keysBadge() const;
    QLabel* titleLabel() const;
    QLabel* hintLabel() const;
    QLabel* passedLabel() const;
    QLabel* deployNotice() const;
    QPushButton* previousButton() const { return previous_; }
    QPushButton* skipButton() const { return skip_; }
    // The progress row's symbol names, one per task.
    QStringList progressSymbols() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void posted(const QString& name, const QVariantMap& info);

private:
    void refresh();
    void setMenuOpened(bool opened);

    SettingsModel& model_;
    bool reduceMotion_;
    std::vector<Task> tasks_;
    int index_ = 0;
    std::set<int> done_;
    bool menuOpened_ = false;
    QWidget* progress_;
    QWidget* notice_;
    ThemeLabel* noticeText_;
    QWidget* card_;
    QLabel* keys_;
    ThemeLabel* title_;
    ThemeLabel* hint_;
    class PracticeField* fieldFrame_;
    QLineEdit* field_;
    QWidget* passed_;
    ThemeLabel* passedText_;
    QPushButton* previous_;
    QPushButton* skip_;
};

} // namespace tovi
