/*
 * Shows the typing statistics as a form of sections and lets the user turn recording on or off,
 * pin words and clear the data. The constructor builds the sections once, several with
 * placeholders; refresh then decides which are visible and fills them from the model. Model
 * signals, the pickers and the word actions don't touch the rows themselves but change state and
 * call scheduleRefresh. Becoming visible instead refreshes at once through readForShowing, reached
 * from either setVisible or showEvent, with readForShowing_ keeping the two from both doing it.
 */
#include "TOVI_Settings/App/Usage/UsageStatsView.h"

#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/App/Shared/UnreadableFileNotice.h"
#include "TOVI_Settings/App/Shared/FrontendTexts.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/App/Usage/AppList.h"
#include "TOVI_Settings/App/Usage/EnableCard.h"
#include "TOVI_Settings/App/Usage/Facts.h"
#include "TOVI_Settings/App/Usage/Heatmap.h"
#include "TOVI_Settings/App/Usage/HourChart.h"
#include "TOVI_Settings/App/Usage/PrivacyBadge.h"
#include "TOVI_Settings/App/Usage/Totals.h"
#include "TOVI_Settings/App/Usage/TrendChart.h"
#include "TOVI_Settings/App/Usage/WordRow.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/SwitchRow.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Features/TOVIFeatures.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace tovi {
namespace {

using Section = UsageStatsView::Section;

constexpr int scrollDelay = 300;  // ms after the pane comes on screen
// Upper limits, not fixed sizes: a shorter report gives fewer bars or rows.
constexpr size_t trendDays = 30;
constexpr size_t trendGroups = 12;
constexpr size_t listedWords = 20;
constexpr size_t listedApps = 6;

// Returns its argument so that a row can be marked plain inside the list passed to addSection or
// setRows.
QWidget* plainRow(QWidget* row) {
    setPlain(row);
    return row;
}

// Holds a section's place until refresh has data to put there.
QWidget* placeholder() { return new QWidget; }

// With a desktop frontend's workspace nothing on this computer records
// statistics, so the state doesn't ask the user to type.
// Without a frontend owning the workspace, TOVI's own input method records.
QWidget* emptyState(const std::optional<RimeFrontend>& frontend) {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 18, 0, 18);
    column->setSpacing(8);
    column->addWidget(new SymbolLabel(QStringLiteral("chart.bar"), &Theme::secondaryText, 30), 0, Qt::AlignHCenter);
    auto* title = new ThemeLabel(QStringLiteral("还没有数据"), Theme::font(TextStyle::title3, QFont::DemiBold), &Theme::text);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* description = new ThemeLabel(
        frontend ? QStringLiteral("使用 %1 时不记录输入统计。").arg(FrontendTexts::frameworkName(*frontend))
                 : QStringLiteral("打一会儿字再回来看看。统计每 5 分钟写入一次，离开输入框时也会写入。"),
        Theme::font(TextStyle::callout), &Theme::secondaryText);
    description->setObjectName(QStringLiteral("emptyDescription"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    column->addWidget(description);
    return view;
}

// Vertical margins around a widget.
QWidget* withMargins(QWidget* content, int vertical) {
    // The holder is returned without a parent; whoever takes it into a layout or section gives it
    // one.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->addWidget(content);
    return holder;
}

} // namespace

QString UsageStatsView::label(Trend trend) {
    switch (trend) {
    case Trend::days: return QStringLiteral("按日");
    case Trend::weeks: return QStringLiteral("按周");
    case Trend::months: return QStringLiteral("按月");
    }
    // Reached only by a value outside the enum, since each case above returns.
    return {};
}

QString UsageStatsView::label(WordRange range) {
    switch (range) {
    case WordRange::today: return QStringLiteral("今日");
    case WordRange::week: return QStringLiteral("近 7 天");
    case WordRange::month: return QStringLiteral("近 30 天");
    }
    return {};
}

// Days are passed through one by one, while weeks and months are summed under the date they start
// on. In each case only the latest stretch is returned, in the order oldest to newest that the
// chart draws.
std::vector<ActivityReport::Day> UsageStatsView::points(const ActivityReport& report, Trend trend,
                                                        const Calendar& calendar) {
    const auto& days = report.days;
    // From 45 days the last 30 are kept. The size check comes first because stepping back 30 from
    // the end of a shorter vector would leave its range.
    if (trend == Trend::days)
        return days.size() > trendDays ? std::vector<ActivityReport::Day>(days.end() - trendDays, days.end()) : days;
    // Weeks start on Monday whatever the locale says.
    const Calendar monday = calendar.withFirstWeekday(2);
    // The map sorts by date, so the groups come out oldest first. A Wednesday with 200 and the
    // Friday after it with 300 share that week's Monday as key and become one bar of 500.
    std::map<Date, int64_t> sums;
    for (const auto& day : days) {
        const auto start = trend == Trend::weeks ? monday.startOfWeek(day.date) : monday.startOfMonth(day.date);
        // A day whose start can't be worked out is left out of the sums.
        if (start) sums[*start] += day.characters;
    }
    std::vector<ActivityReport::Day> result;
    for (const auto& [date, characters] : sums) result.push_back({date, characters});
    // Of 14 groups the 2 oldest go. A week or month with no day in the report has no entry at all,
    // so this counts groups present, not calendar periods.
    if (result.size() > trendGroups) result.erase(result.begin(), result.end() - trendGroups);
    return result;
}

// The section pointers are stored under their enum values, and refresh relies on every one it uses
// having been set here.
UsageStatsView::UsageStatsView(SettingsModel& model, std::optional<QString> scrollTo, QWidget* parent)
    : CardForm(parent), model_(model), scrollTo_(std::move(scrollTo)) {
    sections_[size_t(Section::header)] = addSection(QString(), {makeHeader()});
    // The notice is optional: make may return null, and then no section is added for it.
    if (Notice* notice = FrontendNotice::make(model_)) addSection(QString(), {notice});
    UnreadableFileNotice::forFeatures(model_)->addTo(*this);
    sections_[size_t(Section::enable)] =
        addSection(QString(), {new EnableCard([this] { model_.setUsageStats(true); })});
    // The frontend is read once, here. refresh only shows or hides this section and doesn't
    // rebuild its text.
    sections_[size_t(Section::empty)] = addSection(QString(), {emptyState(FrontendNotice::reader(model_))});
    sections_[size_t(Section::totals)] = addSection(QString(), {plainRow(placeholder())});
    sections_[size_t(Section::trend)] = addSection(makeTrendHeader(), {placeholder()}, nullptr);
    sections_[size_t(Section::calendar)] = addSection(QStringLiteral("打字日历"), {placeholder()});
    sections_[size_t(Section::habits)] = addSection(QStringLiteral("习惯"), {placeholder()});
    sections_[size_t(Section::apps)] = addSection(QStringLiteral("近 30 天在哪里打字"), {placeholder()});
    // Kept as a member because refresh writes the phrase table's name into it each time.
    wordsFooter_ = new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText);
    wordsFooter_->setWordWrap(true);
    sections_[size_t(Section::words)] = addSection(makeWordsHeader(), {placeholder()}, wordsFooter_);
    sections_[size_t(Section::privacy)] = addSection(QStringLiteral("记录与隐私"), {makePrivacyRows()});

