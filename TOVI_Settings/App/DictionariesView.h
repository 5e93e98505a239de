#pragma once

#include "TOVI_Settings/Kit/CardForm.h"

#include <vector>

namespace tovi {

class AddonRow;
class SchemeCatalogSection;
class SettingsModel;
class ThemeLabel;

// The dictionaries pane: the built-in base dictionary, the optional sentence
// language models and the scheme package catalogue, in one scrolling form.
// Model changes refresh it in place once per turn of the event loop, so a
// button is never deleted inside its own click.
class DictionariesView : public CardForm {
public:
    explicit DictionariesView(SettingsModel& model, QWidget* parent = nullptr);

    // The built-in row's label lines as shown, and its value.
    QStringList builtInLines() const;
    QString builtInValue() const;
    const std::vector<AddonRow*>& modelRows() const { return modelRows_; }
    SchemeCatalogSection& catalog() const { return *catalog_; }

    void refresh();

private:
    void scheduleRefresh();

    SettingsModel& model_;
    std::vector<ThemeLabel*> builtInLines_;
    ThemeLabel* rawRows_;
    ThemeLabel* version_;
    std::vector<AddonRow*> modelRows_;
    SchemeCatalogSection* catalog_;
    bool refreshScheduled_ = false;
};

} // namespace tovi
