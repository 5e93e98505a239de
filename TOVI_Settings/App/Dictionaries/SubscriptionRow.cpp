/*
 * Shows one vocabulary subscription as a row: its name, counts, address, dates, recent words and
 * last error, with a picker for the update interval and a remove button. The constructor builds
 * the contents once from its own copy of the subscription, adding a description when the catalogue
 * has a matching feed. User actions go to the model by subscription id and do not alter that copy.
 * Afterwards only two things change in place: setBusy() switches the remove button, and appearance
 * changes recolour the address.
 */
#include "TOVI_Settings/App/Dictionaries/SubscriptionRow.h"

#include "TOVI_Settings/App/Dictionaries/PackageTexts.h"
#include "TOVI_Settings/Kit/Badge.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/Formats.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Fractions of a millisecond are cut off: 1,500,900 microseconds after the epoch become 1500 ms.
QDateTime dateTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

ThemeLabel* small(const QString& value, ThemeLabel::Color color = &Theme::secondaryText) {
    return new ThemeLabel(value, Theme::font(TextStyle::caption), color);
}

// The interval choices, in the core's order.
QString intervalTitle(VocabularySubscription::UpdateInterval interval) {
    switch (interval.value()) {
    case VocabularySubscription::UpdateInterval::daily: return QStringLiteral("每天自动更新");
    case VocabularySubscription::UpdateInterval::weekly: return QStringLiteral("每周自动更新");
    case VocabularySubscription::UpdateInterval::manual: return QStringLiteral("仅手动更新");
    }
    // Reached only by a value outside the listed cases, which then gets an empty title.
    return {};
}

} // namespace

