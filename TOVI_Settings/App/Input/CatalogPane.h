#pragma once

#include "TOVI_Settings/App/Shared/Pane.h"
#include "TOVI_Settings/Kit/CardForm.h"

#include "TOVICore/Workspace/SettingCatalog.h"

#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovi {

class Notice;
class SettingsModel;
class ThemeLabel;

// A pane made from the settings catalogue ("general", "switching", "spelling",
// "keys"): its header, then one setting row for every setting of the group
// named like the pane. The general pane adds the output-script and punctuation
// flags, the keys pane the quick-menu hold key and splits its rows into the
// schema menu's hot keys and the rest; the spelling pane names the main schema
// its switches write to. Feature flags are read from disk on every model
// write and written through the model.
class CatalogPane : public CardForm {
public:
    CatalogPane(SettingsModel& model, Pane pane, QWidget* parent = nullptr);
    // Lists the settings of another catalogue than the model's.
    CatalogPane(SettingsModel& model, Pane pane, const SettingCatalog& catalog, QWidget* parent = nullptr);

    // Settings no catalogue pane lists because another view shows them.
    static const std::set<std::string>& shownElsewhere();
    static QString subtitle(Pane pane);
    // The group's settings in catalogue order, without custom ones and those shown elsewhere.
    static std::vector<SettingCatalog::Setting> listedSettings(const SettingCatalog& catalog, Pane pane);

    Pane pane() const { return pane_; }
    // The spelling pane's notice naming the main schema; empty while hidden or on other panes.
    QString notice() const;
    // The general pane's help texts of the output script and of the
    // punctuation, naming the keys the deployed schema switches them with.
    static QString scriptHelp(const std::optional<QString>& howToSwitch, bool ownInputMethod);
    static QString punctuationHelp(const std::optional<QString>& howToSwitch, bool ownInputMethod);

    void refresh();

private:
    SettingsModel& model_;
    Pane pane_;
    QWidget* noticeSection_ = nullptr;
    Notice* notice_ = nullptr;
    ThemeLabel* scriptHelp_ = nullptr;
    ThemeLabel* punctuationHelp_ = nullptr;
};

} // namespace tovi
