#pragma once

#include "TOVI_Settings/App/Onboarding/OnboardingView.h"

#include "TOVIPanel/PanelState.h"
#include "TOVIPanel/PanelTheme.h"

#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;

namespace tovi {

class OnboardingState;
class PanelPreview;
class Segmented;
class SettingsModel;

// The assistant's step 3: layout, page size and script as segmented rows
// beside a live preview of the real candidate panel. Edits only those three
// answers; the preview follows them, the workspace and the appearance.
class HabitsStep : public QWidget {
public:
    HabitsStep(SettingsModel& model, OnboardingState& state, bool reduceMotion, QWidget* parent = nullptr);

    // The configured theme for the appearance, in the chosen layout with its
    // sizes capped (font 15, label and comment 12, line spacing 3).
    static PanelTheme previewTheme(const SettingsModel& model, const OnboardingView::Choices& choices, bool dark);
    // "ni hao" over the first min(page size, 9) sample texts, converted to
    // traditional characters when chosen.
    static PanelState previewState(const OnboardingView::Choices& choices);
    // 300 for the stacked layout, 150 otherwise.
    static int boxHeight(const OnboardingView::Choices& choices);
    // The box's height for the choices, tall enough for the whole preview.
    int fittedBoxHeight(const OnboardingView::Choices& choices) const;

    Segmented* layoutPicker() const { return layout_; }
    Segmented* pageSizePicker() const { return pageSize_; }
    Segmented* scriptPicker() const { return script_; }
    PanelPreview* preview() const { return preview_; }
    QWidget* previewBox() const { return box_; }

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    Segmented* addRow(QHBoxLayout* rows, const QString& title, const QStringList& segments);
    void choose(const std::function<void(OnboardingView::Choices&)>& change);

    SettingsModel& model_;
    OnboardingState& state_;
    Segmented* layout_;
    Segmented* pageSize_;
    Segmented* script_;
    QWidget* box_;
    PanelPreview* preview_;
    QVariantAnimation boxHeight_;
};

} // namespace tovi
