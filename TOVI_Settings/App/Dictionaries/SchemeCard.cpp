/*
 * Builds one card for a group of package editions and keeps it in step with the model. The
 * constructor lays the widgets out once; refresh() then asks the catalogue section which edition
 * to show, reads the installed record, the pending schemas and the running activity, and sets
 * texts, colours and visibility from them. Picking an edition goes to the section, which stores it
 * and calls refresh() back, so the card itself keeps just the index it last resolved. Installing
 * goes either straight to the model or through the section's replace confirmation, depending on
 * which conflicts are installed.
 */
#include "TOVI_Settings/App/Dictionaries/SchemeCard.h"

#include "TOVI_Settings/App/Dictionaries/PackageTexts.h"
#include "TOVI_Settings/Kit/Badge.h"
#include "TOVI_Settings/Kit/LinkLabel.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Packages/PackageManager.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

// The model and the catalogue section are held by reference and must outlive the card. The card
// must carry at least one package, because the selection falls back to index 0.
SchemeCard::SchemeCard(SettingsModel& model, SchemeCatalogSection::Card card, SchemeCatalogSection& catalog,
                       QWidget* parent)
    : QWidget(parent),
      model_(model),
      card_(std::move(card)),
      catalog_(catalog),
      icon_(new SymbolLabel(QStringLiteral("character.book.closed.fill"), &Theme::secondaryText, 20, QSize(26, 24))),
      name_(new ThemeLabel({}, Theme::font(TextStyle::body, QFont::DemiBold), &Theme::text)),
      badge_(new Badge({})),
      version_(PackageTexts::versionLabel({})),
      summary_(new ThemeLabel({}, Theme::font(TextStyle::callout), &Theme::text)),
      audience_(new QWidget),
      audienceText_(new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText)),
      details_(new QWidget),
      detailsLine_(new QHBoxLayout(details_)),
      activity_(new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::accentText)),
      spinner_(new Spinner),
      install_(new ProminentButton(QStringLiteral("安装"))),
      primary_(new ProminentButton(QStringLiteral("设为主方案"))),
      manage_(new QToolButton),
      menu_(new QMenu(manage_)) {
    setObjectName(QString::fromStdString(card_.id));

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(name_, 0, Qt::AlignVCenter);
    titleLine->addWidget(badge_, 0, Qt::AlignVCenter);
    titleLine->addWidget(version_, 0, Qt::AlignVCenter);
    titleLine->addStretch();

    auto* main = new QVBoxLayout;
    main->setSpacing(6);
    main->addLayout(titleLine);
    // A card with one package gets no picker: editions_ stays null, and refresh() tests for that.
    if (card_.packages.size() > 1) {
        QList<Segmented::Segment> segments;
        // Segments follow the order of card_.packages, so the index reported by the picker is also
        // the package's index. An edition without a label of its own shows its title.
        for (const DictionaryPackage& package : card_.packages)
            segments.append({text(package.edition.value_or(package.title)), {}});
        editions_ = new Segmented(segments);
        main->addWidget(editions_, 0, Qt::AlignLeft);
        connect(editions_, &Segmented::activated, this,
                [this](int index) { catalog_.setEdition(card_.id, card_.packages.at(size_t(index)).id); });
    }
    summary_->setWordWrap(true);
    main->addWidget(summary_);
    auto* audienceRow = new QHBoxLayout(audience_);
    audienceRow->setContentsMargins(0, 0, 0, 0);
    audienceRow->setSpacing(4);
    // The icon is as wide as the font's ascent and as tall as one text line. With top alignment it
    // therefore stays beside the first line when the text wraps.
    const QFontMetrics audienceMetrics(audienceText_->font());
    audienceRow->addWidget(new SymbolLabel(QStringLiteral("person.crop.circle"), &Theme::secondaryText,
                                           audienceMetrics.ascent(), QSize(audienceMetrics.ascent(), audienceMetrics.height())),
                           0, Qt::AlignTop);
    audienceText_->setWordWrap(true);
    audienceRow->addWidget(audienceText_, 1);
    main->addWidget(audience_);
    detailsLine_->setContentsMargins(0, 0, 0, 0);
    detailsLine_->setSpacing(10);
    main->addWidget(details_);
    main->addWidget(activity_);

    manage_->setText(QStringLiteral("管理"));
    manage_->setPopupMode(QToolButton::InstantPopup);
    manage_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    manage_->setAutoRaise(true);
    manage_->setMenu(menu_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    // These controls share one line and refresh() decides which of them show: the spinner alone
    // while busy, otherwise either the install button or the manage button, the latter perhaps
    // with the primary button.
    for (QWidget* control : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(install_),
                             static_cast<QWidget*>(primary_), static_cast<QWidget*>(manage_)})
        actions->addWidget(control, 0, Qt::AlignTop);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(main, 1);
    row->addLayout(actions);
    row->setAlignment(actions, Qt::AlignTop);

    // selected() is evaluated at the click, so the button acts on the edition shown then, not on
    // the one shown when the card was built.
    connect(install_, &QPushButton::clicked, this, [this] { install(selected()); });
    connect(primary_, &QPushButton::clicked, this, [this] {
        // front() on an empty list would be undefined behaviour. A package with several schemas
        // makes its first one primary.
        if (!selected().schemas.empty()) model_.makePrimary(selected().schemas.front());
    });
    // Must come last: by now the layouts have given the controls a parent. Calling
    // setVisible(true) on a widget without one would open it as a window of its own.
    refresh();
}

