/*
 * Lets the user edit three answers with segmented pickers and shows their effect in a preview
 * panel. A picked segment goes through choose into the shared OnboardingState, whose
 * choicesChanged signal leads back to refresh. refresh sets the pickers, feeds the preview and
 * moves the box to the height the preview needs. A new model revision takes the same path, while
 * an appearance change only renews the preview.
 */
#include "TOVI_Settings/App/Onboarding/HabitsStep.h"

#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/PlainCard.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Features/ScriptConverter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {

namespace {

// previewState indexes this list without a check of its own, so it must hold at least as many
// texts as the cap of 9 there.
const std::vector<std::string> sampleTexts{"你好", "拟好", "泥壕", "尼豪", "逆号", "你", "呢", "妮", "倪"};
// Same order as the segments of the page size row: a segment's index is used directly as an index
// here, and refresh maps back the same way.
const std::vector<int> pageSizes{5, 7, 9};
constexpr int boxPadding = 18;

} // namespace

HabitsStep::HabitsStep(SettingsModel& model, OnboardingState& state, bool reduceMotion, QWidget* parent)
    : QWidget(parent), model_(model), state_(state), box_(new PlainCard), preview_(nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    auto* rows = new QHBoxLayout;
    rows->setSpacing(28);
    layout_ = addRow(rows, QStringLiteral("排列"), {QStringLiteral("横排"), QStringLiteral("竖排")});
    pageSize_ = addRow(rows, QStringLiteral("每页候选"),
                       {QStringLiteral("5 个"), QStringLiteral("7 个"), QStringLiteral("9 个")});
    script_ = addRow(rows, QStringLiteral("默认输出"), {QStringLiteral("简体"), QStringLiteral("繁体")});
    rows->addStretch(1);
    layout->addLayout(rows);

    // Built with its theme and state at once, because fittedBoxHeight below asks for its size
    // hint.
    preview_ = new PanelPreview(previewTheme(model_, state_.choices(), Theme::isDark()), previewState(state_.choices()));
    auto* boxLayout = new QVBoxLayout(box_);
    boxLayout->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding);
    boxLayout->addWidget(preview_, 0, Qt::AlignCenter);
    // Set directly, so the refresh at the end of the constructor normally finds the height already
    // right and has nothing to animate.
    box_->setFixedHeight(fittedBoxHeight(state_.choices()));
    layout->addWidget(box_);
    auto* hint = new ThemeLabel(QStringLiteral("字体、配色等更多外观在「外观」里调整。"), Theme::font(TextStyle::caption),
                                &Theme::secondaryText);
    layout->addWidget(hint);

    connect(layout_, &Segmented::activated, this, [this](int index) {
        choose([index](auto& choices) { choices.layout = index == 1 ? "stacked" : "linear"; });
    });
    connect(pageSize_, &Segmented::activated, this, [this](int index) {
        choose([index](auto& choices) { choices.pageSize = pageSizes[static_cast<size_t>(index)]; });
    });
    connect(script_, &Segmented::activated, this,
            [this](int index) { choose([index](auto& choices) { choices.traditional = index == 1; }); });

    Spring::applyUnlessReduced<0.5, 0.85>(boxHeight_, reduceMotion, 150);
    // The floor of 1 keeps the height positive whatever value the animation delivers.
    connect(&boxHeight_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { box_->setFixedHeight(std::max(1, qRound(value.toDouble()))); });
    connect(&state_, &OnboardingState::choicesChanged, this, &HabitsStep::refresh);
    connect(&model_, &SettingsModel::revisionChanged, this, &HabitsStep::refresh);
    refresh();
}

Segmented* HabitsStep::addRow(QHBoxLayout* rows, const QString& title, const QStringList& texts) {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new ThemeLabel(title, Theme::font(TextStyle::callout, QFont::DemiBold), &Theme::text));
    QList<Segmented::Segment> segments;
    for (const QString& text : texts) segments.append({text, QString()});
    auto* picker = new Segmented(segments);
    picker->setObjectName(title);
    picker->setAccessibleName(title);
    column->addWidget(picker, 0, Qt::AlignLeft);
    rows->addLayout(column);
    return picker;
}

