#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <string>
#include <vector>

namespace tovi {

class ChoiceCard;
class FlowChips;
class OnboardingState;
class SettingsModel;
class Switch;
class ThemeLabel;

// The assistant's step 2: full pinyin or one of the installed double-pinyin
// schemes, and the import of an existing Squirrel folder when there is one
// that was never imported. Edits only the choices' schema and import wish.
class SchemeStep : public QWidget {
public:
    struct Scheme {
        std::string id;
        QString title;
    };

    SchemeStep(SettingsModel& model, OnboardingState& state, QWidget* parent = nullptr);

    // The double-pinyin schemes the assistant knows, in the order offered.
    static const std::vector<Scheme>& doublePinyin();
    // Those of them installed in the workspace.
    std::vector<Scheme> offered() const;

    ChoiceCard* fullPinyinCard() const { return full_; }
    ChoiceCard* doublePinyinCard() const { return double_; }
    QWidget* chooser() const { return chooser_; }
    FlowChips* chips() const { return chips_; }
    QWidget* importCard() const { return importCard_; }
    Switch* importSwitch() const { return import_; }
    ThemeLabel* importTitle() const { return importTitle_; }
    ThemeLabel* importDetail() const { return importDetail_; }

    void refresh();

private:
    void chooseDouble();

    SettingsModel& model_;
    OnboardingState& state_;
    bool reduceMotion_;
    ChoiceCard* full_;
    ChoiceCard* double_;
    QWidget* chooser_;
    FlowChips* chips_;
    QWidget* importCard_;
    ThemeLabel* importTitle_;
    ThemeLabel* importDetail_;
    Switch* import_;
};

} // namespace tovi
