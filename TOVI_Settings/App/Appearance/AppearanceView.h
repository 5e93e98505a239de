#pragma once

#include "TOVI_Settings/Kit/CardForm.h"

#include <QString>

#include <optional>

class QLabel;

namespace tovi {

class ConfigValue;
class PanelPreview;
class SchemeGallery;
class Segmented;
class SettingsModel;
class Switch;

// The "外观" pane: a live candidate panel drawn as the next deploy will show it,
// light or dark (following the desktop until a mode is chosen), with a warning
// when its text would be hard to read; the colour-scheme gallery of that mode;
// the rows of the user's own scheme while it is selected; the layout, font and
// size settings; and the panel's menu button. Redrawn after every model write
// and every change of appearance.
class AppearanceView : public CardForm {
public:
    // `scrollTo`: the objectName of a view the pane scrolls to after each
    // showing (pictures of the pane scrolled down).
    AppearanceView(SettingsModel& model, std::optional<bool> previewDark = std::nullopt,
                   const std::optional<QString>& scrollTo = std::nullopt, QWidget* parent = nullptr);

    // The warning for a minimum text contrast, only below 3.0.
    static std::optional<QString> contrastWarning(double ratio);
    // Whether the light scheme key names the user's own scheme.
    static bool showsOwnScheme(const ConfigValue& frontend);

    // The mode previewed: the chosen one, else the desktop's.
    bool isDark() const;
    std::optional<bool> previewDark() const { return previewDark_; }
    // The warning shown; empty while none.
    QString warning() const;

    Segmented* modePicker() const { return modePicker_; }
    PanelPreview* preview() const { return preview_; }
    QWidget* backdrop() const { return backdrop_; }
    SchemeGallery* gallery() const { return gallery_; }
    // The "我的配色" section, hidden while the own scheme isn't selected.
    QWidget* ownSchemeSection() const { return ownSection_; }
    Switch* menuButtonSwitch() const { return menuSwitch_; }

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    QList<QWidget*> rows(const QStringList& ids);

    SettingsModel& model_;
    std::optional<bool> previewDark_;
    Segmented* modePicker_;
    QWidget* backdrop_;
    PanelPreview* preview_;
    QWidget* warning_;
    QLabel* warningText_;
    SchemeGallery* gallery_;
    QWidget* ownSection_;
    bool ownRowsShown_ = false;
    Switch* menuSwitch_;
};

} // namespace tovi
