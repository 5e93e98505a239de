#pragma once

#include "TOVICore/Packages/DictionaryRegistry.h"

#include <QObject>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>



namespace tovi {

class AddonRow;
class CardForm;
class Collapsible;
class SchemeCard;
class SettingsModel;

// The scheme packages of the registry, one card per schema family under the
// header "输入方案", then the stand-alone dictionaries in a closed group. It
// keeps the edition each card shows while the pane lives and asks before an
// installation replaces installed packages.
class SchemeCatalogSection : public QObject {
public:
    struct Card {
        std::string id;  // the family, else the package id
        std::vector<DictionaryPackage> packages;

        bool operator==(const Card&) const = default;
    };

    // Adds its sections to the form.
    SchemeCatalogSection(SettingsModel& model, CardForm& form);

    // The schema packages grouped by family (else id), in first-occurrence order.
    static std::vector<Card> cards(const DictionaryRegistry& registry);
    // The dictionaries that extend no schema package, in registry order.
    static std::vector<DictionaryPackage> otherDictionaries(const DictionaryRegistry& registry);
    // "安装「A」会替换已安装的「B、C」": the installed conflicts the registry knows.
    static QString confirmTitle(const DictionaryPackage& package, const DictionaryRegistry& registry,
                                const std::function<bool(const std::string&)>& isInstalled);

    // The package the card shows: the user's pick, else the first installed, else the first.
    std::string edition(const Card& card) const;
    void setEdition(const std::string& cardID, const std::string& packageID);
    const std::map<std::string, std::string>& editions() const { return editions_; }

    // Opens the replace confirmation for the package.
    void setConfirm(const DictionaryPackage& package);
    const std::optional<DictionaryPackage>& confirm() const { return confirm_; }
    QMessageBox* confirmation() const { return box_; }
    QString confirmTitle() const;

    const std::vector<SchemeCard*>& schemeCards() const { return schemeCards_; }
    const std::vector<AddonRow*>& addonRows() const { return addonRows_; }
    Collapsible* otherGroup() const { return otherGroup_; }

    void refresh();

private:
    SettingsModel& model_;
    CardForm& form_;
    std::map<std::string, std::string> editions_;
    std::optional<DictionaryPackage> confirm_;
    QPointer<QMessageBox> box_;
    std::vector<SchemeCard*> schemeCards_;
    std::vector<AddonRow*> addonRows_;
    Collapsible* otherGroup_ = nullptr;
};

} // namespace tovi
