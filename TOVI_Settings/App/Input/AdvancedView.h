#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/PaneColumn.h"
#include "TOVICore/Workspace/ConfigTarget.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace tovi {

class LabelButton;
class RerunOnboardingButton;
class SettingsModel;
class Spinner;
class ThemeLabel;

// The "advanced" pane: the hand-written patch layer of the default
// configuration, of each enabled schema or of the frontend as YAML. Saving
// checks the text, writes it with automatic deploys paused, has the tool try a
// deploy on a copy of the workspace and puts the previous files back when that
// fails.
class AdvancedView : public PaneColumn {
public:
    explicit AdvancedView(SettingsModel& model, QWidget* parent = nullptr);

    // (id, title) of each configuration offered, in order.
    static std::vector<std::pair<std::string, QString>> targets(const std::vector<std::string>& enabledSchemas);
    // "default", "tovi" (the frontend) or a schema id.
    static ConfigTarget configTarget(const std::string& id);

    const std::string& target() const { return target_; }
    bool isValidating() const { return validating_; }
    const std::optional<QString>& validation() const { return validation_; }

    QComboBox* targetPicker() const { return picker_; }
    QPlainTextEdit* editor() const { return editor_; }
    ThemeLabel* message() const { return message_; }
    QPushButton* revertButton() const { return revert_; }
    QPushButton* saveButton() const { return save_; }
    LabelButton* userFolderButton() const { return userFolder_; }
    LabelButton* logsButton() const { return logs_; }
    RerunOnboardingButton* onboardingButton() const { return onboarding_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Fills the editor with the target's layer, or a template when it has none.
    void load();
    // Loads the layer again when it changed on disk and the editor holds no edits.
    void followFile();
    void save();
    void refreshTargets();
    void setValidation(std::optional<QString> validation);
    void setValidating(bool validating);
    void updateButtons();
    void applyColors();
    void openFolder(const std::filesystem::path& folder) const;
    // Step 11 of every save that paused the deploys: reaches the pane only if
    // it still exists.
    static void endSave(SettingsModel& model, AdvancedView* view);

    SettingsModel& model_;
    std::string target_ = "default";
    QString loadedText_;
    // The layer's bytes as last read or written (absent: no file), to tell a
    // change made elsewhere.
    std::optional<std::string> loadedBytes_;
    std::optional<QString> validation_;
    bool validating_ = false;
    DeferredRefresh refreshSoon_{this, [this] {
        refreshTargets();
        followFile();
    }};

    QComboBox* picker_;
    LabelButton* userFolder_;
    LabelButton* logs_;
    RerunOnboardingButton* onboarding_;
    QPlainTextEdit* editor_;
    ThemeLabel* message_;
    QPushButton* revert_;
    QPushButton* save_;
    Spinner* spinner_;
};

} // namespace tovi
