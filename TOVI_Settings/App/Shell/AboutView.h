#pragma once

#include "TOVI_Settings/Kit/PaneColumn.h"

#include "TOVICore/Maintenance/AppVersion.h"
#include "TOVICore/Support/DateFormats.h"

#include <optional>
#include <string>

class QLabel;

namespace tovi {

class SettingsModel;

// The About pane: the brand, the running version with its build number and
// build time, the project's links and the licence note. It only reads.
class AboutView : public PaneColumn {
public:
    // What the pane shows of this build.
    struct Build {
        AppVersion version;
        bool isDistribution;
        std::optional<std::string> buildDate;  // the "TOVIBuildDate" text, when the build has one
    };

    explicit AboutView(SettingsModel& model, QWidget* parent = nullptr);
    AboutView(const Build& build, QWidget* parent = nullptr);

    // The build time of a "TOVIBuildDate" text: a whole internet date-time with
    // seconds and a zone; nothing for any other form.
    static std::optional<Date> parseBuildDate(const std::optional<std::string>& text);
    // "2026年3月5日 14:07" in the current local time zone.
    static QString formattedBuildDate(Date date);
    // Digits without grouping.
    static QString formattedBuildNumber(int64_t build);
    // An address as shown: without its scheme and a trailing "/".
    static QString displayForm(const QString& url);

    // The texts of the version card, for the tests: the build number ("" when
    // there is none), the build time or "未记录", and whether the badge shows.
    QString buildNumberText() const;
    QString buildDateText() const;
    bool showsDevelopmentBadge() const;

private:
    QLabel* buildNumber_ = nullptr;
    QLabel* buildDate_ = nullptr;
    QLabel* badge_ = nullptr;
};

} // namespace tovi
