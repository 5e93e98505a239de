#pragma once

#include "TOVI_Settings/Kit/Card.h"

#include "TOVICore/Maintenance/AppRelease.h"
#include "TOVICore/Maintenance/AppVersion.h"

#include <optional>

class QProgressBar;
class QPushButton;

namespace tovi {

class SettingsModel;
class ThemeLabel;

// The overview's offer of a newer release: what it is and what installing
// does, with the buttons to skip it or to download and install it and, while
// the installer downloads, its progress. Only a distribution build with a
// release pending shows it; otherwise the card is hidden.
class UpdateCard : public Card {
public:
    explicit UpdateCard(SettingsModel& model, QWidget* parent = nullptr);

    // "当前 <current>", "发布于 <date>" when dated, the installer's size in MB
    // when known, and the verification note, joined with " · ".
    static QString detail(const AppVersion& current, const AppRelease& release);

    // Where the model's update notice shows: in the card while a release is on
    // offer and no download runs, nowhere during a download, in the footer
    // while nothing is on offer.
    enum class NoticePlace { hidden, card, footer };
    static NoticePlace noticePlace(bool releasePending, bool downloading);

    // The release the model offers: only a distribution build with an update
    // server offers one.
    static std::optional<AppRelease> offered(const SettingsModel& model);

    void refresh();

    ThemeLabel* headline() const { return headline_; }
    ThemeLabel* detailLabel() const { return detail_; }
    ThemeLabel* notes() const { return notes_; }
    ThemeLabel* notice() const { return notice_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* installButton() const { return install_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsModel& model_;
    ThemeLabel* headline_;
    ThemeLabel* detail_;
    ThemeLabel* notes_;
    QProgressBar* progress_;
    ThemeLabel* notice_;
    QPushButton* skip_;
    QPushButton* install_;
};

} // namespace tovi