// The address label reads item_ after the parameter has been moved into it, so item_ must be
// declared before address_ in the class: members are initialised in declaration order, not in the
// order written here.
SubscriptionRow::SubscriptionRow(SettingsModel& model, VocabularySubscription item, QWidget* parent)
    : QWidget(parent),
      model_(model),
      item_(std::move(item)),
      address_(new ElidedLabel(text(item_.url.absoluteString()), Qt::ElideMiddle)),
      interval_(new QComboBox),
      remove_(new QPushButton(QStringLiteral("移除"))) {
    setObjectName(text(item_.id));
    // Stays empty when no catalogue is loaded or no feed matches; the row then lacks the catalogue
    // tag and the description. The first match wins.
    std::optional<VocabularyCatalog::Feed> feed;
    if (const auto& catalog = model_.vocabularyCatalog()) {
        const auto found = std::find_if(catalog->feeds.begin(), catalog->feeds.end(),
                                        [&](const VocabularyCatalog::Feed& candidate) { return candidate.matches(item_); });
        if (found != catalog->feeds.end()) feed = *found;
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(new ThemeLabel(text(item_.name), Theme::font(TextStyle::body, QFont::Medium), &Theme::text));
    titleLine->addWidget(small(QStringLiteral("%1 条补充词").arg(item_.entryCount)));
    if (feed) titleLine->addWidget(small(QStringLiteral("目录词库")));
    // Zero new entries show no badge, so "+0" cannot appear.
    if (item_.newEntries >= 1)
        titleLine->addWidget(new Badge(QStringLiteral("+%1 新词").arg(item_.newEntries), &Theme::success, &Theme::success));
    titleLine->addStretch();
    texts->addLayout(titleLine);
    if (feed) {
        ThemeLabel* description = small(text(feed->description));
        description->setWordWrap(true);
        texts->addWidget(description);
    }
    address_->setFont(Theme::font(TextStyle::caption));
    applyAddressColor();
    texts->addWidget(address_);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(10);
    if (item_.remoteUpdated) {
        const QDateTime updated = dateTime(*item_.remoteUpdated);
        // The relative date is computed once, against the time the row is built, and does not
        // advance while the row is shown. The tooltip carries the full date.
        QWidget* label = PackageTexts::detail(
            QStringLiteral("词库更新于 ") + Formats::relativeDate(updated, QDateTime::currentDateTime()),
            QStringLiteral("clock"));
        label->setToolTip(Formats::fullDateMediumTime(updated));
        meta->addWidget(label);
    }
    if (item_.lastChecked)
        meta->addWidget(PackageTexts::detail(QStringLiteral("检查于 ") +
                                             Formats::mediumDateShortTime(dateTime(*item_.lastChecked))));
    meta->addStretch();
    texts->addLayout(meta);
    if (!item_.recentWords.empty()) {
        QStringList words;
        // Takes at most the first eight words: a list of 3 shows 3, a list of 12 shows 8.
        for (size_t i = 0; i < std::min<size_t>(8, item_.recentWords.size()); ++i) words.append(text(item_.recentWords[i]));
        ThemeLabel* recent = small(QStringLiteral("最近新增：") + words.join(QStringLiteral("、")));
        recent->setWordWrap(true);
        // Wrapped text is limited to two lines. With a line spacing of 16 pixels the label grows
        // to 32 at most, and further lines are cut off.
        recent->setMaximumHeight(QFontMetrics(recent->font()).lineSpacing() * 2);
        texts->addWidget(recent);
    }
    if (item_.lastError) {
        QWidget* failure = PackageTexts::detail(text(*item_.lastError), QStringLiteral("exclamationmark.triangle.fill"),
                                                &Theme::warning);
        texts->addWidget(failure);
    }

    // The items follow allCases(), so a combo box index can be turned back into an interval by
    // position.
    for (const auto interval : VocabularySubscription::UpdateInterval::allCases())
        interval_->addItem(intervalTitle(interval), QString::fromStdString(interval.rawValue()));
    // Uses the interval's numeric value as the index, which is right only as long as the values
    // count from 0 in the order of allCases().
    interval_->setCurrentIndex(int(item_.updateInterval().value()));
    interval_->setToolTip(QStringLiteral("自动检查新版本的频率"));
    // Sized to its fixed intervals as it first shows (following its contents,
    // it sized itself again 20 ms later and laid the pane out once more).
    interval_->setFont(Theme::font(TextStyle::callout));
    remove_->setFont(Theme::font(TextStyle::callout));
    auto* controls = new QVBoxLayout;
    controls->setSpacing(6);
    controls->addWidget(interval_, 0, Qt::AlignRight);
    controls->addWidget(remove_, 0, Qt::AlignRight);
    controls->addStretch();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    // The icon is top-aligned so that it stays beside the title line however many lines the texts
    // take.
    row->addWidget(new SymbolLabel(QStringLiteral("antenna.radiowaves.left.and.right"), &Theme::accentText, 18, QSize(26, 22)),
                   0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addLayout(controls);

    activateOnListSelection(interval_);
    // activated is emitted for choices by the user, not for setCurrentIndex(), so preselecting the
    // stored interval does not write it back to the model.
    connect(interval_, &QComboBox::activated, this, [this](int index) {
        model_.setSubscriptionInterval(item_.id, VocabularySubscription::UpdateInterval::allCases().at(size_t(index)));
    });
    connect(remove_, &QPushButton::clicked, this, [this] { model_.removeSubscription(item_.id); });
    // A row built while an update is already running starts with removal disabled. Nothing here
    // follows later changes, so the owner has to call setBusy() for them.
    setBusy(model_.subscriptionActivity().has_value());
}

// Only removal is blocked while busy; the interval can still be changed.
void SubscriptionRow::setBusy(bool busy) { remove_->setEnabled(!busy); }

// The theme labels are handed a colour function, but the address label gets a fixed colour in its
// palette, which has to be replaced when the appearance changes.
void SubscriptionRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) applyAddressColor();
}

void SubscriptionRow::applyAddressColor() {
    // Starts from the label's current palette so that its other colour roles are kept. If the
    // colour is already right, it returns without setting the palette, which spares a needless
    // update.
    QPalette palette = address_->palette();
    if (palette.color(QPalette::WindowText) == Theme::secondaryText()) return;
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    address_->setPalette(palette);
}

} // namespace tovi
