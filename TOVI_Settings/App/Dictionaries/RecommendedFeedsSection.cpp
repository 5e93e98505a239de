/*
 * Shows the catalogue's feeds that can still be added, with a header for refreshing and a footer
 * for explanation or error. Each of five model signals requests a deferred refresh(), which
 * rereads the model, updates the header and footer in place and builds the feed rows anew. Clicks
 * only call the model; the resulting change comes back through those signals. The label for an
 * empty list is the one row that is kept and moved in and out of the card.
 */
#include "TOVI_Settings/App/Dictionaries/RecommendedFeedsSection.h"

#include "TOVI_Settings/App/Dictionaries/PackageTexts.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/LinkLabel.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovi {
namespace {

// The footer's normal text; refresh() puts the catalogue error in its place while there is one.
const QString explanation = QStringLiteral("这些是基础词库之外的补充词，可随词表版本扩充。目录登记版本与 SHA-256，下载校验通过才会使用；"
                                           "已订阅词库按设定频率跟进新版本。");

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

RecommendedFeedsSection::RecommendedFeedsSection(SettingsModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      refreshSoon_(this, [this] { refresh(); }),
      updated_(new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText)),
      refresh_(PackageTexts::headerButton(QStringLiteral("刷新目录"), QStringLiteral("arrow.clockwise"))),
      homepage_(new LinkLabel(QStringLiteral("官网"), QStringLiteral("arrow.up.right.square"), QUrl(), TextStyle::callout)),
      empty_(new ThemeLabel({}, Theme::font(TextStyle::callout), &Theme::secondaryText)),
      footer_(new ThemeLabel(explanation, Theme::font(TextStyle::caption), &Theme::secondaryText)) {
    setObjectName(QStringLiteral("feeds"));
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(6);
    headerRow->addWidget(new QLabel(QStringLiteral("可添加词库")));
    headerRow->addWidget(updated_);
    headerRow->addStretch();
    headerRow->addWidget(refresh_);
    headerRow->addWidget(homepage_);
    empty_->setWordWrap(true);
    footer_->setWordWrap(true);
    // The section starts without rows; refresh() supplies them through setRows().
    CardForm::makeSection(this, header, {}, footer_);
    connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.loadVocabularyCatalog(true); });
    // The refresh is deferred because it replaces the rows: run directly from a signal raised by
    // an add click, it could delete the button whose click is still being handled.
    for (const auto changed : {&SettingsModel::revisionChanged, &SettingsModel::subscriptionActivityChanged,
                               &SettingsModel::catalogRefreshingChanged, &SettingsModel::vocabularyCatalogChanged,
                               &SettingsModel::catalogErrorChanged})
        connect(&model_, changed, this, [this] { refreshSoon_.request(); });
    refresh();
}

QString RecommendedFeedsSection::feedSymbol(const std::optional<std::string>& category) {
    // An empty optional compares unequal to any string, so a feed without a category gets the
    // globe like every category other than "ai".
    return category == "ai" ? QStringLiteral("sparkles") : QStringLiteral("globe.asia.australia");
}