    // All three signals lead to the same complete refresh, so it doesn't matter which part of the
    // model changed.
    for (const auto signal : {&SettingsModel::revisionChanged, &SettingsModel::statsRevisionChanged,
                              &SettingsModel::phraseTableChanged})
        connect(&model_, signal, this, &UsageStatsView::scheduleRefresh);
    // The first refresh comes with the first showing, which reads the statistics anyway.
}

QWidget* UsageStatsView::section(Section section) const { return sections_[size_t(section)]; }

QWidget* UsageStatsView::makeHeader() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new PaneHeader(QStringLiteral("输入统计"),
                                     QStringLiteral("每天打了多少字、在哪里打、什么时候打，以及最常用的词。"),
                                     QStringLiteral("chart.bar.xaxis")),
                      1, Qt::AlignVCenter);
    badge_ = new PrivacyBadge(model_.statsStore().directory);
    layout->addWidget(badge_, 0, Qt::AlignVCenter);
    return plainRow(row);
}

QWidget* UsageStatsView::makeTrendHeader() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("趋势")));
    layout->addStretch();
    QList<Segmented::Segment> segments;
    // The segments are added in the order of trends, which is what lets the handler below turn an
    // index back into a Trend.
    for (const Trend trend : trends) segments.append({label(trend), {}});
    trendPicker_ = new Segmented(segments);
    connect(trendPicker_, &Segmented::activated, this, [this](int index) {
        trend_ = trends[size_t(index)];
        scheduleRefresh();
    });
    layout->addWidget(trendPicker_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* UsageStatsView::makeWordsHeader() {
    auto* row = new QWidget;
    // scrollTo looks its target up by object name; this one marks the heading of the word list.
    row->setObjectName(QStringLiteral("words"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("高频词")));
    noticeLabel_ = new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::accentText);
    layout->addWidget(noticeLabel_, 1);
    QList<Segmented::Segment> segments;
    for (const WordRange range : wordRanges) segments.append({label(range), {}});
    rangePicker_ = new Segmented(segments);
    // This sets only the picker. wordRange_ isn't touched, so its initial value has to match this
    // segment or the list would show another range than the one marked.
    rangePicker_->setValue(1);  // 近 7 天
    connect(rangePicker_, &Segmented::activated, this, [this](int index) {
        // As with the trends, the index is valid because the segments were made from wordRanges in
        // order.
        wordRange_ = wordRanges[size_t(index)];
        scheduleRefresh();
    });
    layout->addWidget(rangePicker_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* UsageStatsView::makePrivacyRows() {
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* texts = new QWidget;
    auto* lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(new ThemeLabel(QStringLiteral("记录输入统计"), Theme::font(TextStyle::body), &Theme::text));
    auto* detail = new ThemeLabel(QStringLiteral("只保存数字：每天的字数、各时段与各应用的字数，以及 2–8 字中文词的次数；"
                                                 "不保存句子与上下文，密码管理器中的输入不计。"),
                                  Theme::font(TextStyle::caption), &Theme::secondaryText);
    detail->setWordWrap(true);
    lines->addWidget(detail);
    auto* switchRow = new SwitchRow(texts);
    recording_ = switchRow->toggle();
    recording_->setAccessibleName(QStringLiteral("记录输入统计"));
    connect(recording_, &QAbstractButton::clicked, &model_, [this](bool checked) { model_.setUsageStats(checked); });
    column->addWidget(switchRow);

    auto* clearRow = new QHBoxLayout;
    clearRow->addWidget(new ThemeLabel(QStringLiteral("高频词保留 92 天；字数统计保留到你清空为止。"),
                                       Theme::font(TextStyle::caption), &Theme::secondaryText));
    clearRow->addStretch();
    clear_ = new QPushButton(QStringLiteral("清空统计…"));
    // Keeps Return from pressing this button by default when the pane sits in a dialog.
    clear_->setAutoDefault(false);
    connect(clear_, &QPushButton::clicked, this, &UsageStatsView::confirmClear);
    clearRow->addWidget(clear_);
    column->addLayout(clearRow);
    return rows;
}

// Callers update trend_, wordRange_ or notice_ before calling this, because refresh reads them as
// they are when it runs. The stale mark is lowered again by refresh.
void UsageStatsView::scheduleRefresh() {
    stale_ = true;
    refreshSoon_.request();
}

// Reads the recording switch, the report and the stored days first, then sets visibility and
// content from them, so one pass shows one consistent state. The figures are built anew instead of
// updated, which is why they take all their data through their constructors.
void UsageStatsView::refresh() {
    stale_ = false;
    const bool recording = TOVIFeatures::load(model_.paths()).usageStats;
    const ActivityReport& report = model_.activityReport();
    // hasData looks at the characters counted, hasDayFiles at the days in the store. They are kept
    // apart because the word list and the clear button are offered even when only the second is
    // true.
    const bool hasData = report.lifetime != 0;
    const bool hasDayFiles = !model_.statsStore().days().empty();

    // Recording and data are independent. Off with data shows the card for turning it on above the
    // old figures; off without data shows the card but no figures; on without data shows the empty
    // state.
    section(Section::enable)->setVisible(!recording);
    section(Section::empty)->setVisible(recording && !hasData);
    for (const Section figure : {Section::totals, Section::trend, Section::calendar, Section::habits})
        section(figure)->setVisible(hasData);
    section(Section::apps)->setVisible(hasData && !report.apps.empty());
    if (hasData) {
        const Calendar calendar = Calendar::current();
        // The month is taken from the model's clock, so the tile follows that clock.
        const int month = static_cast<int>(calendar.components(model_.clock()).month);
        setRows(section(Section::totals), {plainRow(new Totals(report, month))});
        // The same trend_ goes to the grouping and to the chart, so that the labels suit the bars.
        auto* chart = new TrendChart(points(report, trend_, calendar), trend_);
        chart->setFixedHeight(170);
        setRows(section(Section::trend), {withMargins(chart, 4)});
        setRows(section(Section::calendar), {new Heatmap(report.days, 10, 3)});
        auto* habits = new QWidget;
        // Another name that scrollTo can search for. The row is made anew at each refresh, so the
        // name has to be set each time.
        habits->setObjectName(QStringLiteral("habits"));
        auto* row = new QHBoxLayout(habits);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(24);
        row->addWidget(new HourChart(report.hours), 1, Qt::AlignTop);
        auto* facts = new Facts(report);
        facts->setFixedWidth(230);
        row->addWidget(facts, 0, Qt::AlignTop);
        setRows(section(Section::habits), {habits});
        if (!report.apps.empty()) {
            // Nine apps are cut to the first six, and the smaller of the two numbers keeps the end
            // within the list. The total handed over below is the report's own, not the sum of the
            // apps listed.
            const std::vector<ActivityReport::App> apps(
                report.apps.begin(), report.apps.begin() + std::min(report.apps.size(), listedApps));
            setRows(section(Section::apps), {new AppList(apps, report.characters30)});
        }
    }

    section(Section::words)->setVisible(recording || hasDayFiles);
    // Rows of a hidden section aren't rebuilt; they are replaced when a later refresh shows the
    // section again.
    if (recording || hasDayFiles) {
        // The message outlives refreshes: it stays until another one replaces it or clearing the
        // statistics resets it.
        noticeLabel_->setText(notice_.value_or(QString()));
        noticeLabel_->setVisible(notice_.has_value());
        wordsFooter_->setText(QStringLiteral("点图钉把词置顶为候选第一位（写入自定义短语表「") +
                              QString::fromStdString(model_.phraseTable().name) + QStringLiteral("」），再点一次取消。"));
        setRows(section(Section::words), wordRows());
    }

    // setChecked doesn't emit clicked, the signal that the switch's handler listens to, so showing
    // the state here doesn't write the setting back.
    recording_->setChecked(recording);
    clear_->setEnabled(hasData || hasDayFiles);
}

// Makes one row per word, or a single line of text when there are none, so the section is never
// left empty. The range is passed on as the enum's numeric value; changing those values changes
// what the summary is asked for.
QList<QWidget*> UsageStatsView::wordRows() {
    const UsageSummary summary = model_.usageSummary(static_cast<int>(wordRange_));
    if (summary.words.empty())
        return {new ThemeLabel(QStringLiteral("这段时间还没有统计到词。"), Theme::font(TextStyle::callout),
                               &Theme::secondaryText)};
    QList<QWidget*> rows;
    const size_t count = std::min(summary.words.size(), listedWords);
    // Bars are measured against the first word: with 40 there, a word typed 10 times gets 0.25. A
    // share stays within 1 only as long as no later word has a higher count.
    const auto top = static_cast<double>(summary.words.front().count);
    for (size_t index = 0; index < count; ++index) {
        const UsageSummary::Word& word = summary.words[index];
        // The callbacks run long after summary, a local, is gone, so each of them holds its own
        // copy of the word.
        const std::string text = word.text;
        rows.append(new WordRow(
            static_cast<int>(index + 1), word, top > 0 ? static_cast<double>(word.count) / top : 0,
            model_.isPinned(text), [this, text] { pin(text); }, [this, text] { unpin(text); },
            [this, text] { model_.blockUsageWord(text); }));
    }
    return rows;
}

// If the model returns no code, or the table is still unsaved, notice_ keeps its earlier text. The
// refresh is asked for either way, so that the row shows the pin's real state.
void UsageStatsView::pin(const std::string& word) {
    const auto code = model_.pinUsageWord(word);
    // Only a saved table is being applied; a failed save reports in the banner.
    if (code && !model_.phrasesDirty())
        notice_ = QStringLiteral("已置顶「") + QString::fromStdString(word) + QStringLiteral("」，编码 ") +
                  QString::fromStdString(*code) + QStringLiteral("，正在自动应用");
    scheduleRefresh();
}

void UsageStatsView::unpin(const std::string& word) {
    const QString text = QString::fromStdString(word);
    // False from the model is reported as an entry the user wrote by hand. Otherwise success is
    // announced only once the phrase table has no unsaved changes.
    if (!model_.unpinUsageWord(word))
        notice_ = QStringLiteral("「") + text + QStringLiteral("」是你在自定义短语里手写的，请在「自定义短语」中修改或删除");
    else if (!model_.phrasesDirty())
        notice_ = QStringLiteral("已取消置顶「") + text + QStringLiteral("」，正在自动应用");
    scheduleRefresh();
}

// Only asks; the erasing happens in the handler below. open() returns at once, so the box must
// live on the heap and deletes itself when closed.
void UsageStatsView::confirmClear() {
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("清空所有输入统计？"));
    box->setInformativeText(QStringLiteral("删除本机保存的全部字数与高频词记录，无法恢复。屏蔽列表会保留。"));
    QPushButton* clear = box->addButton(QStringLiteral("清空"), QMessageBox::DestructiveRole);
    // Erasing can't be undone: Return and Escape both keep the statistics.
    clear->setAutoDefault(false);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("取消"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // With the view as context object, the handler is disconnected if the view is destroyed first.
    connect(clear, &QPushButton::clicked, this, [this] {
        model_.clearUsageStats();
        // A message about a word pinned earlier would otherwise stay above the emptied list.
        notice_.reset();
        scheduleRefresh();
    });
    confirmation_ = box;
    box->open();
}

// Does nothing for an unknown name, a target that isn't visible or a form without a scroll area,
// so an id whose section is hidden just leaves the pane at its position.
void UsageStatsView::scrollTo(const QString& id) {
    QWidget* target = content()->findChild<QWidget*>(id);
    if (!target || !target->isVisible() || !scrollArea()) return;
    // Mapping to the scrolled widget, not the viewport, gives a position that doesn't depend on
    // the current scrolling. A target 900 below the top gives 900, and the scroll bar limits that
    // to its own maximum.
    const int top = target->mapTo(scrollArea()->widget(), QPoint(0, 0)).y();
    scrollArea()->verticalScrollBar()->setValue(top);
}

// Raises the revision before refreshing, so the report is asked for under the new one. The refresh
// is direct, not scheduled, to have the rows in place when the pane appears.
void UsageStatsView::readForShowing() {
    // Coming back to the pane reads the statistics anew.
    model_.setStatsRevision(model_.statsRevision() + 1);
    refresh();
}

void UsageStatsView::setVisible(bool visible) {
    // Rows made while the pane is still hidden come on screen with it in one
    // layout pass; rows made in showEvent were shown later section by
    // section, each showing laying the whole pane out again.
    if (visible && !isVisible() && (!parentWidget() || parentWidget()->isVisible())) {
        // Done only if this call will really bring the pane on screen: it was hidden and its
        // parent, if any, is visible. Under a hidden parent the reading is left to showEvent.
        readForShowing();
        // Tells the showEvent that follows from the call below not to read a second time;
        // showEvent takes the flag down again.
        readForShowing_ = true;
    }
    CardForm::setVisible(visible);
}

void UsageStatsView::showEvent(QShowEvent* event) {
    CardForm::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored, and need neither a new reading nor scrolling.
    if (event->spontaneous()) return;
    // Shown along with a parent, setVisible wasn't asked.
    if (!std::exchange(readForShowing_, false)) readForShowing();
    // The target's position is known only after layout, hence the delay. The id is copied into the
    // callback, and the timer does nothing if the view is destroyed before it fires.
    if (scrollTo_) QTimer::singleShot(scrollDelay, this, [this, id = *scrollTo_] { scrollTo(id); });
}

void UsageStatsView::changeEvent(QEvent* event) {
    CardForm::changeEvent(event);
    // An appearance change rebuilds the rows through the ordinary refresh.
    if (Theme::isAppearanceChange(event)) scheduleRefresh();
}

} // namespace tovi
