#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/CardForm.h"

#include <optional>
#include <vector>

namespace tovi {

class AddonRow;
struct DictionaryRegistry;
class RecommendedFeedsSection;
class SchemeCatalogSection;
class SettingsModel;
class SubscriptionsSection;
class ThemeLabel;

// The dictionaries pane: the built-in base dictionary, the optional sentence
// language models, the vocabulary subscriptions, the catalogue's feeds and the
// scheme package catalogue, in one scrolling form. Model changes refresh it in
// place once per turn of the event loop, so a button is never deleted inside
// its own click. When first shown it loads the vocabulary catalogue; leaving
// the pane only drops its interest in that load.
class DictionariesView : public CardForm {
public:
    // `scrollTo`: the objectName of a view the pane scrolls to after each
    // showing (pictures of the pane scrolled down).
    explicit DictionariesView(SettingsModel& model, const std::optional<QString>& scrollTo = std::nullopt,
                              QWidget* parent = nullptr);

    // The built-in row's label lines as shown, and its value.
    QStringList builtInLines() const;
    QString builtInValue() const;
    const std::vector<AddonRow*>& modelRows() const { return modelRows_; }
    // The language-model section's footer: where to choose a downloaded
    // model, or, when the registry offers none, that there is none.
    static QString languageModelsFooter(const DictionaryRegistry& registry);
    SchemeCatalogSection& catalog() const { return *catalog_; }
    SubscriptionsSection* subscriptions() const { return subscriptions_; }
    RecommendedFeedsSection* feeds() const { return feeds_; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:

    SettingsModel& model_;
    std::vector<ThemeLabel*> builtInLines_;
    ThemeLabel* rawRows_;
    ThemeLabel* version_;
    std::vector<AddonRow*> modelRows_;
    SubscriptionsSection* subscriptions_;
    RecommendedFeedsSection* feeds_;
    SchemeCatalogSection* catalog_;
    DeferredRefresh refreshSoon_;
    bool catalogRequested_ = false;
};

} // namespace tovi
