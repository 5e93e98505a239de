/*
 * Keeps a card of subscription rows in step with the stored list and the model's state. The
 * constructor builds the long-lived widgets once; refresh then reads the list, makes fresh
 * subscription rows and lays them out with the long-lived ones in a new card. Opening and closing
 * the form change adding_ and call refresh directly, while model signals go through refreshSoon_.
 * An address travels from the clipboard or keyboard into field_, from there to the model in add,
 * and the form closes once the model reports success.
 */
#include "TOVI_Settings/App/Dictionaries/SubscriptionsSection.h"

#include "TOVI_Settings/App/Dictionaries/PackageTexts.h"
#include "TOVI_Settings/App/Dictionaries/SubscriptionRow.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/Futures.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Support/ServiceRoots.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovi {
namespace {

// Hands the label a Theme function for its colour, not a colour value. Word wrap is on, so a
// caller that wants one line has to turn it off again.
ThemeLabel* smallText(const QString& text = {}) {
    auto* label = new ThemeLabel(text, Theme::font(TextStyle::caption), &Theme::secondaryText);
    label->setWordWrap(true);
    return label;
}

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

} // namespace

SubscriptionsSection::SubscriptionsSection(SettingsModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      refreshSoon_(this, [this] { refresh(); }),
      check_(PackageTexts::headerButton(QStringLiteral("立即检查"), QStringLiteral("arrow.clockwise"))),
      add_(PackageTexts::headerButton(QStringLiteral("添加"), QStringLiteral("plus"))),
      form_(new QWidget),
      field_(new QLineEdit),
      paste_(new QPushButton(QStringLiteral("粘贴"))),
      cancel_(new QPushButton(QStringLiteral("取消"))),
      subscribe_(new ProminentButton(QStringLiteral("订阅"))),
      hint_(smallText(QStringLiteral("支持 RIME dict.yaml、「词条⇥编码⇥权重」表格或每行一个词；拼音自动生成，"
                                     "全拼、小鹤双拼与自然码双拼均可打出。"))),
      activity_(new QWidget),
      activityText_(smallText()),
      notice_(smallText()),
      emptyFooter_(smallText(QStringLiteral("可以添加下方目录中的词库，或粘贴兼容 RIME 的单表链接。每个词库可设为每天、每周自动更新或仅手动；"
                                            "新词在你停止打字后自动生效。"))),
      limitFooter_(smallText()) {
    setObjectName(QStringLiteral("subscriptions"));
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(4);
    headerRow->addWidget(new QLabel(QStringLiteral("已添加词库")));
    headerRow->addStretch();
    headerRow->addWidget(check_);
    headerRow->addWidget(add_);

    // When the catalogue has no such setting, priority_ stays null and refresh leaves its row out.
    if (const auto setting = model_.catalog().setting("vocabulary.subscription_priority"))
        priority_ = new SettingRow(model_, *setting);

    field_->setAccessibleName(QStringLiteral("词库地址"));
    field_->setPlaceholderText(QString::fromStdString(ServiceRoots::codeHostingRaw()) + QStringLiteral("/…/words.txt"));
    auto* formRow = new QHBoxLayout(form_);
    formRow->setContentsMargins(0, 0, 0, 0);
    formRow->setSpacing(6);
    formRow->addWidget(field_, 1);
    formRow->addWidget(paste_);
    formRow->addWidget(cancel_);
    formRow->addWidget(subscribe_);

    auto* activityRow = new QHBoxLayout(activity_);
    activityRow->setContentsMargins(0, 0, 0, 0);
    activityRow->setSpacing(6);
    activityRow->addWidget(new Spinner, 0, Qt::AlignVCenter);
    // Undoes the wrapping from smallText, so the activity stays on one line beside the spinner.
    activityText_->setWordWrap(false);
    activityRow->addWidget(activityText_, 1, Qt::AlignVCenter);

    auto* footer = new QWidget;
    auto* footerLines = new QVBoxLayout(footer);
    footerLines->setContentsMargins(0, 0, 0, 0);
    footerLines->setSpacing(4);
    footerLines->addWidget(emptyFooter_);
    footerLines->addWidget(limitFooter_);
    // A count at the maximum with the form open yields just the limit text, so it is found at
    // index 0. refresh decides which footers show by comparing label texts with what footers
    // returns, so emptyFooter_ must likewise carry exactly the words used there.
    limitFooter_->setText(footers(SubscriptionManager::maxSubscriptions, true).value(0));

    CardForm::makeSection(this, header, {}, footer);

    connect(check_, &QAbstractButton::clicked, this, [this] { model_.refreshSubscriptions(); });
    connect(add_, &QAbstractButton::clicked, this, &SubscriptionsSection::open);
    connect(paste_, &QPushButton::clicked, this, [this] {
        // Unlike open, this doesn't ask prefill: text that isn't an accepted address still lands
        // in the field for the user to correct. A blank clipboard leaves the field as it was.
        const QString text = clipboardText().trimmed();
        if (!text.isEmpty()) field_->setText(text);
        refresh();
    });
    connect(cancel_, &QPushButton::clicked, this, &SubscriptionsSection::close);
    connect(subscribe_, &QPushButton::clicked, this, &SubscriptionsSection::add);
    connect(field_, &QLineEdit::returnPressed, this, &SubscriptionsSection::add);
    // The same condition as in refresh, repeated here so that typing updates the button without
    // rebuilding the card at each key.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        subscribe_->setEnabled(!field_->text().isEmpty() && model_.canAddSubscription());
    });
    // The signals share one deferred request instead of calling refresh, which replaces rows, from
    // inside the model's own notification.
    for (const auto changed : {&SettingsModel::revisionChanged, &SettingsModel::subscriptionActivityChanged,
                               &SettingsModel::subscriptionNoticeChanged, &SettingsModel::catalogRefreshingChanged,
                               &SettingsModel::vocabularyCatalogChanged})
        connect(&model_, changed, this, [this] { refreshSoon_.request(); });
    // Has to come last: refresh uses the section made above and each of the widgets, and gives the
    // form, hint, activity and notice their first parent.
    refresh();
}

