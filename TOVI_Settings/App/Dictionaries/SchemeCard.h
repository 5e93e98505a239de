#pragma once

#include "TOVI_Settings/App/Dictionaries/SchemeCatalogSection.h"

#include <QWidget>

#include <optional>

class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QToolButton;

namespace tovi {

class Badge;
class Segmented;
class Spinner;
class SymbolLabel;
class ThemeLabel;

// One card of the scheme catalogue: a schema family with its editions, the
// chosen edition's state (not installed, installed, in use, busy) and its
// actions. Named after the card id; refresh() reads the installed record, the
// primary schema and the activity afresh and refills the "管理" menu.
class SchemeCard : public QWidget {
public:
    SchemeCard(SettingsModel& model, SchemeCatalogSection::Card card, SchemeCatalogSection& catalog,
               QWidget* parent = nullptr);

    // The part of the title before its first " · " on a card of several
    // editions; the whole title on a card of one.
    static QString displayName(const DictionaryPackage& package, size_t editionCount);
    // "「A」「B」": the registry titles of the conflicts that are not editions of this card.
    static std::optional<QString> conflictNames(const DictionaryPackage& package,
                                                const std::vector<DictionaryPackage>& card,
                                                const DictionaryRegistry& registry);

    const SchemeCatalogSection::Card& card() const { return card_; }
    // The edition shown now.
    const DictionaryPackage& selected() const;
    // Asks first when the package replaces an installed one, else installs it.
    void install(const DictionaryPackage& package);
    void refresh();

    QString name() const;
    // The badge's text; empty while none shows.
    QString badgeText() const;
    QString version() const;
    QString activityText() const;
    Segmented* editionPicker() const { return editions_; }
    Spinner* spinner() const { return spinner_; }
    QPushButton* installButton() const { return install_; }
    QPushButton* primaryButton() const { return primary_; }
    QToolButton* manageButton() const { return manage_; }
    QMenu* manageMenu() const { return menu_; }
    QWidget* details() const { return details_; }

private:
    void fillDetails(const DictionaryPackage& package);
    void fillMenu(const DictionaryPackage& package, const std::optional<std::string>& installedVersion);

    SettingsModel& model_;
    SchemeCatalogSection::Card card_;
    SchemeCatalogSection& catalog_;
    size_t selected_ = 0;
    std::string detailsFor_;
    SymbolLabel* icon_;
    ThemeLabel* name_;
    Badge* badge_;
    ThemeLabel* version_;
    Segmented* editions_ = nullptr;
    ThemeLabel* summary_;
    QWidget* audience_;
    ThemeLabel* audienceText_;
    QWidget* details_;
    QHBoxLayout* detailsLine_;
    ThemeLabel* activity_;
    Spinner* spinner_;
    QPushButton* install_;
    QPushButton* primary_;
    QToolButton* manage_;
    QMenu* menu_;
};

} // namespace tovi
