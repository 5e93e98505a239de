#pragma once

#include "TOVICore/Workspace/AppRecommendations.h"

#include <QWidget>

class QCheckBox;
class QGraphicsOpacityEffect;

namespace tovi {

class Segmented;
class SettingsModel;

// One per-application suggestion on one line: a checkbox that ticks it, the
// application's icon and name, the rule's extra options, and the mode it
// starts in. Unticked rows are dimmed. Every change goes to the model, and
// the row follows the model's copy of its suggestion.
class SuggestionRow : public QWidget {
public:
    SuggestionRow(SettingsModel& model, AppRecommendations::Suggestion suggestion, QWidget* parent = nullptr);

    // The options the rule sets besides the mode ("Vim 模式 · 不内联 · 英文标点").
    static QString extras(const AppRecommendations::Suggestion& suggestion);

    QCheckBox* checkbox() const { return checkbox_; }
    Segmented* modePicker() const { return mode_; }

private:
    void display(const AppRecommendations::Suggestion& suggestion);

    SettingsModel& model_;
    AppRecommendations::Suggestion suggestion_;
    QCheckBox* checkbox_;
    Segmented* mode_;
    QGraphicsOpacityEffect* dimmed_;
};

} // namespace tovi
