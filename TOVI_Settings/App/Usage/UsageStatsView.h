#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/CardForm.h"

#include "TOVICore/Features/ActivityReport.h"
#include "TOVICore/Support/Calendar.h"

#include <QMessageBox>
#include <QPointer>

#include <array>
#include <optional>
#include <vector>

class QPushButton;

namespace tovi {

class PrivacyBadge;
class Segmented;
class SettingsModel;
class Switch;
class ThemeLabel;

// The usage pane: what the input method recorded on this machine — totals,
// the trend, a year of typing, the hours and habits, the applications and the
// frequent words, which can be pinned, unpinned or blocked — with the
// recording switch and the clearing of everything recorded.
class UsageStatsView : public CardForm {
public:
    enum class Trend { days, weeks, months };
    // The words list's range, in days.
    enum class WordRange { today = 1, week = 7, month = 30 };

    static constexpr std::array<Trend, 3> trends{Trend::days, Trend::weeks, Trend::months};
    static constexpr std::array<WordRange, 3> wordRanges{WordRange::today, WordRange::week, WordRange::month};
    static QString label(Trend trend);
    static QString label(WordRange range);

    // `scrollTo`: the objectName of a view the pane scrolls to after each
    // showing (pictures of the pane scrolled down).
    explicit UsageStatsView(SettingsModel& model, std::optional<QString> scrollTo = std::nullopt,
                            QWidget* parent = nullptr);

    // The trend's bars: the last 30 days, or the last 12 Monday weeks or
    // months, summed in `calendar` with Monday as its first weekday.
    static std::vector<ActivityReport::Day> points(const ActivityReport& report, Trend trend, const Calendar& calendar);

    // Reads the flag, the report and the words again and rebuilds the sections.
    void refresh();

    // The sections, each hidden while the pane doesn't show it.
    enum class Section { header, enable, empty, totals, trend, calendar, habits, apps, words, privacy };
    QWidget* section(Section section) const;
    Trend trend() const { return trend_; }
    WordRange wordRange() const { return wordRange_; }
    const std::optional<QString>& notice() const { return notice_; }
    PrivacyBadge* badge() const { return badge_; }
    Segmented* trendPicker() const { return trendPicker_; }
    Segmented* rangePicker() const { return rangePicker_; }
    Switch* recordingSwitch() const { return recording_; }
    QPushButton* clearButton() const { return clear_; }
    // The clearing confirmation while it is open.
    QMessageBox* confirmation() const { return confirmation_; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    // A new showing: the statistics are read anew.
    void readForShowing();
    QWidget* makeHeader();
    QWidget* makeTrendHeader();
    QWidget* makeWordsHeader();
    QWidget* makePrivacyRows();
    QList<QWidget*> wordRows();
    void pin(const std::string& word);
    void unpin(const std::string& word);
    void confirmClear();
    // Puts the top of the widget with that object name at the top of the pane.
    void scrollTo(const QString& id);

    SettingsModel& model_;
    Trend trend_ = Trend::days;
    WordRange wordRange_ = WordRange::week;
    std::optional<QString> notice_;
    std::array<QWidget*, 10> sections_{};
    PrivacyBadge* badge_ = nullptr;
    Segmented* trendPicker_ = nullptr;
    Segmented* rangePicker_ = nullptr;
    ThemeLabel* noticeLabel_ = nullptr;
    ThemeLabel* wordsFooter_ = nullptr;
    Switch* recording_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    DeferredRefresh refreshSoon_{this, [this] { if (stale_) refresh(); }};
    bool stale_ = true;  // a refresh is due
    std::optional<QString> scrollTo_;
    bool readForShowing_ = false;  // set by setVisible for the showEvent to come
};

} // namespace tovi
