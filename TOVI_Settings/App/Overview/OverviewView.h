#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/App/Overview/ImportSheet.h"
#include "TOVICore/Maintenance/ImportSource.h"
#include "TOVI_Settings/App/Shared/Pane.h"
#include "TOVI_Settings/Kit/PaneColumn.h"

#include <QPointer>
#include <QStringList>

#include <array>
#include <optional>

class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tovi {

class AppState;
class PanelPreview;
class SettingsModel;
class StatusCard;
class Tag;
class ThemeLabel;
class UpdateCard;
class VersionFooter;
class WidthSwitch;

// The home pane: a hero with a live preview of the panel as the next deploy
// will draw it; the update card while a release is on offer; whether the input
// method is installed and on, the configuration deployed and which schemas are
// on; the import of an existing RIME folder; six quick links; the version footer.
class OverviewView : public PaneColumn {
public:
    // `scrollTo`: the objectName of a view the pane scrolls to after each
    // showing (pictures of the pane scrolled down). With `importSheet`
    // (launched with "--import-sheet") each showing presents the import sheet
    // after a moment.
    OverviewView(SettingsModel& model, AppState& state, const std::optional<QString>& scrollTo = std::nullopt,
                 bool importSheet = false, QWidget* parent = nullptr);

    // The panes of the quick links, in order.
    static const std::array<Pane, 6>& quickLinks();

    // Reads the model and the workspace again and updates the pane in place.
    void refresh();
    // Presents the import sheet on the first RIME folder of this machine to
    // import from; without one, with no folder chosen yet.
    void presentImport();

    WidthSwitch* hero() const { return hero_; }
    Tag* engineTag() const { return engineTag_; }
    Tag* schemaTag() const { return schemaTag_; }
    PanelPreview* preview() const { return preview_; }
    UpdateCard* updateCard() const { return updateCard_; }
    const std::array<StatusCard*, 3>& statusCards() const { return statusCards_; }
    ThemeLabel* importTitle() const { return importTitle_; }
    ThemeLabel* importDescription() const { return importDescription_; }
    QPushButton* importButton() const { return importButton_; }
    // The warning rows' texts.
    QStringList importWarnings() const { return warnings_; }
    // The sheet while it is presented.
    ImportSheet* importSheet() const { return sheet_; }
    QWidget* quickLinkGrid() const { return quickLinks_; }
    VersionFooter* footer() const { return footer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeHero();
    QWidget* makeStatusGrid();
    QWidget* makeImportCard();
    QWidget* makeQuickLinks();
    void refreshImportCard();
    void showRunningEngine();
    void refreshStatusCards();

    SettingsModel& model_;
    AppState& state_;
    WidthSwitch* hero_ = nullptr;
    Tag* engineTag_ = nullptr;
    Tag* schemaTag_ = nullptr;
    PanelPreview* preview_ = nullptr;
    UpdateCard* updateCard_ = nullptr;
    std::array<StatusCard*, 3> statusCards_{};
    ThemeLabel* importTitle_ = nullptr;
    ThemeLabel* importDescription_ = nullptr;
    std::optional<ImportSource> importSource_;
    QPushButton* importButton_ = nullptr;
    QVBoxLayout* warningRows_ = nullptr;
    QStringList warnings_;
    QWidget* quickLinks_ = nullptr;
    VersionFooter* footer_ = nullptr;
    QPointer<ImportSheet> sheet_;
    bool importSheet_;
    QTimer* importSheetTimer_;
    DeferredRefresh refreshSoon_{this, [this] { refresh(); }};
};

} // namespace tovi
