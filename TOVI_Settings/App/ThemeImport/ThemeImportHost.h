#pragma once

#include "TOVI_Settings/App/ThemeImport/ThemeImportSheet.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <optional>

class QLabel;
class QTimer;
class QWidget;

namespace tovi {

class SettingsModel;

// Theme links for the whole window: the sheet of the first queued theme
// (a new sheet for each new head of the queue), the alert of a link that
// can't be decoded, the notice of a confirmed import at the top for 4 s, and
// the link given with "--import-theme-url" when the content is first shown.
class ThemeImportHost : public QObject {
public:
    // `launchLink`: the value given with "--import-theme-url", if any.
    ThemeImportHost(SettingsModel& model, QWidget* content, std::optional<QString> launchLink = std::nullopt);

    static constexpr int noticeMilliseconds = 4000;

    ThemeImportSheet* sheet() const { return sheet_; }
    QMessageBox* alert() const { return alert_; }
    // The notice shown; empty while none.
    QString notice() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Notice;

    void presentSheet();
    void presentAlert();
    void showNotice();
    void placeNotice();

    SettingsModel& model_;
    QWidget* content_;
    QPointer<ThemeImportSheet> sheet_;
    QPointer<QMessageBox> alert_;
    Notice* notice_;
    QTimer* noticeTimer_;
    std::optional<QString> launchLink_;  // until the content is first shown
};

} // namespace tovi
