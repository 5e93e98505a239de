#pragma once

#include "TOVI_Settings/Kit/PaneColumn.h"

#include "TOVICore/Maintenance/AppVersion.h"
#include "TOVICore/Support/DateFormats.h"

#include <QString>

#include <filesystem>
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
        QString licenseURL;                    // the licence text; empty: no link
        QString noticesURL;                    // the third-party notices; empty: no link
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
    // The build's address when it names one, else the file URL of a file
    // shipped in the shared data folder; empty when neither is there.
    static QString linkTo(const char* address, const std::optional<std::filesystem::path>& sharedDataDir,
                          const char* shippedFile);

    // The texts of the version card, for the tests: the build number ("" when
    // there is none), the build time or "未记录", and whether the badge shows.
    QString buildNumberText() const;
    QString buildDateText() const;
    bool showsDevelopmentBadge() const;
    // The licence and notices links; null when the pane has no address for them.
    QLabel* licenseLink() const { return licenseLink_; }
    QLabel* noticesLink() const { return noticesLink_; }

private:
    QLabel* buildNumber_ = nullptr;
    QLabel* buildDate_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* licenseLink_ = nullptr;
    QLabel* noticesLink_ = nullptr;
};

} // namespace tovi
