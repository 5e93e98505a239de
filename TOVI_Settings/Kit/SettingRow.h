#pragma once

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/SettingCatalog.h"

#include "TOVI_Settings/Kit/LabeledRow.h"

#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;

namespace tovi {

class SettingsModel;

// One catalogue setting: its title, a dot when the user customised it, its
// description, the control of its kind and a button that removes the
// customisation. Every edit goes through the model at once; after every model
// write the row reads the value and the customised flag afresh and updates its
// control in place, so focus and a text being typed survive. Controls write
// only on user actions, so a refresh writes nothing.
class SettingRow : public LabeledRow {
public:
    SettingRow(SettingsModel& model, SettingCatalog::Setting setting, QWidget* parent = nullptr);

    const SettingCatalog::Setting& setting() const { return setting_; }
    void refresh();

    // The control of the setting's kind; nullptr for a custom setting.
    QWidget* control() const { return control_; }
    QWidget* customizedMark() const { return mark_; }
    QAbstractButton* resetButton() const { return resetButton_; }

    // Segmented for at most three options whose titles count fewer than 13
    // user-perceived characters together; no options count as segmented.
    static bool isSegmented(const std::vector<SettingCatalog::Option>& options);
    // The text of a list's elements that have one; nothing for other values.
    static QStringList items(const std::optional<ConfigValue>& value);
    // A list text split at ASCII commas, each component trimmed of spaces and tabs, empty components dropped.
    static ConfigValue listFromText(const QString& text);

private:
    using Update = std::function<void(const std::optional<ConfigValue>&)>;

    // Each builds the control of its kinds and sets update_, which shows a value in it.
    QWidget* buildControl();
    QWidget* boolControl();
    QWidget* intControl();
    QWidget* doubleControl();
    QWidget* enumControl();
    QWidget* colorControl();
    QWidget* hotkeyControl();
    QWidget* textControl();
    QWidget* listControl();
    QWidget* gramModelControl();

    void write(const ConfigValue& value);

    SettingsModel& model_;
    SettingCatalog::Setting setting_;
    QWidget* control_;
    QWidget* mark_;
    QAbstractButton* resetButton_;
    Update update_;
};

} // namespace tovi
