/*
 * Shows the application scan as it runs and then the suggestions it found, on two faces of one
 * stacked layout. The model holds the scan's phase and the suggestions, and its signals drive
 * everything here. A phase change first records the icon of the application being looked at, then
 * goes through refresh, which picks the face. On the review face the rows are rebuilt only when
 * the list of suggestion ids differs from the one last built, while the summary is recounted at
 * each revision of the model.
 */
#include "TOVI_Settings/App/Onboarding/AppsStep.h"

#include "TOVI_Settings/App/Shared/ApplicationIcon.h"
#include "TOVI_Settings/App/Shared/SuggestionRow.h"
#include "TOVI_Settings/Kit/PlainCard.h"
#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/Transitions.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {

namespace {

using Kind = SettingsModel::AppScanPhase::Kind;

// Places for icons around the scanner, handed out in turn: the application with count 14 takes
// slot 0 again.
constexpr int slotCount = 14;
constexpr int maximumListHeight = 360;

// A faint line between rows.
class Divider : public QWidget {
public:
    // One pixel high; the width comes from the layout.
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor color = Theme::divider();
        // Halves the theme's own alpha instead of setting a fixed one, so the line stays fainter
        // than a normal divider whatever alpha the theme gives.
        color.setAlphaF(color.alphaF() * 0.5f);
        QPainter(this).fillRect(rect(), color);
    }
};

} // namespace

// The widgets are made without a parent and get one when they are added to a layout or set in the
// scroll area. The card's layout exists before the card goes into the scroll area, which
// QScrollArea needs to size its content.
AppsStep::AppsStep(SettingsModel& model, bool reduceMotion, QWidget* parent)
    : QWidget(parent),
      model_(model),
      reduceMotion_(reduceMotion),
      faces_(new QStackedLayout(this)),
      scanning_(new QWidget),
      scanner_(new OrbitScanner({}, 0, reduceMotion)),
      headline_(new ThemeLabel({}, Theme::font(TextStyle::headline), &Theme::text)),
      caption_(new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText)),
      review_(new QWidget),
      summary_(new ThemeLabel({}, Theme::font(TextStyle::callout), &Theme::secondaryText)),
      empty_(new QWidget),
      emptyText_(new ThemeLabel(QStringLiteral("没有需要特别设置的应用。之后可以在「应用」里随时添加。"),
                                Theme::font(TextStyle::body), &Theme::secondaryText)),
      scroll_(new QScrollArea),
      card_(new PlainCard),
      rowsLayout_(new QVBoxLayout(card_)) {
    auto* scanning = new QVBoxLayout(scanning_);
    scanning->setContentsMargins(0, 0, 0, 0);
    scanning->setSpacing(6);
    scanning->addWidget(scanner_, 0, Qt::AlignHCenter);
    headline_->setAlignment(Qt::AlignCenter);
    caption_->setAlignment(Qt::AlignCenter);
    scanning->addWidget(headline_);
    scanning->addWidget(caption_);
    scanning->addStretch(1);
    faces_->addWidget(scanning_);

    auto* review = new QVBoxLayout(review_);
    review->setContentsMargins(0, 0, 0, 0);
    review->setSpacing(12);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setWordWrap(true);
    review->addWidget(summary_);
    auto* emptyRow = new QHBoxLayout(empty_);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(6);
    emptyRow->addWidget(new SymbolLabel(QStringLiteral("checkmark.circle"), &Theme::secondaryText, 16, QSize(18, 18)));
    emptyRow->addWidget(emptyText_, 1);
    review->addWidget(empty_);
    rowsLayout_->setContentsMargins(0, 4, 0, 4);
    rowsLayout_->setSpacing(0);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the card fill the width of the viewport; with the horizontal bar off, nothing could
    // scroll sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(card_);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    review->addWidget(scroll_);
    review->addStretch(1);
    faces_->addWidget(review_);

    // Connected before the first refresh below, which brings the page in line with a phase the
    // model may already have reached.
    connect(&model_, &SettingsModel::appScanPhaseChanged, this, &AppsStep::phaseChanged);
    connect(&model_, &SettingsModel::appSuggestionsChanged, this, &AppsStep::refresh);
    connect(&model_, &SettingsModel::revisionChanged, this, &AppsStep::updateSummary);
    refresh();
}

// Builds one sentence from the parts that are not zero. 3, 2 and 4 give both counts, then the kept
// applications after a semicolon; 0, 2 and 0 give only the optional part; 0, 0 and 4 give only the
// kept sentence.
QString AppsStep::summary(int recommended, int optional, int existing) {
    QStringList parts;
    if (recommended >= 1) parts.append(QStringLiteral("%1 个推荐（已勾选）").arg(recommended));
    if (optional > 0) parts.append(QStringLiteral("%1 个可选（需要时勾选）").arg(optional));
    const QString kept = QStringLiteral("已设置过的 %1 个应用保持不变").arg(existing);
    // With nothing found the sentence is only about what stays as it is.
    if (parts.isEmpty())
        return existing != 0 ? kept + QStringLiteral("。") : QStringLiteral("没有需要特别设置的应用。");
    QString text = QStringLiteral("找到 ") + parts.join(QStringLiteral("、"));
    if (existing != 0) text += QStringLiteral("；") + kept;
    return text + QStringLiteral("。");
}

// Index 3 waits 135 ms; index 12 and all later ones wait 540 ms, so a long list does not keep its
// last rows back.
int AppsStep::rowTransitionDelay(int index) { return std::min(index, 12) * 45; }

bool AppsStep::showsReview() const { return faces_->currentWidget() == review_; }
QLabel* AppsStep::headline() const { return headline_; }
QLabel* AppsStep::caption() const { return caption_; }
QLabel* AppsStep::summaryLabel() const { return summary_; }
QLabel* AppsStep::emptyLabel() const { return emptyText_; }

