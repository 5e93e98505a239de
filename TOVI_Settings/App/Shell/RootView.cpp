#include "TOVI_Settings/App/Shell/RootView.h"

#include "TOVI_Settings/App/AI/AIAssistantView.h"
#include "TOVI_Settings/App/Apps/AppOptionsView.h"
#include "TOVI_Settings/App/About/AboutView.h"
#include "TOVI_Settings/App/Input/AdvancedView.h"
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Appearance/AppearanceView.h"
#include "TOVI_Settings/App/Input/CatalogPane.h"
#include "TOVI_Settings/App/Shell/DeployButton.h"
#include "TOVI_Settings/App/Shell/DeployProgressBar.h"
#include "TOVI_Settings/App/Shell/DeployStatus.h"
#include "TOVI_Settings/App/Dictionaries/DictionariesView.h"
#include "TOVI_Settings/App/Shared/ErrorBanner.h"
#include "TOVI_Settings/App/Overview/OverviewView.h"
#include "TOVI_Settings/App/Phrases/PhrasesView.h"
#include "TOVI_Settings/App/Input/SchemasView.h"
#include "TOVI_Settings/App/Shell/ProcessLaunchOptions.h"
#include "TOVI_Settings/App/Shell/Sidebar.h"
#include "TOVI_Settings/App/Usage/UsageStatsView.h"
#include "TOVI_Settings/App/Phrases/SnippetsView.h"
#include "TOVI_Settings/App/Sync/SyncView.h"
#include "TOVI_Settings/Kit/PaneColumn.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace tovi {
namespace {

// Tall enough for the retry button and the deploy status with its spinner.
constexpr int toolBandHeight = 38;

// The detail column paints the canvas behind the toolbar and the pane.
class DetailColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::canvas()); }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }
};

// A pane whose own view comes later: its header in a scrolling column.
QWidget* placeholder(Pane pane) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneHeader(pane.title(), QString(), pane.symbol()));
    layout->addStretch();
    return new PaneColumn(true, content);
}

const QString inputMethodService = QStringLiteral("app.brelt.inputmethod.tovi");

} // namespace

RootView::RootView(SettingsModel& model, AppState& state, QWidget* parent)
    : QWidget(parent),
      model_(model),
      state_(state),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      sidebar_(new Sidebar(state, splitter_)),
      detailColumn_(new DetailColumn(splitter_)),
      detailLayout_(new QVBoxLayout(detailColumn_)),
      toolBar_(new QToolBar(detailColumn_)),
      status_(new DeployStatus(model, toolBar_)),
      button_(new DeployButton(model, toolBar_)),
      progressBar_(new DeployProgressBar(model, detailColumn_)),
      banner_(new ErrorBanner(model, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    sidebar_->setMinimumWidth(200);
    sidebar_->setMaximumWidth(280);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, 860});

    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    // One height in every deploy state: nothing below moves when the status changes.
    toolBar_->setFixedHeight(toolBandHeight);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; }"));
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    statusAction_ = toolBar_->addWidget(status_);
    buttonAction_ = toolBar_->addWidget(button_);
    detailLayout_->addWidget(toolBar_);
    detailColumn_->installEventFilter(this);

    connect(&state_, &AppState::selectionChanged, this, &RootView::showSelection);
    connect(&model_, &SettingsModel::deployStateChanged, this, &RootView::updateToolBar);
    connect(&model_, &SettingsModel::deployProgressChanged, this, &RootView::placeOverlays);
    connect(&model_, &SettingsModel::lastErrorChanged, this, &RootView::placeOverlays);
    showSelection();

    // Only the owner of the input method's name is heard.
    QDBusConnection::sessionBus().connect(inputMethodService, QStringLiteral("/app/brelt/tovi"),
                                          QStringLiteral("app.brelt.tovi.Notifications"), QStringLiteral("Posted"),
                                          this, SLOT(posted(QString,QVariantMap)));
}

QWidget* RootView::detail(Pane pane, SettingsModel& model, AppState& state) {
    const auto scrollTo = LaunchOptions::argument(QStringLiteral("--scroll-to"));
    switch (pane) {
    case Pane::overview:
        return new OverviewView(model, state, scrollTo, LaunchOptions::hasFlag(QStringLiteral("--import-sheet")));
    case Pane::snippets: return new SnippetsView(model);
    case Pane::apps: return new AppOptionsView(model, LaunchOptions::hasFlag(QStringLiteral("--smart-setup")));
    case Pane::ai: return new AIAssistantView(model);
    case Pane::general:
    case Pane::switching:
    case Pane::spelling:
    case Pane::keys: return new CatalogPane(model, pane);
    case Pane::schemas: return new SchemasView(model);
    case Pane::phrases: return new PhrasesView(model);
    case Pane::sync: return new SyncView(model);
    case Pane::advanced: return new AdvancedView(model);
    case Pane::appearance: return new AppearanceView(model, std::nullopt, scrollTo);
    case Pane::about: return new AboutView(model);
    case Pane::stats: return new UsageStatsView(model, scrollTo);
    case Pane::dictionaries: return new DictionariesView(model, scrollTo);
    default: return placeholder(pane);
    }
}

QString RootView::windowTitle(Pane pane) {
    return pane == Pane::about ? QStringLiteral("关于托维输入法") : QStringLiteral("托维输入法设置");
}

bool RootView::showsDeployStatus() const { return statusAction_->isVisible(); }
bool RootView::showsDeployButton() const { return buttonAction_->isVisible(); }

void RootView::showSelection() {
    const Pane selection = state_.selection();
    if (pane_) {
        detailLayout_->removeWidget(pane_);
        delete pane_;
    }
    pane_ = detail(selection, model_, state_);
    pane_->setObjectName(selection.id());
    detailLayout_->addWidget(pane_, 1);
    // The toolbar shows the deploy status for every pane but About: laid
    // out with the pane, not after the window's next paint, which it would
    // lay out and paint once more.
    updateToolBar();
    if (isVisible()) {
        // Shown now, not on the next turn of the event loop as the layout
        // would, so that a scroll bar the pane turns out to need comes before
        // the first paint; and the requests its widgets post as they show (to
        // lay out, to paint) are handled before the window's next paint: after
        // it, each would lay out and paint the whole pane a second time.
        pane_->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    }
    window()->setWindowTitle(windowTitle(selection));
    placeOverlays();
}

void RootView::updateToolBar() {
    const bool about = state_.selection() == Pane::about;
    statusAction_->setVisible(!about);
    buttonAction_->setVisible(!about && button_->isWanted());
}

void RootView::placeOverlays() {
    const QRect below = toolBar_->geometry();
    progressBar_->setGeometry(0, below.bottom() + 1, detailColumn_->width(), DeployProgressBar::height);
    progressBar_->raise();
    banner_->place(rect());
    banner_->raise();
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool RootView::event(QEvent* event) {
    // The window it is placed in takes the title of the pane shown.
    if (event->type() == QEvent::ParentChange) window()->setWindowTitle(windowTitle(state_.selection()));
    return QWidget::event(event);
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == detailColumn_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void RootView::posted(const QString& name, const QVariantMap& info) {
    if (name != QStringLiteral("app.brelt.tovi.settings.showPane")) return;
    const QVariant value = info.value(QStringLiteral("pane"));
    if (value.typeId() != QMetaType::QString) return;
    const auto pane = Pane::fromRawValue(value.toString());
    if (!pane) return;
    state_.setSelection(*pane);
    QWidget* window = this->window();
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace tovi
