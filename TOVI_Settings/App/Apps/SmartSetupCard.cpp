/*
 * Shows the model's application scan as a card that goes from the offer to scan through progress
 * and review to the result. The phase and the suggestions are turned into a header of texts and
 * button titles, and the titles also decide what the buttons do. While the kind of phase stays the
 * same, the widgets are updated in place; a new kind replaces header and body. Clicks in the
 * header only call the model, whose signals come back as one deferred refresh per turn. The
 * pointers to header, labels and body are therefore good only until the next rebuild.
 */
#include "TOVI_Settings/App/Apps/SmartSetupCard.h"

#include "TOVI_Settings/App/Shared/ApplicationIcon.h"
#include "TOVI_Settings/App/Shared/SuggestionRow.h"
#include "TOVI_Settings/Kit/Collapsible.h"
#include "TOVI_Settings/Kit/KeyedRows.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovi {

namespace {

using Kind = SettingsModel::AppScanPhase::Kind;
using Suggestion = AppRecommendations::Suggestion;

const QString wand = QStringLiteral("wand.and.stars");
const QString checkmark = QStringLiteral("checkmark.circle.fill");

// A rule that leaves the default unset counts as recommended; only an explicit false makes it
// optional.
bool recommended(const Suggestion& suggestion) { return suggestion.rule.selectedByDefault.value_or(true); }

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

ThemeLabel* label(const QString& content, TextStyle style, ThemeLabel::Color color, QFont::Weight weight = QFont::Normal) {
    auto* label = new ThemeLabel(content, Theme::font(style, weight), color);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Fades a widget in over the duration, then leaves it without an effect.
void fadeIn(QWidget* widget, int milliseconds) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    // Set before the effect is installed, so the widget is not drawn once at full opacity before
    // the animation starts.
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(milliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Clearing the effect also deletes it, as the widget owns its effect. The animation is a child
    // of the widget and ends with it if a rebuild deletes the widget halfway.
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The hairline above a row of a suggestion list, at half the divider's opacity.
class HalfDivider : public QWidget {
public:
    HalfDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor color = Theme::divider();
        // Scales the theme's own alpha instead of setting a fixed one: a divider at 0.2 is drawn
        // at 0.1.
        color.setAlphaF(color.alphaF() * 0.5f);
        QPainter(this).fillRect(rect(), color);
    }
};

// The suggestions of one rule under the column header "应用" / "进入时默认".
QWidget* suggestionList(SettingsModel& model, const std::vector<Suggestion>& items) {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("suggestionList"));
    auto* stack = new QVBoxLayout(list);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 4);
    QLabel* apps = label(QStringLiteral("应用"), TextStyle::caption2, &Theme::tertiaryText);
    apps->setObjectName(QStringLiteral("appsColumn"));
    QLabel* modes = label(QStringLiteral("进入时默认"), TextStyle::caption2, &Theme::tertiaryText);
    columns->addWidget(apps);
    columns->addStretch();
    columns->addWidget(modes);
    stack->addLayout(columns);
    // Each row brings the line above it, so the first line parts the rows from the column titles
    // and none follows the last row.
    for (const Suggestion& item : items) {
        stack->addWidget(new HalfDivider);
        auto* row = new SuggestionRow(model, item);
        stack->addWidget(row);
        // "应用" stands over the names: after the row's margin, checkbox, icon and their gaps.
        const QMargins margins = row->layout()->contentsMargins();
        const int gap = row->layout()->spacing();
        // With a left margin of 0, a checkbox 18 wide and a gap of 8, the indent is 0 + 18 + 8 +
        // 24 + 8 = 58. It is set again for each row, so the last row's measures stand.
        apps->setIndent(margins.left() + row->checkbox()->sizeHint().width() + gap + 24 + gap);
        modes->setContentsMargins(0, 0, margins.right(), 0);
    }
    return list;
}

} // namespace

