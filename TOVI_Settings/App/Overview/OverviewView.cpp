#include "TOVI_Settings/App/Overview/OverviewView.h"

#include "TOVI_Settings/App/Shared/FrontendTexts.h"

#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Overview/ImportSheet.h"
#include "TOVI_Settings/Kit/ScreenshotScroll.h"
#include "TOVI_Settings/App/Overview/StatusCard.h"
#include "TOVI_Settings/App/Overview/Tag.h"
#include "TOVI_Settings/App/Overview/UpdateCard.h"
#include "TOVI_Settings/App/Overview/VersionFooter.h"
#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Kit/FlowGrid.h"
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/ShadowPicture.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/WidthSwitch.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "RimeKit/RimeEngine.h"
#include "TOVIPanel/CandidateView.h"
#include "TOVICore/Maintenance/SquirrelImporter.h"
#include "TOVICore/Support/SharedLibrary.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSvgWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <map>
#include <tuple>

namespace tovi {
namespace {

constexpr int importSheetDelay = 400;  // ms after the pane comes on screen

// The preview with a soft shadow painted around it by hand: rings of rounded
// rectangles widening step by step with falling opacity, like the cards', but
// larger and fading faster. The picture is made once per size, radius and
// pixel ratio; each paint copies it.
class ShadowedPreview : public QWidget {
public:
    static constexpr int blur = 14;
    static constexpr int offset = 4;
    static constexpr double opacity = 0.10;

    explicit ShadowedPreview(PanelPreview* preview) : preview_(preview) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(blur, blur - offset, blur, blur + offset);
        layout->addWidget(preview);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setRadius(double radius) {
        if (radius == radius_) return;
        radius_ = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        static std::map<std::tuple<int, int, double, qreal>, QPixmap> pictures;
        const QSize body = preview_->size();
        const qreal ratio = devicePixelRatioF();
        const auto key = std::make_tuple(body.width(), body.height(), radius_, ratio);
        auto known = pictures.find(key);
        if (known == pictures.end())
            known = pictures.emplace(key, shadowPicture(body, {radius_, blur, opacity, 2}, ratio)).first;
        QPainter(this).drawPixmap(preview_->pos() + QPoint(-blur, offset - blur), known->second);
    }

private:
    PanelPreview* preview_;
    double radius_ = 8;
};

// A quick-link tile: the whole tile is the button.
class QuickLinkTile : public QPushButton {
public:
    explicit QuickLinkTile(Pane pane) {
        setObjectName(pane.id());
        setAccessibleName(pane.title());
        setFlat(true);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(46);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(8);
        // A 22-point slot, so that the titles line up.
        row->addWidget(new SymbolLabel(pane.symbol(), &Theme::accentText, 16, QSize(22, 16)));
        row->addWidget(new ThemeLabel(pane.title(), Theme::font(TextStyle::body, QFont::Medium), &Theme::text));
        row->addStretch();
        row->addWidget(new SymbolLabel(QStringLiteral("chevron.right"), &Theme::secondaryText, 10));
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return {200, 46}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        QColor fill = Theme::card();
        if (isDown()) fill = fill.darker(Theme::isDark() ? 80 : 106);
        painter.fillPath(path, fill);
        painter.setPen(QPen(Theme::cardBorder(), 1));
        painter.drawPath(path);
    }
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }
};

// A card holding one widget with the given padding.
Card* padded(QWidget* content, int horizontal, int vertical) {
    auto* card = new Card;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->addWidget(content);
    card->addWidget(body);
    return card;
}

QWidget* warningRow(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), &Theme::warning, 12), 0,
                      Qt::AlignTop);
    auto* label = new ThemeLabel(text, Theme::font(TextStyle::callout), &Theme::warning);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

const std::array<Pane, 6>& OverviewView::quickLinks() {
    static const std::array<Pane, 6> panes{Pane::appearance, Pane::schemas,  Pane::spelling,
                                           Pane::dictionaries, Pane::phrases, Pane::ai};
    return panes;
}