// Searches the card recursively, since each row sits inside a holder widget; the holders are added
// in the order of the suggestions.
QList<QWidget*> AppsStep::rows() const {
    QList<QWidget*> found;
    // The rows carry no meta-object of their own.
    for (QWidget* child : card_->findChildren<QWidget*>())
        if (dynamic_cast<SuggestionRow*>(child)) found.append(child);
    return found;
}

void AppsStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The review stays as the user left it; any other phase scans afresh.
    if (model_.appScanPhase().kind != Kind::review) model_.scanInstalledApps();
}

// Runs for every phase change, but records an icon only while scanning with both a path and a
// name. An application whose icon is still held is not counted twice. The refresh at the end comes
// after the count, so the caption includes the application just added.
void AppsStep::phaseChanged() {
    const auto& phase = model_.appScanPhase();
    if (phase.kind == Kind::scanning && phase.path && !phase.name.empty()) {
        const QString path = QString::fromStdString(*phase.path);
        const bool shown = std::any_of(seen_.begin(), seen_.end(), [&](const ScannedIcon& icon) { return icon.id == path; });
        if (!shown) {
            const int slot = scannedCount_ % slotCount;
            ++scannedCount_;
            // The slot's former icon goes before the new one is added, so no two icons share a
            // slot and at most 14 are held. The 15th application has a count of 14 before it is
            // added, gets slot 0 and replaces the first.
            std::erase_if(seen_, [slot](const ScannedIcon& icon) { return icon.slot == slot; });
            QIcon icon = applicationIcon(std::filesystem::path(*phase.path));
            // Falls back to the icon the system gives the file when no application icon is found.
            if (icon.isNull()) icon = QFileIconProvider().icon(QFileInfo(path));
            seen_.push_back({path, icon.pixmap(50, 50), slot});
            scanner_->setIcons(seen_);
        }
    }
    refresh();
}

// QStackedLayout takes the largest size hint among its pages and counts an ignored dimension as
// zero, so both policies are set anew at each switch.
void AppsStep::showFace(QWidget* face) {
    // Only the face shown asks for room: the scanner's height must not make
    // the page scroll under the review.
    for (QWidget* each : {scanning_, review_})
        each->setSizePolicy(QSizePolicy::Preferred, each == face ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    faces_->setCurrentWidget(face);
}

// The review builds its rows before the summary and returns; every other phase shows the scanner.
// Outside an actual scan the fraction is 0 and the headline names no application.
void AppsStep::refresh() {
    const auto& phase = model_.appScanPhase();
    if (phase.kind == Kind::review) {
        showFace(review_);
        rebuildRows();
        updateSummary();
        return;
    }
    showFace(scanning_);
    const bool scanning = phase.kind == Kind::scanning;
    const QString name = scanning ? QString::fromStdString(phase.name) : QString();
    scanner_->setFraction(scanning ? phase.fraction : 0);
    headline_->setText(name.isEmpty() ? QStringLiteral("正在查看已安装的应用…") : QStringLiteral("正在查看 ") + name);
    caption_->setText(QStringLiteral("已查看 %1 个应用 · 只读取应用名称与标识，不读取任何内容").arg(scannedCount_));
}

// The empty note and the list exclude each other, and their visibility is set before the early
// return: with no suggestions on the first call, the ids equal the initial empty list and nothing
// is built.
void AppsStep::rebuildRows() {
    const auto& suggestions = model_.appSuggestions();
    std::vector<std::string> ids;
    for (const auto& suggestion : suggestions) ids.push_back(suggestion.id());
    const bool none = suggestions.empty();
    empty_->setVisible(none);
    scroll_->setVisible(!none);
    summary_->setVisible(!none);
    // Compares ids only, so a change to a suggestion's tick keeps the existing rows and does not
    // replay their entrance.
    if (ids == rowIDs_) return;
    rowIDs_ = ids;
    // Taking an item from a layout leaves its widget alive and the item to the caller, so both are
    // deleted.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (size_t i = 0; i < suggestions.size(); ++i) {
        // Shown now, so that the list's height counts them before the next paint.
        if (i > 0) {
            auto* divider = new Divider;
            rowsLayout_->addWidget(divider);
            divider->show();
        }
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->addWidget(new SuggestionRow(model_, suggestions[i]));
        rowsLayout_->addWidget(holder);
        holder->show();
        // With reduced motion the row is already in its final place.
        if (reduceMotion_) continue;
        // Each row rises 10 into place after its delay.
        auto* rising = new QVariantAnimation;
        Spring::apply<0.4, 0.8>(*rising);
        Transitions::enter(holder, QPointF(0, 10), 1, rising, rowTransitionDelay(static_cast<int>(i)));
    }
    // The list scrolls beyond its height limit.
    card_->adjustSize();
    // A card 200 high gets a list of 200; one 500 high gets 360 and scrolls. The size hint is read
    // after all rows are in.
    scroll_->setFixedHeight(std::min(maximumListHeight, card_->sizeHint().height()));
}

// Five suggestions with three selected are passed on as 3 and 2, so the two counts always add up
// to the list's size. The last argument is the number of applications with options in the store.
void AppsStep::updateSummary() {
    const auto& suggestions = model_.appSuggestions();
    const int selected = static_cast<int>(std::count_if(suggestions.begin(), suggestions.end(),
                                                        [](const auto& suggestion) { return suggestion.selected; }));
    summary_->setText(summary(selected, static_cast<int>(suggestions.size()) - selected,
                              static_cast<int>(model_.store().appOptions().size())));
}

} // namespace tovi
