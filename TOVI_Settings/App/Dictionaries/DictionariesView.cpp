/*
 * Assembles the sections of the pane once in the constructor and afterwards updates them in place.
 * Model signals ask refreshSoon_ for a refresh(), which rereads the dictionary metadata and base
 * version and passes the call on to the model rows and the scheme catalogue. The first real
 * showing also starts the load of the vocabulary catalogue, whose result reaches the feeds section
 * through the model's signals and not through this class.
 */
#include "TOVI_Settings/App/Dictionaries/DictionariesView.h"

#include "TOVI_Settings/App/Dictionaries/AddonRow.h"
#include "TOVI_Settings/App/Dictionaries/PackageTexts.h"
#include "TOVI_Settings/App/Dictionaries/RecommendedFeedsSection.h"
#include "TOVI_Settings/App/Dictionaries/SchemeCatalogSection.h"
#include "TOVI_Settings/Kit/ScreenshotScroll.h"
#include "TOVI_Settings/App/Dictionaries/SubscriptionsSection.h"
#include "TOVI_Settings/Kit/LabeledRow.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Packages/DictionaryMetadata.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {

DictionariesView::DictionariesView(SettingsModel& model, const std::optional<QString>& scrollTo, QWidget* parent)
    : CardForm(parent),
      model_(model),
      rawRows_(new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText)),
      version_(PackageTexts::versionLabel({})),
      refreshSoon_(this, [this] { refresh(); }) {
    auto* header = new PaneHeader(QStringLiteral("词库"),
                                  QStringLiteral("内置朙月拼音；AI、互联网等专题词库按需订阅；其他输入方案一键安装。"),
                                  QStringLiteral("books.vertical"));
    addSection(QString(), {header});

    // The base dictionary Debian packages as rime-data-luna-pinyin, with rime-essay.
    auto* label = new QWidget;
    auto* lines = new QVBoxLayout(label);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // rawRows_ is also in this list, so the layout and builtInLines() treat it like the fixed
    // lines; refresh() fills it and decides whether it shows.
    builtInLines_ = {new ThemeLabel(QStringLiteral("朙月拼音 · 基础词库"), Theme::font(TextStyle::body, QFont::Medium),
                                    &Theme::text),
                     new ThemeLabel(QStringLiteral("常用字词、全拼与双拼方案 · LGPL-3.0"), Theme::font(TextStyle::caption),
                                    &Theme::secondaryText),
                     rawRows_};
    for (ThemeLabel* line : builtInLines_) lines->addWidget(line);
    addSection(QStringLiteral("内置"), {new LabeledRow(label, version_)});

    QList<QWidget*> models;
    // Rows keep the registry's order. Each is held twice: modelRows_ serves later refreshes, while
    // the list of plain widgets is what addSection() takes.
    for (const DictionaryPackage& package : model_.registry().packages) {
        if (package.kind != DictionaryPackage::Kind::model) continue;
        auto* row = new AddonRow(model_, package);
        modelRows_.push_back(row);
        models.append(row);
    }
    addSection(QStringLiteral("整句语言模型 · 可选"), models, languageModelsFooter(model_.registry()));

    subscriptions_ = new SubscriptionsSection(model_);
    addSection(subscriptions_);
    feeds_ = new RecommendedFeedsSection(model_);
    addSection(feeds_);
    // This section is given the form itself instead of being passed to addSection(). It must exist
    // before the first refresh() below, which calls it.
    catalog_ = new SchemeCatalogSection(model_, *this);
    ScreenshotScroll::attach(this, scrollTo);

    // The vocabulary sections follow the model themselves.
    connect(&model_, &SettingsModel::revisionChanged, this, [this] { refreshSoon_.request(); });
    connect(&model_, &SettingsModel::packageActivityChanged, this, [this] { refreshSoon_.request(); });
    refresh();
}

QString DictionariesView::languageModelsFooter(const DictionaryRegistry& registry) {
    // A registry without language models (Debian packages none) asks for no download.
    const bool any = std::ranges::any_of(registry.packages, [](const DictionaryPackage& package) {
        return package.kind == DictionaryPackage::Kind::model;
    });
    return any ? QStringLiteral("下载后在「输入习惯 → 整句语言模型」中选用。整句选词在本机完成；默认关闭。")
               : QStringLiteral("此版本没有可下载的整句语言模型。");
}

// Hidden lines are left out: without metadata the result has two lines, with it three, the record
// count last.
QStringList DictionariesView::builtInLines() const {
    QStringList texts;
    for (const ThemeLabel* line : builtInLines_)
        if (!line->isHidden()) texts.append(line->text());
    return texts;
}

QString DictionariesView::builtInValue() const { return version_->text(); }

void DictionariesView::showEvent(QShowEvent* event) {
    CardForm::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and do not count as opening the pane. The flag is set before the load starts, so
    // later showings do not ask again, even if that load fails.
    if (catalogRequested_ || event->spontaneous()) return;
    catalogRequested_ = true;
    // The watcher goes with the pane; the model's fetch runs to its end regardless.
    auto* load = new QFutureWatcher<void>(this);
    // False marks the automatic load, where the refresh button of the feeds section passes true.
    load->setFuture(model_.loadVocabularyCatalog(false));
}

void DictionariesView::refresh() {
    const auto metadata = DictionaryMetadata::load(model_.paths());
    rawRows_->setVisible(metadata.has_value());
    // QLocale groups the digits, so 1234567 reads 1,234,567 in an English locale. The cast picks
    // the integer overload of toString().
    if (metadata) rawRows_->setText(QLocale().toString(qlonglong(metadata->rawRows)) + QStringLiteral(" 条原始记录（未去重）"));
    const auto version = model_.baseDictionaryVersion();
    // Without a known version the row names the installation as the source and does not stay
    // blank.
    version_->setText(version ? QString::fromStdString(*version) : QStringLiteral("随 TOVI 安装"));
    for (AddonRow* row : modelRows_) row->refresh();
    catalog_->refresh();
}

} // namespace tovi