// For example, "甲乙 · 丙" on a card of two editions has its separator at index 2, so the name is
// "甲乙"; the picker tells the editions apart. A title without the separator is returned whole.
QString SchemeCard::displayName(const DictionaryPackage& package, size_t editionCount) {
    const QString title = text(package.title);
    if (editionCount < 2) return title;
    const qsizetype cut = title.indexOf(QStringLiteral(" · "));
    return cut < 0 ? title : title.left(cut);
}

// Conflict ids that the registry does not know are skipped. An edition of this card is recognised
// by an equal title, not by its id. With nothing left to name the result is nullopt, so the caller
// can omit the whole label.
std::optional<QString> SchemeCard::conflictNames(const DictionaryPackage& package,
                                                 const std::vector<DictionaryPackage>& card,
                                                 const DictionaryRegistry& registry) {
    QStringList titles;
    for (const std::string& id : package.conflicts.value_or(std::vector<std::string>{})) {
        const auto conflict = registry.package(id);
        if (!conflict) continue;
        const bool ownEdition = std::any_of(card.begin(), card.end(),
                                            [&](const DictionaryPackage& edition) { return edition.title == conflict->title; });
        if (!ownEdition) titles.append(text(conflict->title));
    }
    if (titles.isEmpty()) return std::nullopt;
    return QStringLiteral("「") + titles.join(QStringLiteral("」「")) + QStringLiteral("」");
}

const DictionaryPackage& SchemeCard::selected() const { return card_.packages.at(selected_); }

// One installed conflict is enough to hand over to the confirmation, and other editions of the
// same card count here although conflictNames() leaves them out. After setConfirm() nothing is
// installed until the user agrees in the dialog.
void SchemeCard::install(const DictionaryPackage& package) {
    const PackageManager packages(model_.paths(), DictionaryRegistry::bundled());
    for (const std::string& id : package.conflicts.value_or(std::vector<std::string>{})) {
        if (packages.installed(id)) return catalog_.setConfirm(package);
    }
    model_.install(package);
}

// Safe to call repeatedly: each run derives the state anew and overwrites what the last one set.
// The selection is resolved first, because everything below describes the selected package.
void SchemeCard::refresh() {
    const std::string chosen = catalog_.edition(card_);
    const auto found = std::find_if(card_.packages.begin(), card_.packages.end(),
                                    [&](const DictionaryPackage& package) { return package.id == chosen; });
    // An id that is not on this card falls back to the first package. With packages a, b, c and
    // the chosen id c, the index is 2.
    selected_ = found == card_.packages.end() ? 0 : size_t(found - card_.packages.begin());
    const DictionaryPackage& package = selected();

    const auto installed = PackageManager(model_.paths(), DictionaryRegistry::bundled()).installed(package.id);
    const auto pending = model_.reader().pendingSchemas();
    // In use means installed and owning the first pending schema; a later place in the list does
    // not count. With pending schemas b, a, a package that provides only a is shown as installed,
    // while one that provides b and c is in use.
    const bool primary = installed && !pending.empty() &&
                         std::find(package.schemas.begin(), package.schemas.end(), pending.front()) != package.schemas.end();
    const auto activity = model_.packageActivity().find(package.id);
    const bool busy = activity != model_.packageActivity().end();

    icon_->setColor(primary ? &Theme::accentText : &Theme::secondaryText);
    name_->setText(displayName(package, card_.packages.size()));
    // Without an installed record neither branch runs and the badge keeps its old text and
    // colours; hiding it below is what makes that harmless.
    if (primary) {
        badge_->setText(QStringLiteral("正在使用"));
        badge_->setColors(&Theme::accentText, &Theme::accent);
    } else if (installed) {
        badge_->setText(QStringLiteral("已安装"));
        badge_->setColors(&Theme::success, &Theme::success);
    }
    badge_->setVisible(installed.has_value());
    // The installed version takes precedence over the one in the registry. With 1.0 installed and
    // 1.2 offered, the label reads 1.0 and the menu offers the update to 1.2.
    version_->setText(text(installed ? installed->version : package.version()));
    if (editions_) editions_->setValue(int(selected_));
    summary_->setText(text(package.summary));
    audience_->setVisible(package.audience.has_value());
    audienceText_->setText(text(package.audience.value_or("")));
    // The details depend on the package and the registry, not on the installation state, so they
    // are rebuilt only when another edition is shown. This spares the widgets on the refreshes in
    // between.
    if (detailsFor_ != package.id) fillDetails(package);
    activity_->setVisible(busy);
    // The iterator may be dereferenced only while busy; otherwise it is the map's end.
    activity_->setText(busy ? text(activity->second) : QString());

    spinner_->setVisible(busy);
    install_->setVisible(!busy && !installed);
    primary_->setVisible(!busy && installed && !primary && !package.schemas.empty());
    manage_->setVisible(!busy && installed);
    fillMenu(package, installed ? std::optional(installed->version) : std::nullopt);
}