void RecommendedFeedsSection::refresh() {
    const auto& catalog = model_.vocabularyCatalog();
    // The subscriptions are read anew each time, so the offer follows what has been added or
    // removed since. Without a catalogue the offer is empty.
    offered_ = catalog ? catalog->availableFeeds(SubscriptionManager(model_.paths()).subscriptions())
                       : std::vector<VocabularyCatalog::Feed>{};

    updated_->setVisible(catalog && catalog->updated);
    if (catalog && catalog->updated) updated_->setText(QStringLiteral("目录 ") + text(*catalog->updated));
    // Refreshing is blocked both while the catalogue loads and while subscription work is running.
    refresh_->setEnabled(!model_.catalogRefreshing() && !model_.subscriptionActivity());
    // The home page comes unsigned from the network: only a web address becomes a link.
    const auto address = catalog && catalog->homepage ? LinkLabel::webAddress(text(catalog->homepage->absoluteString()))
                                                      : std::nullopt;
    homepage_->setVisible(address.has_value());
    if (address) homepage_->setUrl(*address);

    // Text and colour are set in both cases, so the explanation returns once the error is gone. An
    // error does not clear the list: feeds of a catalogue the model still holds remain on offer.
    warning_ = model_.catalogError().has_value();
    footer_->setText(warning_ ? text(*model_.catalogError()) : explanation);
    footer_->setColor(warning_ ? &Theme::warning : &Theme::secondaryText);

    QList<QWidget*> rows;
    // The old buttons go with their rows, so their pointers are dropped first; feedRow() then
    // refills the list in the order of offered_.
    addButtons_.clear();
    if (offered_.empty()) {
        // An empty offer has two causes. If the catalogue lists three feeds and none is left to
        // offer, the text says all are added; with no catalogue, or one without feeds, it suggests
        // a refresh or a custom link.
        empty_->setText(catalog && !catalog->feeds.empty() ? QStringLiteral("目录中的词库均已添加，可在上方管理更新。")
                                                           : QStringLiteral("暂无可添加词库。请刷新目录，或添加自定义链接。"));
        rows.append(empty_);
    } else {
        // Kept out of the card that is about to go, so that it outlives it.
        empty_->hide();
        empty_->setParent(this);
        const bool canAdd = model_.canAddSubscription();
        for (const VocabularyCatalog::Feed& feed : offered_) rows.append(feedRow(feed, canAdd));
    }
    CardForm::setRows(this, rows);
    // An earlier refresh with feeds may have hidden the label, so it is shown again, and only now
    // that setRows() has put it in the card.
    if (offered_.empty()) empty_->show();
}

// Besides building the row this appends its button to addButtons_, so it must run once per feed in
// each refresh.
QWidget* RecommendedFeedsSection::feedRow(const VocabularyCatalog::Feed& feed, bool canAdd) {
    auto* row = new QWidget;
    row->setObjectName(text(feed.id));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(new ThemeLabel(text(feed.name), Theme::font(TextStyle::body, QFont::Medium), &Theme::text));
    if (feed.entries)
        titleLine->addWidget(new ThemeLabel(QStringLiteral("%1 条补充词").arg(*feed.entries), Theme::font(TextStyle::caption),
                                            &Theme::secondaryText));
    titleLine->addStretch();
    texts->addLayout(titleLine);
    auto* description = new ThemeLabel(text(feed.description), Theme::font(TextStyle::caption), &Theme::secondaryText);
    description->setWordWrap(true);
    texts->addWidget(description);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(10);
    // The update stamp is preferred and the version stands in for it: a feed with only version "3"
    // reads "更新于 3". With neither, the item is left out.
    if (const auto& stamp = feed.updated ? feed.updated : feed.version)
        meta->addWidget(PackageTexts::detail(QStringLiteral("更新于 ") + text(*stamp), QStringLiteral("clock")));
    if (feed.size) meta->addWidget(PackageTexts::detail(PackageTexts::size(*feed.size)));
    if (feed.sha256) meta->addWidget(PackageTexts::detail(QStringLiteral("SHA-256 校验"), QStringLiteral("checkmark.shield")));
    meta->addStretch();
    texts->addLayout(meta);

    auto* add = new QPushButton(QStringLiteral("添加"));
    add->setEnabled(canAdd);
    addButtons_.push_back(add);
    // The feed is captured by value because offered_ is replaced at the next refresh, which would
    // leave a reference dangling while the button still exists.
    connect(add, &QPushButton::clicked, this, [this, feed] {
        model_.addSubscription(feed.url.absoluteString(), feed.name, feed);
    });

    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(12);
    line->addWidget(new SymbolLabel(feedSymbol(feed.category), &Theme::accentText, 18, QSize(26, 22)), 0, Qt::AlignTop);
    line->addLayout(texts, 1);
    line->addWidget(add, 0, Qt::AlignTop);
    return row;
}

QString RecommendedFeedsSection::updatedText() const { return updated_->isHidden() ? QString() : updated_->text(); }
// The label keeps its last text while feeds are listed, so the offer decides here and not the
// label.
QString RecommendedFeedsSection::emptyText() const { return offered_.empty() ? empty_->text() : QString(); }
QString RecommendedFeedsSection::footerText() const { return footer_->text(); }
std::vector<QPushButton*> RecommendedFeedsSection::addButtons() const { return addButtons_; }

} // namespace tovi