// Works from its arguments alone. The button titles are more than text: makeHeader() picks look
// and action by them, and refresh() takes the last one as the apply button's new title. A title
// changed here has to be changed there too.
SmartSetupCard::Header SmartSetupCard::header(const SettingsModel::AppScanPhase& phase,
                                              const std::vector<Suggestion>& suggestions) {
    switch (phase.kind) {
    case Kind::idle:
        return {QStringLiteral("智能配置"),
                QStringLiteral("扫描已安装的应用，按推荐方案配好：终端、代码编辑器和启动器默认英文，Vim 类编辑器开启 Vim 模式。确认后才会写入，不会改动已有设置。"),
                wand, false, {QStringLiteral("开始扫描")}};
    // A scan has no buttons, so it cannot be started a second time from the card while it runs.
    case Kind::scanning:
        return {QStringLiteral("正在扫描已安装的应用…"),
                phase.name.empty() ? QStringLiteral("准备中") : text(phase.name), wand, false, {}};
    case Kind::review: {
        if (suggestions.empty())
            return {QStringLiteral("没有新的推荐"), QStringLiteral("已安装的应用都已按推荐配置，或不需要特殊处理。"), checkmark,
                    true, {QStringLiteral("完成")}};
        // The title counts recommendations, the button counts ticks. Of five suggestions, three
        // recommended and four ticked, the title names 3 and another 2 optional ones, while the
        // button offers to apply 4.
        const auto total = suggestions.size();
        const auto chosen = std::count_if(suggestions.begin(), suggestions.end(), [](const Suggestion& s) { return s.selected; });
        const auto recommendedCount = std::count_if(suggestions.begin(), suggestions.end(), recommended);
        QString title = QStringLiteral("找到 %1 个推荐配置").arg(recommendedCount);
        if (static_cast<size_t>(recommendedCount) < total)
            title += QStringLiteral("，另有 %1 个可选").arg(total - recommendedCount);
        return {title, QStringLiteral("已按推荐预先选好中文或英文，可以逐个修改；只应用勾选的项。"), wand, false,
                {QStringLiteral("取消"), QStringLiteral("应用 %1 项").arg(chosen)}};
    }
    case Kind::applied:
        if (phase.count > 0)
            return {QStringLiteral("已配置 %1 个应用").arg(phase.count), QStringLiteral("已自动应用到输入法，可在下方逐个调整。"),
                    checkmark, true, {QStringLiteral("重新扫描")}};
        // The empty detail makes makeHeader() hide the second line.
        return {QStringLiteral("没有需要新增的配置"), QString(), checkmark, true, {QStringLiteral("重新扫描")}};
    }
    return {};
}

QString SmartSetupCard::percentText(double fraction) {
    // Rounds down, so 0.999 reads 99% and 100% appears only once the fraction reaches 1. Fractions
    // outside 0 to 1 are clamped first.
    return QString::number(static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100))) + u'%';
}

SmartSetupCard::SmartSetupCard(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("smartSetup"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(12);
    connect(&model_, &SettingsModel::appScanPhaseChanged, this, &SmartSetupCard::scheduleRefresh);
    connect(&model_, &SettingsModel::appSuggestionsChanged, this, &SmartSetupCard::scheduleRefresh);
    // Runs directly, not through the timer, so the title and detail labels exist as soon as the
    // card is constructed.
    refresh();
}

// Searches the header only and compares the whole title. The result is null when the present phase
// has no such button.
QPushButton* SmartSetupCard::button(const QString& title) const {
    if (!header_) return nullptr;
    for (QPushButton* found : header_->findChildren<QPushButton*>())
        if (found->text() == title) return found;
    return nullptr;
}

QString SmartSetupCard::titleText() const { return title_->text(); }
QString SmartSetupCard::detailText() const { return detail_->isHidden() ? QString() : detail_->text(); }

void SmartSetupCard::scheduleRefresh() {
    // Once per turn: a checkbox's click changes the suggestions while its own
    // slot still runs.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a signal that arrives during it is not lost but queues
        // the next one.
        refreshScheduled_ = false;
        refresh();
    });
}

void SmartSetupCard::refresh() {
    const auto& phase = model_.appScanPhase();
    const Header current = header(phase, model_.appSuggestions());
    // Another kind of phase needs other buttons and another body. Within a kind the widgets stay,
    // so a progress report does not restart the fade.
    if (!shown_ || phase.kind != shownKind_) {
        rebuild(current);
        return;
    }
    title_->setText(current.title);
    detail_->setText(current.detail);
    if (phase.kind == Kind::scanning) updateProgress();
    if (phase.kind == Kind::review) {
        // Found by object name because its title changes with the number of ticked suggestions.
        if (QPushButton* apply = header_->findChild<QPushButton*>(QStringLiteral("apply"))) {
            apply->setText(current.buttons.last());
            apply->setEnabled(current.buttons.last() != QStringLiteral("应用 0 项"));
        }
        updateGroups();
    }
}