// Records the package id first, which is what lets refresh() skip the rebuild next time.
void SchemeCard::fillDetails(const DictionaryPackage& package) {
    detailsFor_ = package.id;
    // takeAt() hands over the layout item but deleting the item does not delete its widget, so
    // both are released separately. The widgets go through deleteLater() and thus live until
    // control returns to the event loop.
    while (QLayoutItem* item = detailsLine_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (package.size) detailsLine_->addWidget(PackageTexts::detail(PackageTexts::size(*package.size)));
    detailsLine_->addWidget(PackageTexts::detail(text(package.license)));
    // The link appears only when webAddress() yields an address for the homepage text.
    if (const auto homepage = LinkLabel::webAddress(text(package.homepage)))
        detailsLine_->addWidget(new LinkLabel(QStringLiteral("主页"), QStringLiteral("arrow.up.right.square"), *homepage,
                                              TextStyle::caption2));
    if (const auto names = conflictNames(package, card_.packages, model_.registry()))
        detailsLine_->addWidget(PackageTexts::detail(QStringLiteral("与") + *names + QStringLiteral("互相替换"),
                                                     QStringLiteral("arrow.left.arrow.right"), &Theme::warning));
    detailsLine_->addStretch();
}

// Refilled on each refresh, since its entries depend on the installed version, the add-on's state
// and the running activity. Without an installed version the menu stays empty, and refresh() hides
// its button.
void SchemeCard::fillMenu(const DictionaryPackage& package, const std::optional<std::string>& installedVersion) {
    menu_->clear();
    if (!installedVersion) return;
    // The versions are compared for difference, not for order. The update goes directly to the
    // model, without the conflict question that install() may ask.
    if (*installedVersion != package.version()) {
        // The action keeps a copy of the package, so it still refers to the edition it was made
        // for, whatever the card selects later.
        menu_->addAction(QStringLiteral("更新到 ") + text(package.version()), this,
                         [this, package] { model_.install(package); });
    }
    // Only the first package in registry order that names this one in addonFor gets an entry.
    const auto& packages = model_.registry().packages;
    const auto addon = std::find_if(packages.begin(), packages.end(),
                                    [&](const DictionaryPackage& other) { return other.addonFor == package.id; });
    if (addon != packages.end()) {
        const bool addonInstalled =
            PackageManager(model_.paths(), DictionaryRegistry::bundled()).installed(addon->id).has_value();
        // The captured add-on is a copy too, so the action does not depend on an iterator into the
        // registry's list.
        QAction* update = menu_->addAction(addonInstalled ? QStringLiteral("重新更新词库")
                                                          : QStringLiteral("只更新词库（") + text(addon->version()) +
                                                                QStringLiteral("）"),
                                           this, [this, addon = *addon] { model_.install(addon); });
        // A second install of the add-on while one runs would race the first.
        update->setEnabled(!model_.packageActivity().contains(addon->id));
    }
    menu_->addAction(QStringLiteral("卸载"), this, [this, package] { model_.uninstall(package); });
}

QString SchemeCard::name() const { return name_->text(); }
// isHidden() reports the card's own decision to hide the badge. isVisible() would also be false
// while the surrounding pane is not on screen, and the text would be lost.
QString SchemeCard::badgeText() const { return badge_->isHidden() ? QString() : badge_->text(); }
QString SchemeCard::version() const { return version_->text(); }
QString SchemeCard::activityText() const { return activity_->isHidden() ? QString() : activity_->text(); }

} // namespace tovi