// The normalized form serves only as a test; the field gets the user's own text, trimmed.
QString SubscriptionsSection::prefill(const QString& clipboard) {
    const QString trimmed = clipboard.trimmed();
    return SubscriptionManager::normalize(trimmed.toStdString()) ? trimmed : QString();
}

// With count 0 the introduction appears while the form is closed and gives way when it opens,
// leaving the list empty. At the maximum the limit text appears whether the form is open or not.
QStringList SubscriptionsSection::footers(int count, bool adding) {
    QStringList texts;
    if (count == 0 && !adding)
        texts.append(QStringLiteral("可以添加下方目录中的词库，或粘贴兼容 RIME 的单表链接。每个词库可设为每天、每周自动更新或仅手动；"
                                    "新词在你停止打字后自动生效。"));
    if (count >= SubscriptionManager::maxSubscriptions)
        texts.append(QStringLiteral("最多添加 %1 个在线词库；移除旧订阅后可以继续添加。已有订阅仍会保留，每次最多检查 %2 个。")
                         .arg(SubscriptionManager::maxSubscriptions)
                         .arg(SubscriptionManager::maxBatchSize));
    return texts;
}

void SubscriptionsSection::open() {
    field_->setText(prefill(clipboardText()));
    adding_ = true;
    refresh();
    // Focus comes after refresh, which is what puts the form into the card and shows it.
    field_->setFocus();
}

void SubscriptionsSection::close() {
    adding_ = false;
    field_->clear();
    refresh();
}

// The form stays open with its text until the result arrives. On false nothing is cleared, so the
// user can correct the address and try again.
void SubscriptionsSection::add() {
    const QFuture<bool> added = model_.addSubscription(field_->text().toStdString(), std::nullopt, std::nullopt);
    whenFinished(added, this, [this, added] {
        if (added.result()) close();
    });
}

void SubscriptionsSection::refresh() {
    // Read anew each time, so the rows follow what is stored and not what an earlier refresh saw.
    const auto subscriptions = SubscriptionManager(model_.paths()).subscriptions();
    const bool busy = model_.subscriptionActivity() || model_.catalogRefreshing();
    const bool canAdd = model_.canAddSubscription();
    check_->setVisible(!subscriptions.empty());
    check_->setEnabled(!busy);
    add_->setVisible(!adding_);
    add_->setEnabled(canAdd);
    subscribe_->setEnabled(!field_->text().isEmpty() && canAdd);
    activityText_->setText(QString::fromStdString(model_.subscriptionActivity().value_or("")));
    notice_->setText(QString::fromStdString(model_.subscriptionNotice().value_or("")));
    const QStringList footerTexts = footers(int(subscriptions.size()), adding_);
    emptyFooter_->setVisible(footerTexts.contains(emptyFooter_->text()));
    limitFooter_->setVisible(footerTexts.contains(limitFooter_->text()));
    // Without a text the footer takes no room below the card.
    if (QWidget* footerPart = emptyFooter_->parentWidget()->parentWidget(); footerPart != this)
        footerPart->setVisible(!footerTexts.isEmpty());

    // The rows are made again from the list; the section's own rows move into
    // the new card, and the focus goes back where it was.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Focus outside this section is left alone.
    const bool focusInside = focused && isAncestorOf(focused);
    QList<QWidget*> rows;
    if (priority_) rows.append(priority_);
    rows_.clear();
    for (const VocabularySubscription& item : subscriptions) {
        auto* row = new SubscriptionRow(model_, item);
        rows_.push_back(row);
        rows.append(row);
    }
    const bool activity = model_.subscriptionActivity().has_value();
    const bool notice = model_.subscriptionNotice().has_value();
    // The order here is the order in the card, below the subscriptions: form, hint, activity,
    // notice.
    const std::pair<QWidget*, bool> ownRows[] = {{form_, adding_}, {hint_, adding_}, {activity_, activity}, {notice_, notice}};
    for (const auto& [row, shown] : ownRows) {
        if (shown) {
            rows.append(row);
        } else {
            // Out of the card that is about to go, so that it outlives it.
            row->hide();
            row->setParent(this);
        }
    }
    // Rows that are not shown must have been moved to the section by now, as the loop above does,
    // because the old card is replaced here.
    CardForm::setRows(this, rows);
    // A widget hidden by an earlier refresh keeps its hidden state when it moves into a card, so
    // it needs an explicit show.
    for (const auto& [row, shown] : ownRows)
        if (shown) row->show();
    // The pointer is null if the focused widget was destroyed with the old rows; then the focus is
    // not set.
    if (focusInside && focused) focused->setFocus();
}

// isHidden looks at the widget's own state and not at its ancestors, so the text is reported even
// while the window isn't on screen.
QString SubscriptionsSection::activityText() const { return activity_->isHidden() ? QString() : activityText_->text(); }
QString SubscriptionsSection::noticeText() const { return notice_->isHidden() ? QString() : notice_->text(); }

QStringList SubscriptionsSection::footerTexts() const {
    QStringList texts;
    for (const ThemeLabel* label : {emptyFooter_, limitFooter_})
        if (!label->isHidden()) texts.append(label->text());
    return texts;
}

} // namespace tovi
