/*
 * Builds the texts and controls of one package once, then only switches their visibility. A click
 * goes straight to the model and changes nothing in the row itself; the owner must call refresh()
 * after the model changes, and that call derives the visible controls from the installed record
 * and the running activity.
 */
#include "TOVI_Settings/App/Dictionaries/AddonRow.h"

#include "TOVI_Settings/App/Dictionaries/PackageTexts.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Packages/PackageManager.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovi {

// The parameter is moved from at once, so the later initialisers read package_. This relies on
// package_ being declared before install_ in the class, since members are initialised in
// declaration order.
AddonRow::AddonRow(SettingsModel& model, DictionaryPackage package, QWidget* parent)
    : QWidget(parent),
      model_(model),
      package_(std::move(package)),
      spinner_(new Spinner),
      install_(new QPushButton(package_.kind == DictionaryPackage::Kind::model ? QStringLiteral("下载并安装")
                                                                              : QStringLiteral("安装"))),
      update_(new QPushButton(QStringLiteral("更新"))),
      uninstall_(new QPushButton(QStringLiteral("卸载"))) {
    setObjectName(QString::fromStdString(package_.id));
    const bool isModel = package_.kind == DictionaryPackage::Kind::model;

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(new ThemeLabel(QString::fromStdString(package_.title), Theme::font(TextStyle::body, QFont::Medium),
                                        &Theme::text));
    if (!isModel) titleLine->addWidget(PackageTexts::versionLabel(QString::fromStdString(package_.version())));
    titleLine->addStretch();
    texts->addLayout(titleLine);
    // The audience text, when the package has one, takes the place of the summary.
    auto* description = new ThemeLabel(QString::fromStdString(package_.audience.value_or(package_.summary)),
                                       Theme::font(TextStyle::caption), &Theme::secondaryText);
    description->setWordWrap(true);
    texts->addWidget(description);
    // Only a model gets this line; for a dictionary details_ and installedMark_ stay null, which
    // is why refresh() tests the mark before using it.
    if (isModel) {
        details_ = new QWidget;
        auto* line = new QHBoxLayout(details_);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        if (package_.size) line->addWidget(PackageTexts::detail(PackageTexts::size(*package_.size)));
        line->addWidget(PackageTexts::detail(QString::fromStdString(package_.license)));
        installedMark_ = PackageTexts::detail(QStringLiteral("已安装"), QStringLiteral("checkmark.circle"));
        line->addWidget(installedMark_);
        line->addStretch();
        texts->addWidget(details_);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addLayout(texts, 1);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    for (QWidget* control : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(install_),
                             static_cast<QWidget*>(update_), static_cast<QWidget*>(uninstall_)})
        controls->addWidget(control, 0, Qt::AlignTop);
    row->addLayout(controls);
    row->setAlignment(controls, Qt::AlignTop);

    connect(install_, &QPushButton::clicked, this, [this] { model_.install(package_); });
    // An update is the same call as a first install: package_ holds the registry's entry, and so
    // the version to move to.
    connect(update_, &QPushButton::clicked, this, [this] { model_.install(package_); });
    connect(uninstall_, &QPushButton::clicked, this, [this] { model_.uninstall(package_); });
    refresh();
}

// While the package is busy only the spinner shows, so no second action can be started from this
// row. Otherwise a missing package shows install, and an installed one shows uninstall, with
// update beside it if a model's version differs.
void AddonRow::refresh() {
    const auto installed = PackageManager(model_.paths(), DictionaryRegistry::bundled()).installed(package_.id);
    const bool busy = model_.packageActivity().contains(package_.id);
    const bool isModel = package_.kind == DictionaryPackage::Kind::model;
    if (installedMark_) installedMark_->setVisible(installed.has_value());
    spinner_->setVisible(busy);
    install_->setVisible(!busy && !installed);
    // The versions are compared for inequality, not order: with 1.0 installed and 1.1 in the
    // registry the button shows, and it would also show the other way round.
    update_->setVisible(!busy && installed && isModel && installed->version != package_.version());
    uninstall_->setVisible(!busy && installed);
}

} // namespace tovi
