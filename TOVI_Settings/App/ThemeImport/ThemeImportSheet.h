#pragma once

#include "TOVICore/Workspace/ThemeImportPlan.h"
#include "TOVICore/Workspace/ThemePackage.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tovi {

class PanelPreview;
class Segmented;
class SettingsModel;
class ThemeLabel;

// The confirmation of a queued theme: the theme on a light and a dark desktop,
// what importing it will do, the modes to enable it for and whether its layout
// is taken over; then cancel, import only, or import and enable. It writes
// nothing itself and closes only when its theme leaves the model's queue.
class ThemeImportSheet : public QDialog {
public:
    ThemeImportSheet(SettingsModel& model, ThemePackage::Decoded decoded, ThemeImportPlan::Target target,
                     bool adoptLayout, QWidget* parent = nullptr);

    // "作者 X" or "未署名", then the built-in sentence or "ID <id>", joined by " · ".
    static QString subtitle(const ThemePackage& package, bool isBuiltIn);
    // The low-contrast note, only below 3.0.
    static std::optional<QString> contrastNote(double ratio);

    // The link payload of the theme shown: the sheet's identity.
    const std::string& payload() const { return payload_; }
    ThemeImportPlan::Target target() const { return target_; }
    bool adoptsLayout() const { return adoptLayout_; }
    // The notes shown, in order.
    QStringList notes() const;
    QString title() const;
    QString subtitleText() const;
    QString queueCaption() const;
    QPushButton* cancelButton() const { return cancel_; }
    // nullptr-free: hidden for a built-in scheme.
    QPushButton* importOnlyButton() const { return importOnly_; }
    QPushButton* enableButton() const { return enable_; }
    QCheckBox* layoutBox() const { return layoutBox_; }
    Segmented* targetPicker() const { return picker_; }
    PanelPreview* lightPreview() const { return lightPreview_; }

    void refresh();
    // Asks the model to drop the theme; the sheet closes when it has.
    void reject() override;
    void done(int result) override;

private:
    bool effectiveLayout() const;
    void confirm(bool activate);
    void closeWhenGone();

    SettingsModel& model_;
    ThemePackage::Decoded decoded_;
    std::string payload_;
    ThemeImportPlan::Target target_;
    bool adoptLayout_;
    bool closing_ = false;
    QLabel* title_;
    ThemeLabel* subtitle_;
    PanelPreview* lightPreview_;
    PanelPreview* darkPreview_;
    QWidget* contrast_;
    ThemeLabel* contrastText_;
    QWidget* replacement_;
    ThemeLabel* replacementText_;
    QWidget* skipped_;
    ThemeLabel* skippedText_;
    QCheckBox* layoutBox_;
    ThemeLabel* layoutText_;
    Segmented* picker_;
    ThemeLabel* caption_;
    QPushButton* cancel_;
    QPushButton* importOnly_;
    QPushButton* enable_;
};

} // namespace tovi