void SmartSetupCard::rebuild(const Header& current) {
    // Read before shown_ is set: the very first build appears at once, later ones fade in.
    const bool animate = shown_;
    shown_ = true;
    shownKind_ = model_.appScanPhase().kind;
    // Hidden at once because deleteLater() waits for the event loop; the old widgets would
    // otherwise stay visible beside the new ones until then.
    for (QWidget* old : {header_, body_}) {
        if (!old) continue;
        stack_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    header_ = makeHeader(current);
    stack_->addWidget(header_);
    // Both pointers still refer to the widget just given up for deletion. In review they are one
    // and the same widget.
    body_ = nullptr;
    groups_ = nullptr;
    if (shownKind_ == Kind::scanning) {
        body_ = makeProgress();
        // Fills the bar, percentage and icon just made, without waiting for the next report of the
        // scan.
        updateProgress();
    } else if (shownKind_ == Kind::review && !model_.appSuggestions().empty()) {
        // Has to be assigned before updateGroups(), which works on groups_ and has makeGroup()
        // look at its keys.
        groups_ = new KeyedRows(KeyedRows::Style::stack, 14);
        body_ = groups_;
        updateGroups();
    }
    if (body_) stack_->addWidget(body_);
    if (animate) fadeIn(header_, 280);
}

QWidget* SmartSetupCard::makeHeader(const Header& current) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("cardHeader"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* symbol = new SymbolLabel(current.symbol, current.success ? &Theme::success : &Theme::accent, 22, QSize(28, 28));
    symbol->setObjectName(QStringLiteral("cardSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = label(current.title, TextStyle::headline, &Theme::text, QFont::DemiBold);
    detail_ = label(current.detail, TextStyle::caption, &Theme::secondaryText);
    detail_->setWordWrap(true);
    detail_->setHidden(current.detail.isEmpty());
    texts->addWidget(title_);
    texts->addWidget(detail_);
    layout->addLayout(texts, 1);
    // Three actions are told apart by title: the apply prefix with its trailing space, which
    // matches any count; cancel and done, which both discard; and the rest, which start a scan.
    for (const QString& title : current.buttons) {
        const bool prominent = title == QStringLiteral("开始扫描") || title.startsWith(QStringLiteral("应用 "));
        QPushButton* button = prominent ? new ProminentButton(title) : new QPushButton(title);
        if (title.startsWith(QStringLiteral("应用 "))) {
            button->setObjectName(QStringLiteral("apply"));
            // Zero ticked suggestions leave nothing to apply, so the button starts disabled;
            // refresh() keeps this up as the ticks change.
            button->setEnabled(title != QStringLiteral("应用 0 项"));
            connect(button, &QPushButton::clicked, this, [this] { model_.applyAppSuggestions(); });
        } else if (title == QStringLiteral("取消") || title == QStringLiteral("完成")) {
            connect(button, &QPushButton::clicked, this, [this] {
                // The card's refresh is deferred, so it runs after both calls and sees the idle
                // phase with no suggestions, not a state between the two.
                model_.setAppSuggestions({});
                model_.setAppScanPhase(SettingsModel::AppScanPhase::idle());
            });
        } else {
            connect(button, &QPushButton::clicked, this, [this] { model_.scanInstalledApps(); });
        }
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* SmartSetupCard::makeProgress() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("scanProgress"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    progressIcon_ = new QWidget;
    progressIcon_->setFixedSize(28, 28);
    new QHBoxLayout(progressIcon_);
    progressIcon_->layout()->setContentsMargins(0, 0, 0, 0);
    // The new slot holds no icon yet, so the path of an earlier scan must not be remembered as
    // shown.
    iconPath_.reset();
    progressIcon_->setProperty("iconPath", QVariant());
    progress_ = new QProgressBar;
    // A thousand steps let the bar move by tenths of a percent, finer than the text beside it.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    percent_ = label(QString(), TextStyle::caption, &Theme::secondaryText);
    percent_->setObjectName(QStringLiteral("percent"));
    // A fixed width keeps the bar from changing length as the text grows from 0% to 100%.
    percent_->setFixedWidth(36);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(progressIcon_, 0, Qt::AlignVCenter);
    layout->addWidget(progress_, 1, Qt::AlignVCenter);
    layout->addWidget(percent_, 0, Qt::AlignVCenter);
    return row;
}

void SmartSetupCard::updateProgress() {
    const auto& phase = model_.appScanPhase();
    // Rounds to the nearest step while the text rounds down: 0.4567 sets the bar to 457 and reads
    // 45%.
    progress_->setValue(static_cast<int>(std::lround(std::clamp(phase.fraction, 0.0, 1.0) * 1000)));
    percent_->setText(percentText(phase.fraction));
    // The icon belongs to the bundle found last: a new one fades in.
    if (progressIcon_->layout()->count() > 0 && iconPath_ == phase.path) return;
    // An empty slot gets here even when both paths are empty, so the first call puts the
    // placeholder in.
    iconPath_ = phase.path;
    while (QLayoutItem* item = progressIcon_->layout()->takeAt(0)) {
        item->widget()->deleteLater();
        delete item;
    }
    QWidget* icon = nullptr;
    // A phase without a path gives a null icon and so ends at the dashed placeholder, as does a
    // bundle whose icon is not found.
    const QIcon found = phase.path ? applicationIcon(std::filesystem::path(*phase.path)) : QIcon();
    if (!found.isNull()) {
        auto* picture = new QLabel;
        picture->setPixmap(found.pixmap(28, 28));
        icon = picture;
    } else {
        icon = new SymbolLabel(QStringLiteral("app.dashed"), &Theme::tertiaryText, 28);
    }
    icon->setObjectName(QStringLiteral("scanIcon"));
    progressIcon_->layout()->addWidget(icon);
    // The placeholder for a missing path appears without a fade.
    if (phase.path) fadeIn(icon, 120);
}

QWidget* SmartSetupCard::makeGroup(const QString& key) {
    // The first line of the key is the rule's identifier. The bundle identifiers after it only
    // tell keys apart and are not read here.
    const std::string ruleID = key.section(u'\n', 0, 0).toStdString();
    std::vector<Suggestion> items;
    for (const Suggestion& suggestion : model_.appSuggestions())
        if (suggestion.rule.id == ruleID) items.push_back(suggestion);
    // Needs at least one match, which holds because updateGroups() builds its keys from these same
    // suggestions. The reference points into the local copy, so it must not be kept beyond this
    // call.
    const AppRecommendations::Rule& rule = items.front().rule;
    auto* group = new QWidget;
    group->setObjectName(QString::fromStdString(ruleID));
    auto* stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    ThemeLabel* reason = label(text(rule.reason), TextStyle::caption, &Theme::secondaryText);
    reason->setWordWrap(true);
    // The first item speaks for the group, since the items share one rule.
    if (recommended(items.front())) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(label(text(rule.title), TextStyle::caption, &Theme::text, QFont::Bold), 0, Qt::AlignTop);
        line->addWidget(reason, 1);
        stack->addLayout(line);
        stack->addWidget(suggestionList(model_, items));
    } else {
        // Closed at first; its title line carries the count and the reason.
        auto* collapsible = new Collapsible(text(rule.title) + QStringLiteral("（%1 个，可选）").arg(items.size()),
                                            suggestionList(model_, items));
        // Adapts the label inside the collapsible's own header: one bold line of fixed width,
        // leaving the remaining room to the reason.
        if (auto* title = collapsible->header()->findChild<ThemeLabel*>()) {
            title->setFont(Theme::font(TextStyle::caption, QFont::Bold));
            title->setWordWrap(false);
            title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        }
        // Relies on the collapsible's header having a horizontal box layout; another kind there
        // would make this cast invalid.
        static_cast<QHBoxLayout*>(collapsible->header()->layout())->addWidget(reason, 1);
        stack->addWidget(collapsible);
    }
    // Fades only a group made while others are already listed; with no keys yet, the groups appear
    // directly.
    if (shown_ && groups_ && !groups_->keys().isEmpty()) fadeIn(group, 300);
    return group;
}

void SmartSetupCard::updateGroups() {
    const auto& suggestions = model_.appSuggestions();
    QStringList keys;
    // Rules keep the order of their first suggestion, so the groups do not depend on suggestions
    // of a rule standing together.
    std::vector<std::string> rules;
    for (const Suggestion& suggestion : suggestions)
        if (std::find(rules.begin(), rules.end(), suggestion.rule.id) == rules.end()) rules.push_back(suggestion.rule.id);
    for (const std::string& rule : rules) {
        // A group is made again when its members change.
        QString key = text(rule);
        // Suggestions r1/a, r2/b, r1/c give the keys "r1\na\nc" and "r2\nb". If c goes, the first
        // key becomes "r1\na" and that group is new, while the second key stays. Ticks and modes
        // are not part of the key, so changing them does not replace a group.
        for (const Suggestion& suggestion : suggestions)
            if (suggestion.rule.id == rule) key += u'\n' + text(suggestion.app.bundleID);
        keys << key;
    }
    // The rows follow their suggestions themselves.
    groups_->update(keys, [this](const QString& key) { return makeGroup(key); });
}

} // namespace tovi
