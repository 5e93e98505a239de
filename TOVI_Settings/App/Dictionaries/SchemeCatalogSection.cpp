/*
 * Groups the registry's packages into scheme cards and stand-alone dictionary rows, adds both to
 * the form, and holds the state the cards share: the picked edition for each card and the package
 * awaiting confirmation. Cards read their edition from here and report picks and replacing
 * installations back. A pick is stored and the card refreshed; a replacement opens a dialog whose
 * outcome reaches the model through signals. The grouping is done once, in the constructor, while
 * refresh() only updates the existing cards and rows.
 */
#include "TOVI_Settings/App/Dictionaries/SchemeCatalogSection.h"

#include "TOVI_Settings/App/Dictionaries/AddonRow.h"
#include "TOVI_Settings/App/Dictionaries/SchemeCard.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/Collapsible.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Packages/PackageManager.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovi {

using Kind = DictionaryPackage::Kind;

// The form becomes the QObject parent, so the section is destroyed along with it.
SchemeCatalogSection::SchemeCatalogSection(SettingsModel& model, CardForm& form)
    : QObject(&form), model_(model), form_(form) {
    QList<QWidget*> cardRows;
    for (const Card& card : cards(model_.registry())) {
        // The card calls edition() on this section from its own constructor. That works because
        // the members are initialised before this body runs; the edition map is still empty, so an
        // installed edition or the first one is chosen.
        auto* schemeCard = new SchemeCard(model_, card, *this);
        schemeCards_.push_back(schemeCard);
        cardRows.append(schemeCard);
    }
    auto* header = new QLabel(QStringLiteral("输入方案"));
    header->setObjectName(QStringLiteral("schemes"));
    auto* footer = new QLabel(QStringLiteral("日常用一个方案就够了。装好后点「设为主方案」，或在「输入方案」里调整顺序。"
                                             "安装或卸载后自动部署；被替换的同名文件会备份到 tovi/backup/。"));
    footer->setWordWrap(true);
    form_.addSection(header, cardRows, footer);

    const auto others = otherDictionaries(model_.registry());
    // With nothing to list, the group is not created and otherGroup() stays null.
    if (others.empty()) return;
    auto* group = new QWidget;
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(20, 4, 0, 0);
    rows->setSpacing(14);
    for (const DictionaryPackage& package : others) {
        auto* row = new AddonRow(model_, package);
        addonRows_.push_back(row);
        rows->addWidget(row);
    }
    otherGroup_ = new Collapsible(QStringLiteral("其他词库（一般用不到）"), group);
    form_.addSection(nullptr, {otherGroup_}, nullptr);
}

// Packages a (family x), b (no family) and c (family x) give the cards x with a and c, then b with
// b alone. Each card starts with the package that created it, so its list is not empty.
std::vector<SchemeCatalogSection::Card> SchemeCatalogSection::cards(const DictionaryRegistry& registry) {
    std::vector<Card> cards;
    for (const DictionaryPackage& package : registry.packages) {
        if (package.kind != Kind::schema) continue;
        const std::string key = package.family.value_or(package.id);
        const auto found = std::find_if(cards.begin(), cards.end(), [&](const Card& card) { return card.id == key; });
        if (found != cards.end()) found->packages.push_back(package);
        else cards.push_back({key, {package}});
    }
    return cards;
}

std::vector<DictionaryPackage> SchemeCatalogSection::otherDictionaries(const DictionaryRegistry& registry) {
    std::vector<DictionaryPackage> others;
    // Add-ons are left out here because SchemeCard::fillMenu() looks them up through addonFor.
    for (const DictionaryPackage& package : registry.packages)
        if (package.kind == Kind::dictionary && !package.addonFor) others.push_back(package);
    return others;
}

QString SchemeCatalogSection::confirmTitle(const DictionaryPackage& package, const DictionaryRegistry& registry,
                                           const std::function<bool(const std::string&)>& isInstalled) {
    QStringList names;
    for (const std::string& id : package.conflicts.value_or(std::vector<std::string>{})) {
        const auto conflict = registry.package(id);
        if (conflict && isInstalled(id)) names.append(QString::fromStdString(conflict->title));
    }
    // Both values are filled in by a single arg() call, so a title that itself contains "%2" is
    // not substituted again.
    return QStringLiteral("安装「%1」会替换已安装的「%2」")
        .arg(QString::fromStdString(package.title), names.join(QStringLiteral("、")));
}

// A pick wins even when another edition is installed. The final front() relies on the card holding
// at least one package, which cards() ensures.
std::string SchemeCatalogSection::edition(const Card& card) const {
    if (const auto picked = editions_.find(card.id); picked != editions_.end()) return picked->second;
    const PackageManager packages(model_.paths(), DictionaryRegistry::bundled());
    for (const DictionaryPackage& package : card.packages)
        if (packages.installed(package.id)) return package.id;
    return card.packages.front().id;
}

void SchemeCatalogSection::setEdition(const std::string& cardID, const std::string& packageID) {
    // Stored before the refresh, because the card reads its edition back through edition().
    editions_[cardID] = packageID;
    for (SchemeCard* card : schemeCards_)
        if (card->card().id == cardID) card->refresh();
}

// Empty when no confirmation is pending. The installed state is read at the time of the call.
QString SchemeCatalogSection::confirmTitle() const {
    if (!confirm_) return {};
    const PackageManager packages(model_.paths(), DictionaryRegistry::bundled());
    return confirmTitle(*confirm_, model_.registry(), [&](const std::string& id) { return packages.installed(id).has_value(); });
}

void SchemeCatalogSection::setConfirm(const DictionaryPackage& package) {
    // Closing the old dialog runs its finished handler at once, which clears confirm_. The new
    // package must therefore be stored afterwards, yet before the text is set, as confirmTitle()
    // reads it.
    if (box_) box_->close();
    confirm_ = package;
    box_ = new QMessageBox(&form_);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    box_->setWindowModality(Qt::WindowModal);
    box_->setIcon(QMessageBox::Warning);
    box_->setText(confirmTitle());
    box_->setInformativeText(QStringLiteral("同名文件会先备份到 tovi/backup/，之后可以重新安装原来的方案。"));
    QPushButton* replace = box_->addButton(QStringLiteral("替换并安装"), QMessageBox::AcceptRole);
    // As the sole button with the reject role, it is also what Escape and closing the window stand
    // for.
    box_->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // The handler below needs the pointer of its own dialog, since box_ may point to a newer one
    // by the time it runs.
    QMessageBox* box = box_;
    // QMessageBox emits buttonClicked before finished, so confirm_ still holds the package here.
    connect(box, &QMessageBox::buttonClicked, this, [this, replace](QAbstractButton* button) {
        if (button == replace && confirm_) model_.installReplacing(*confirm_);
    });
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box_ == box) confirm_.reset();
    });
    // open() returns immediately; the answer arrives only through the two connections above.
    box_->open();
}

void SchemeCatalogSection::refresh() {
    for (SchemeCard* card : schemeCards_) card->refresh();
    for (AddonRow* row : addonRows_) row->refresh();
}

} // namespace tovi
