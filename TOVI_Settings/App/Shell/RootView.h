#pragma once

#include "TOVI_Settings/App/Shared/Pane.h"

#include <QVariantMap>
#include <QWidget>

class QAction;
class QSplitter;
class QToolBar;
class QVBoxLayout;

namespace tovi {

class AppState;
class DeployButton;
class DeployProgressBar;
class DeployStatus;
class ErrorBanner;
class SettingsModel;
class Sidebar;

// The window's content: the sidebar beside the detail column, which holds the
// toolbar (deploy status and retry) over the selected pane with the progress
// bar along its top; the error banner lies over the bottom of the whole. The
// pane is built anew on every selection. Follows the input method's show-pane
// requests while it exists.
class RootView : public QWidget {
    Q_OBJECT

public:
    RootView(SettingsModel& model, AppState& state, QWidget* parent = nullptr);

    // The view of a pane, made fresh, with what the process's launch options
    // ask of it ("--scroll-to", "--import-sheet", "--smart-setup").
    static QWidget* detail(Pane pane, SettingsModel& model, AppState& state);

    static QString windowTitle(Pane pane);

    Sidebar* sidebar() const { return sidebar_; }
    QWidget* pane() const { return pane_; }
    QWidget* detailColumn() const { return detailColumn_; }
    QToolBar* toolBar() const { return toolBar_; }
    DeployStatus* deployStatus() const { return status_; }
    DeployButton* deployButton() const { return button_; }
    DeployProgressBar* progressBar() const { return progressBar_; }
    ErrorBanner* errorBanner() const { return banner_; }
    // Whether the toolbar shows the status and the retry button now.
    bool showsDeployStatus() const;
    bool showsDeployButton() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void posted(const QString& name, const QVariantMap& info);

private:
    void showSelection();
    void updateToolBar();
    void placeOverlays();

    SettingsModel& model_;
    AppState& state_;
    QSplitter* splitter_;
    Sidebar* sidebar_;
    QWidget* detailColumn_;
    QVBoxLayout* detailLayout_;
    QToolBar* toolBar_;
    DeployStatus* status_;
    DeployButton* button_;
    QAction* statusAction_;
    QAction* buttonAction_;
    QWidget* pane_ = nullptr;
    DeployProgressBar* progressBar_;
    ErrorBanner* banner_;
};

} // namespace tovi