OverviewView::OverviewView(SettingsModel& model, AppState& state, const std::optional<QString>& scrollTo,
                           bool importSheet, QWidget* parent)
    : PaneColumn(true, new QWidget, parent),
      model_(model),
      state_(state),
      importSheet_(importSheet),
      importSheetTimer_(new QTimer(this)) {
    auto* stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    stack->addWidget(makeHero());
    updateCard_ = new UpdateCard(model_);
    stack->addWidget(updateCard_);
    stack->addWidget(makeStatusGrid());
    stack->addWidget(makeImportCard());
    stack->addWidget(makeQuickLinks());
    footer_ = new VersionFooter(model_);
    footer_->setObjectName(QStringLiteral("version"));
    stack->addWidget(footer_);
    stack->addStretch();

    importSheetTimer_->setSingleShot(true);
    importSheetTimer_->setInterval(importSheetDelay);
    connect(importSheetTimer_, &QTimer::timeout, this, &OverviewView::presentImport);

    for (const auto signal : {&SettingsModel::revisionChanged, &SettingsModel::hasPendingChangesChanged,
                              &SettingsModel::deployStateChanged, &SettingsModel::updateStateChanged,
                              &SettingsModel::updateCheckingChanged, &SettingsModel::updateProgressChanged,
                              &SettingsModel::updateNoticeChanged})
        connect(&model_, signal, this, [this] { refreshSoon_.request(); });
    connect(&model_, &SettingsModel::frontendStatusChanged, this, &OverviewView::refreshStatusCards);
    // Back from the framework's settings or a terminal, the input method may
    // have been started or enabled meanwhile.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) model_.refreshFrontendStatus();
    });
    ScreenshotScroll::attach(this, scrollTo);
    refresh();
}

QWidget* OverviewView::makeHero() {
    auto* copy = new QWidget;
    auto* texts = new QVBoxLayout(copy);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    auto* lockup = new QSvgWidget(QStringLiteral(":/TOVISettingsViews/BrandLockup.svg"));
    lockup->setFixedSize(240, 89);
    lockup->setAccessibleName(QStringLiteral("TOVI 托维输入法"));
    texts->addWidget(lockup);
    texts->addWidget(new ThemeLabel(QStringLiteral("中文常新，自在表达。"), Theme::font(TextStyle::title2, QFont::DemiBold),
                                    &Theme::text));
    texts->addWidget(new ThemeLabel(QStringLiteral("可视化管理方案、外观与词库"), Theme::font(TextStyle::callout),
                                    &Theme::secondaryText));
    auto* tags = new QHBoxLayout;
    tags->setSpacing(8);
    tags->setContentsMargins(0, 4, 0, 0);
    // The librime this program was built against until the window is up;
    // then the library itself says which one runs. Opening it waits until
    // then so that it and the libraries it brings don't delay the first
    // frame.
    engineTag_ = new Tag(QStringLiteral("librime ") + QString::fromStdString(RimeEngine::builtVersion()),
                         QStringLiteral("cpu"));
    engineTag_->installEventFilter(this);
    schemaTag_ = new Tag({}, QStringLiteral("character.book.closed"));
    tags->addWidget(engineTag_);
    tags->addWidget(schemaTag_);
    tags->addStretch();
    texts->addLayout(tags);
    texts->addStretch();
    copy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    preview_ = new PanelPreview(PanelTheme(model_.reader().previewFrontend(), Theme::isDark()), PanelState::sample());
    auto* shadowed = new ShadowedPreview(preview_);
    // The preview's shadow reaches into the card's padding and the gap, so
    // its margins don't count when the two are fitted side by side.
    texts->setContentsMargins(ShadowedPreview::blur, 0, 0, 0);
    hero_ = new WidthSwitch(copy, shadowed, 0);
    return padded(hero_, 24 - ShadowedPreview::blur, 22);
}

QWidget* OverviewView::makeStatusGrid() {
    auto* grid = new QWidget;
    auto* row = new QHBoxLayout(grid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    for (StatusCard*& card : statusCards_) {
        card = new StatusCard({});
        row->addWidget(card, 1);
    }
    return grid;
}

QWidget* OverviewView::makeImportCard() {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new SymbolLabel(QStringLiteral("square.and.arrow.down.on.square"), &Theme::accentText, 28), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    importTitle_ = new ThemeLabel({}, Theme::font(TextStyle::headline), &Theme::text);
    texts->addWidget(importTitle_);
    importDescription_ = new ThemeLabel({}, Theme::font(TextStyle::callout), &Theme::secondaryText);
    importDescription_->setWordWrap(true);
    texts->addWidget(importDescription_);
    warningRows_ = new QVBoxLayout;
    warningRows_->setSpacing(4);
    texts->addLayout(warningRows_);
    row->addLayout(texts, 1);
    importButton_ = new ProminentButton({});
    importButton_->setAutoDefault(false);
    row->addWidget(importButton_, 0, Qt::AlignVCenter);
    connect(importButton_, &QPushButton::clicked, this, &OverviewView::presentImport);
    return padded(body, 18, 16);
}

QWidget* OverviewView::makeQuickLinks() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new ThemeLabel(QStringLiteral("常用"), Theme::font(TextStyle::headline), &Theme::text));
    quickLinks_ = new QWidget;
    auto* grid = new FlowGrid(200, 12, quickLinks_);
    for (const Pane pane : quickLinks()) {
        auto* tile = new QuickLinkTile(pane);
        // The selection rebuilds the detail column, this pane included, so it
        // changes once the click has been handled.
        connect(tile, &QPushButton::clicked, &state_, [state = &state_, pane] {
            QTimer::singleShot(0, state, [state, pane] { state->setSelection(pane); });
        });
        grid->addWidget(tile);
    }
    column->addWidget(quickLinks_);
    return section;
}

