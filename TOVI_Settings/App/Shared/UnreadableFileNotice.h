#pragma once

#include "TOVI_Settings/Kit/StatusLabel.h"

#include <filesystem>
#include <functional>
#include <string>

namespace tovi {

class CardForm;
class SettingsModel;

// The warning a pane shows above what it reads from a file of the user's that
// exists but can't be read (SettingsModel::unreadableFileNotice); hidden while
// the file reads. Read again at every revision.
class UnreadableFileNotice : public StatusLabel {
public:
    UnreadableFileNotice(SettingsModel& model, std::filesystem::path file,
                         std::function<bool(const std::string&)> decodes, QWidget* parent = nullptr);
    // For "tovi/features.json" and "tovi/snippets.json".
    static UnreadableFileNotice* forFeatures(SettingsModel& model);
    static UnreadableFileNotice* forSnippets(SettingsModel& model);

    // Adds the notice to the form as a section of its own, shown and hidden with it.
    void addTo(CardForm& form);
    void refresh();

private:
    SettingsModel& model_;
    std::filesystem::path file_;
    std::function<bool(const std::string&)> decodes_;
    QWidget* section_ = nullptr;
};

} // namespace tovi