// Changes a copy of the current answers and hands it back whole, so the answers that the change
// does not touch keep their values.
void HabitsStep::choose(const std::function<void(OnboardingView::Choices&)>& change) {
    auto choices = state_.choices();
    change(choices);
    state_.setChoices(choices);
}

PanelTheme HabitsStep::previewTheme(const SettingsModel& model, const OnboardingView::Choices& choices, bool dark) {
    PanelTheme theme(model.store().previewFrontend(), dark);
    theme.layout = choices.layout == "stacked" ? PanelTheme::Layout::stacked : PanelTheme::Layout::linear;
    // The caps only lower a value: a configured font of 20 becomes 15, one of 13 stays 13.
    theme.fontPoint = std::min(theme.fontPoint, 15.0);
    theme.labelFontPoint = std::min(theme.labelFontPoint, 12.0);
    theme.commentFontPoint = std::min(theme.commentFontPoint, 12.0);
    theme.lineSpacing = std::min(theme.lineSpacing, 3.0);
    return theme;
}

PanelState HabitsStep::previewState(const OnboardingView::Choices& choices) {
    // Zero and negative sizes are caught before the cast, which would turn -1 into a huge number
    // and so yield 9 candidates instead of none. A size of 7 gives 7, one of 12 gives 9.
    const size_t count = choices.pageSize <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(choices.pageSize), 9);
    std::vector<PanelState::Candidate> candidates;
    for (size_t i = 0; i < count; ++i) {
        const std::string& text = sampleTexts[i];
        candidates.push_back({std::to_string(i + 1), choices.traditional ? ScriptConverter::traditional(text) : text,
                              std::string(), std::nullopt});
    }
    return PanelState("ni hao", {0, 6}, std::move(candidates), 0, 0, true, std::nullopt, std::nullopt,
                      PanelState::Presentation::candidates, false);
}

int HabitsStep::boxHeight(const OnboardingView::Choices& choices) { return choices.layout == "stacked" ? 300 : 150; }

// Measures the preview as it stands, so the preview must already show these choices. With a
// stacked preview 280 high, 280 + 2 * 18 = 316 wins over the base of 300; at 200 high the base
// stays.
int HabitsStep::fittedBoxHeight(const OnboardingView::Choices& choices) const {
    // Every candidate the preview is given shows, however tall it stands.
    return std::max(boxHeight(choices), preview_->sizeHint().height() + 2 * boxPadding);
}

void HabitsStep::refresh() {
    const auto& choices = state_.choices();
    // A value no segment stands for (a page size of 6) chooses none.
    layout_->setValue(choices.layout == "linear" ? 0 : choices.layout == "stacked" ? 1 : -1);
    // The distance from the start is the segment index: a page size of 9 gives 2.
    const auto size = std::find(pageSizes.begin(), pageSizes.end(), choices.pageSize);
    pageSize_->setValue(size == pageSizes.end() ? -1 : static_cast<int>(size - pageSizes.begin()));
    script_->setValue(choices.traditional ? 1 : 0);
    // Must come before the height is computed below, which reads the preview's new size hint.
    preview_->setThemeAndState(previewTheme(model_, choices, Theme::isDark()), previewState(choices));
    const int height = fittedBoxHeight(choices);
    const bool moving = boxHeight_.state() == QAbstractAnimation::Running;
    // During a move the comparison is with the height being moved to, so another refresh for the
    // same height does not restart the animation. At rest the maximum height is the height last
    // fixed.
    const int target = moving ? qRound(boxHeight_.endValue().toDouble()) : box_->maximumHeight();
    if (target != height) {
        boxHeight_.stop();
        // Starts from the height the box has now, so a change in the middle of a move continues
        // without a jump.
        boxHeight_.setStartValue(static_cast<double>(box_->maximumHeight()));
        boxHeight_.setEndValue(static_cast<double>(height));
        // A hidden box takes its height at once, as there is no movement to show.
        if (isVisible()) boxHeight_.start();
        else box_->setFixedHeight(height);
    }
}

void HabitsStep::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The null check covers an event that arrives before the constructor has made the preview.
    if (Theme::isAppearanceChange(event) && preview_)
        preview_->setThemeAndState(previewTheme(model_, state_.choices(), Theme::isDark()), previewState(state_.choices()));
}

} // namespace tovi