void OverviewView::refresh() {
    // Laying the panel out is costly; the new pane's preview already shows
    // the theme unless the workspace or the appearance changed since.
    const PanelTheme theme(model_.reader().previewFrontend(), Theme::isDark());
    if (theme != preview_->candidateView()->theme()) preview_->setThemeAndState(theme, PanelState::sample());
    static_cast<ShadowedPreview*>(preview_->parentWidget())->setRadius(theme.cornerRadius);

    updateCard_->refresh();
    refreshStatusCards();
    refreshImportCard();
    footer_->refresh();
}

void OverviewView::refreshStatusCards() {
    // The tag and the cards say what one look at the workspace finds, read
    // afresh: the frontend or the command-line tool may have deployed it
    // without this program writing anything.
    std::error_code error;
    const bool built = std::filesystem::exists(model_.paths().builtConfig("default"), error);
    const std::vector<std::string> schemas = model_.schemasToBuild();
    schemaTag_->setText(!schemas.empty() ? QStringLiteral("主方案 ") + QString::fromStdString(schemas.front())
                        : built         ? QStringLiteral("没有启用的方案")
                                        : QStringLiteral("尚未部署"));
    schemaTag_->updateGeometry();
    statusCards_[0]->setContent(StatusCard::inputMethodCard(model_.frontendStatus()));
    statusCards_[1]->setContent(StatusCard::deployCard(built, model_.hasPendingChanges(), model_.deployState()));
    statusCards_[2]->setContent(StatusCard::schemaCard(schemas));
}

void OverviewView::refreshImportCard() {
    const bool imported = model_.hasImported();
    importTitle_->setText(imported ? QStringLiteral("重新导入 RIME 配置") : QStringLiteral("导入 RIME 配置"));
    importSource_ = ImportSource::first(model_.paths());
    const QString contents = QStringLiteral("方案、词库、全拼 / 双拼自定义短语与词频（只读，短语自动合并）。");
    importDescription_->setText(importSource_ ? QStringLiteral("从") + FrontendTexts::nameBetweenWords(importSource_->program) +
                                                    QStringLiteral("的 RIME 目录导入") + contents
                                              : QStringLiteral("选择一个 RIME 用户目录，导入其中的") + contents);
    importButton_->setText(imported ? QStringLiteral("重新导入…") : QStringLiteral("导入…"));
    importButton_->setEnabled(model_.deployState().kind != SettingsModel::DeployState::Kind::deploying);

    QStringList warnings;
    if (const auto report = SquirrelImporter::Report::load(model_.paths()))
        for (const auto& warning : report->warnings) warnings.append(QString::fromStdString(warning));
    if (warnings == warnings_) return;
    warnings_ = warnings;
    while (QLayoutItem* item = warningRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const QString& warning : warnings_) warningRows_->addWidget(warningRow(warning));
}

void OverviewView::presentImport() {
    if (sheet_) return;
    // A new sheet for every presentation, gone once it has closed. Without a
    // folder of this machine to offer, it starts with none chosen.
    sheet_ = new ImportSheet(model_, importSource_ ? importSource_->folder : std::filesystem::path(), this);
    connect(sheet_, &QDialog::finished, sheet_, &QObject::deleteLater);
    sheet_->open();
}

bool OverviewView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == engineTag_ && event->type() == QEvent::Paint) {
        engineTag_->removeEventFilter(this);
        QTimer::singleShot(0, this, &OverviewView::showRunningEngine);
        // Asked on a worker, once the pane is on screen: the frameworks
        // answer over D-Bus, which no frame waits for.
        model_.refreshFrontendStatus();
    }
    return PaneColumn::eventFilter(watched, event);
}

void OverviewView::showRunningEngine() {
    // Without a librime to open, the tag says so as version() does for one
    // that can't tell its version.
    std::string version = "unknown";
    try {
        version = RimeEngine::shared().version();
    } catch (const SharedLibrary::LoadError&) {
    }
    engineTag_->setText(QStringLiteral("librime ") + QString::fromStdString(version));
}

void OverviewView::showEvent(QShowEvent* event) {
    PaneColumn::showEvent(event);
    if (event->spontaneous()) return;
    model_.refreshUpdates();
    if (importSheet_) importSheetTimer_->start();
}

void OverviewView::hideEvent(QHideEvent* event) {
    PaneColumn::hideEvent(event);
    if (!event->spontaneous()) importSheetTimer_->stop();
}

void OverviewView::changeEvent(QEvent* event) {
    PaneColumn::changeEvent(event);

    // The preview follows the appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
        Theme::isAppearanceChange(event))
        refreshSoon_.request();
}

} // namespace tovi
