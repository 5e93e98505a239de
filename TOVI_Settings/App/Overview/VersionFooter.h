#pragma once

#include "TOVICore/Maintenance/AppVersion.h"

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace tovi {

class SettingsModel;
class Spinner;
class ThemeLabel;
class WidthSwitch;

// The overview's last block: the running version and the update notice, the
// two update preferences and a manual check (or, in a build without an update
// server, a line saying it checks for none), and the export of the
// diagnostics archive with its result line.
class VersionFooter : public QWidget {
public:
    explicit VersionFooter(SettingsModel& model, QWidget* parent = nullptr);

    // "托维输入法 <version>", with " · 开发版" outside distribution builds.
    static QString versionLine(const AppVersion& current, bool distribution);
    // The help text of the automatic check, naming the update server's host;
    // empty when no update server is set.
    static QString autoCheckHelp();

    void refresh();
    bool isExporting() const { return exporting_; }

    WidthSwitch* firstRow() const { return firstRow_; }
    ThemeLabel* version() const { return version_; }
    ThemeLabel* notice() const { return notice_; }
    QCheckBox* autoCheck() const { return autoCheck_; }
    QCheckBox* receiveBeta() const { return receiveBeta_; }
    QPushButton* checkButton() const { return check_; }
    ThemeLabel* noUpdatesLine() const { return noUpdates_; }
    QPushButton* exportButton() const { return export_; }
    ThemeLabel* exportNotice() const { return exportNotice_; }

private:
    void exportDiagnostics();
    void finishExport(bool succeeded);

    SettingsModel& model_;
    ThemeLabel* version_;
    ThemeLabel* notice_;
    QCheckBox* autoCheck_;
    QCheckBox* receiveBeta_;
    QPushButton* check_;
    Spinner* checking_;
    ThemeLabel* noUpdates_;
    WidthSwitch* firstRow_;
    QPushButton* export_;
    ThemeLabel* exportNotice_;
    bool exporting_ = false;
};

} // namespace tovi
