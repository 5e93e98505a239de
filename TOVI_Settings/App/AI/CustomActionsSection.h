#pragma once

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace tovi {

class KeyedRows;
class SettingsModel;
class SymbolMenuButton;

// The editor of the user's own AI actions of the quick menu (name and prompt
// each), kept in the feature flags: one row per action, kept by its id so a
// field being edited keeps its text, and the menu that adds a preset or a
// blank action. Every edit is one feature-flag update of the stored record.
class CustomActionsSection : public QWidget {
public:
    explicit CustomActionsSection(SettingsModel& model, QWidget* parent = nullptr);

    // (name, prompt) of the actions the menu offers.
    static const std::vector<std::pair<QString, QString>>& presets();

    // Shows the stored actions again.
    void refresh();
    SymbolMenuButton* addButton() const { return addButton_; }

private:
    QWidget* makeRow(const QString& id);

    SettingsModel& model_;
    KeyedRows* rows_;
    SymbolMenuButton* addButton_ = nullptr;
};

} // namespace tovi
