/*
 * Shows one assistant step at a time and lets the buttons, Return and the model move between them.
 * Moves go through the shared OnboardingState; its stepChanged signal brings the view to build the
 * new step's widget, hand it to the step area for the slide or fade, and bring the capsules,
 * footer and window size in line. Answers are loaded into that state once, edited there by the
 * step widgets, and written to the model by apply(), which holds no reference to the view. The
 * constructor has to load the answers and take the launch's step before it connects to the state,
 * or the opening step would arrive as an animated change.
 */
#include "TOVI_Settings/App/Onboarding/OnboardingView.h"

#include "TOVI_Settings/App/Shared/FrontendTexts.h"

#include "TOVI_Settings/App/Onboarding/AmbientGlow.h"
#include "TOVI_Settings/App/Onboarding/AppsStep.h"
#include "TOVI_Settings/App/Shared/BuildInfo.h"
#include "TOVI_Settings/App/Onboarding/DoneStep.h"
#include "TOVI_Settings/App/Onboarding/EnableStep.h"
#include "TOVI_Settings/App/Shared/ErrorBanner.h"
#include "TOVI_Settings/App/Onboarding/HabitsStep.h"
#include "TOVI_Settings/App/Onboarding/OnboardingProgress.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingWindow.h"
#include "TOVI_Settings/App/Onboarding/PracticeStep.h"
#include "TOVI_Settings/App/Onboarding/SchemeStep.h"
#include "TOVI_Settings/App/Onboarding/SmartStep.h"
#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/App/Onboarding/WelcomeStep.h"
#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include "TOVICore/Features/TOVIFeatures.h"
#include "TOVICore/Maintenance/ImportSource.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QScrollBar>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QFuture>

#include <algorithm>
#include <filesystem>
#include <set>

namespace tovi {

using Step = OnboardingView::Step;

namespace {

// A picture drawn at an opacity, passing clicks through.
class FadingPicture : public QWidget {
public:
    FadingPicture(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Schedules a repaint; paintEvent() then draws the stored picture at the new opacity, so
    // nothing is rendered again from the widget it came from.
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1;
};

} // namespace

// Where the steps are shown: one step widget filling the area; a change slides
// the new one in from one side while the old one, as a picture, leaves by the
// other, fading; a plain cross-fade when motion is reduced.
class OnboardingStepArea : public QWidget {
public:
    // `none` swaps at once and `fade` leaves both steps in place. `forward` brings the new step in
    // from the right, `backward` from the left.
    enum class Transition { none, fade, forward, backward };

    explicit OnboardingStepArea(QWidget* parent = nullptr) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Children outside the area are clipped by it.
        animation_.setStartValue(0.0);
        animation_.setEndValue(1.0);
        // The animation runs from 0 to 1: each value is laid out by place(), and the end is tidied
        // by settle().
        connect(&animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { place(value.toDouble()); });
        connect(&animation_, &QVariantAnimation::finished, this, [this] { settle(); });
    }

    QWidget* current() const { return current_; }

    // Takes over `next` as a child and makes it the current step. A change still under way is
    // settled first, so at most one outgoing picture exists and the step about to leave stands at
    // its resting place.
    void replace(QWidget* next, Transition transition, bool reduceMotion) {
        settle();
        QWidget* old = current_;
        next->setParent(this);
        next->setGeometry(rect());
        next->show();
        current_ = next;
        // The first step has nothing to replace, so it appears without a transition.
        if (!old) return;
        // The old step may be running the click that brought this change.
        old->hide();
        // Deletion waits for the event loop, which also keeps `old` valid for the picture taken
        // from it further down.
        old->deleteLater();
        // While the area isn't on screen the swap is already complete here and no picture is made.
        if (transition == Transition::none || !isVisible()) return;

        transition_ = transition;
        // A picture of the old step fades out over the new one: no graphics
        // effect on the step, whose own animated parts carry effects already.
        outgoing_ = new FadingPicture(old->grab(), this);
        outgoing_->setGeometry(rect());
        outgoing_->show();
        // A fade takes the reduced-motion timing even when motion isn't reduced, since nothing
        // travels.
        Spring::applyUnlessReduced<0.5, 0.86>(animation_, reduceMotion || transition == Transition::fade, 150);
        // Puts the new step at its starting offset before the first animated value comes; without
        // this it could show for a moment in its final place.
        place(0);
        animation_.start();
    }

protected:
    // Both widgets are resized, not given a new geometry, so their offsets in the middle of a
    // slide are kept until the next animated value.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (current_) current_->resize(size());
        if (outgoing_) outgoing_->resize(size());
    }

private:
    // Lays out the change at `t`. In an area 640 wide, forward at t = 0.25 puts the new step at x
    // = 480 and the old picture at x = -160 with opacity 0.75; backward mirrors both offsets. The
    // opacity is clamped because a spring can pass 1, while the positions follow it beyond the
    // end.
    void place(double t) {
        if (!outgoing_ || !current_) return;
        outgoing_->setOpacity(1 - std::clamp(t, 0.0, 1.0));
        if (transition_ == Transition::fade) return;
        const double travel = transition_ == Transition::forward ? width() : -width();
        current_->move(qRound((1 - t) * travel), 0);
        outgoing_->move(qRound(-t * travel), 0);
    }

    // Ends a change at its final state, whether it finished or is being interrupted. It can be
    // called with nothing under way: the picture is then null and the current step is moved to
    // where it already is.
    void settle() {
        animation_.stop();
        if (outgoing_) {
            delete outgoing_;
            outgoing_ = nullptr;
        }
        if (current_) current_->move(0, 0);
    }

    QWidget* current_ = nullptr;
    // Set only while a change runs; place() and resizeEvent() take null to mean there is nothing
    // leaving.
    FadingPicture* outgoing_ = nullptr;
    Transition transition_ = Transition::none;
    QVariantAnimation animation_;
};

namespace {

// Shared by the step area and the footer, so their edges line up in wide windows.
constexpr int columnWidth = 640;

struct StepText {
    QString title;
    QString subtitle;
};

// The fixed header texts. content() replaces the subtitle for the enable, practice and done steps,
// whose wording depends on the model.
StepText stepText(Step step) {
    switch (step) {
    case Step::enable: return {QStringLiteral("启用托维输入法"), {}};  // enableSubtitle()
    case Step::scheme: return {QStringLiteral("你平时怎么打字？"), QStringLiteral("选你习惯的方式，之后随时可以在「输入方案」里改。")};
    case Step::habits: return {QStringLiteral("候选词怎么显示"), QStringLiteral("三个最常调整的选项，下面是实时预览。")};
    case Step::apps:
        return {QStringLiteral("按应用自动切换中英文"),
                QStringLiteral("看看你装了哪些应用：写代码时默认英文，聊天和写作时默认中文。每个都可以改。")};
    case Step::smart: return {QStringLiteral("智能功能"), QStringLiteral("都是可选的，之后可以随时在设置里改。数据只留在这台电脑上。")};
    case Step::practice: return {QStringLiteral("试一试"), QStringLiteral("切换到托维输入法，在下面的输入框里跟着做。")};
    case Step::done: return {QStringLiteral("准备好了"), QStringLiteral("设置都已生效。常用的操作记在这里。")};
    case Step::welcome: break;
    }
    // Reached for the welcome page, which content() builds without this header.
    return {};
}

// The enabling step's subtitle names the switch key of the framework in use.
QString enableSubtitle(const std::optional<FrontendStatus>& status) {
    // Falls back to a general wording while the status is unknown or names no framework.
    const QString key = status && status->frontend ? FrontendTexts::switchKey(status->frontend->kind)
                                                   : QStringLiteral("输入法的切换键");
    return QStringLiteral("在桌面的输入法设置里添加一次，之后用 %1 或输入法图标切换。").arg(key);
}

// The practice step says what to switch to: RIME in the framework the user types with.
QString practiceSubtitle(const std::optional<RimeFrontend>& frontend) {
    if (!frontend) return QStringLiteral("切换到托维输入法，在下面的输入框里跟着做。");
    return QStringLiteral("切换到 %1 里的 RIME，在下面的输入框里跟着做。").arg(FrontendTexts::frameworkName(*frontend));
}

// The widget centred in a row, as wide as the row allows up to `maximum`.
QHBoxLayout* centred(QWidget* widget, int maximum) {
    // The side stretches of 1 against 1000 give the widget nearly the whole row until it meets its
    // maximum; the rest is then shared by the sides. A row 800 wide with a maximum of 640 leaves
    // 80 on each side. The row has no parent yet, so the caller must add it to a layout.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    widget->setMaximumWidth(maximum);
    row->addStretch(1);
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

// A step's scroll area. The kit's scroll bars are drawn over the content;
// while this one is shown the content keeps clear of it.
class StepScroll : public QScrollArea {
public:
    StepScroll() {
        // An empty range means the content fits, and the margin goes back to 0. Otherwise the
        // viewport gives up the scroll bar's width on the right.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
            const int bar = maximum > minimum ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
            setViewportMargins(0, 0, bar, 0);
        });
    }
};

// Null is no text input: the casts give null, so losing focus altogether counts as leaving the
// text field.
bool isTextInput(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

} // namespace

OnboardingView::OnboardingView(SettingsModel& model, OnboardingState& state, bool reduceMotion,
                               std::function<void()> finish, std::optional<Step> launchStep, QWidget* parent)
    : QWidget(parent),
      model_(model),
      state_(state),
      reduceMotion_(reduceMotion),
      finish_(std::move(finish)),
      shownStep_(state.step()),
      glow_(new AmbientGlow(this)),
      progress_(nullptr),
      stepArea_(new OnboardingStepArea),
      footer_(new QWidget),
      back_(new BorderlessButton(QStringLiteral("返回"), &Theme::accentText)),
      later_(new BorderlessButton(QStringLiteral("稍后再说"), &Theme::secondaryText)),
      skip_(new BorderlessButton(QStringLiteral("跳过"), &Theme::secondaryText)),
      primary_(new ProminentButton(QString())),
      banner_(nullptr),
      returnKey_(new QShortcut(QKeySequence(Qt::Key_Return), this)),
      enterKey_(new QShortcut(QKeySequence(Qt::Key_Enter), this)) {
    // The step area and footer are created without a parent and get this view as theirs when the
    // layouts below take them in.
    setObjectName(QStringLiteral("onboarding"));
    // Each showing loads the answers once per presentation, then takes the
    // launch's step; the progress starts there without gliding.
    load();
    // Runs after load() and before stepChanged is connected, so the launch's step wins over the
    // remembered one without a transition.
    if (launchStep) state_.setStep(*launchStep);
    shownStep_ = step();
    // Made here and not in the initializer list, because the starting step is known only now.
    progress_ = new OnboardingProgress(static_cast<int>(shownStep_), reduceMotion_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(0);
    column->addSpacing(44);
    column->addWidget(progress_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addLayout(centred(stepArea_, columnWidth), 1);

    // The text buttons as tall as the prominent one: one row, one height.
    for (QPushButton* button : {back_, later_, skip_})
        button->setFixedHeight(KitStyle::controlHeight(KitStyle::ControlSize::large));
    auto* buttons = new QHBoxLayout(footer_);
    buttons->setContentsMargins(0, 12, 0, 26);
    buttons->setSpacing(12);
    buttons->addWidget(back_);
    buttons->addStretch(1);
    buttons->addWidget(later_);
    buttons->addWidget(skip_);
    buttons->addWidget(primary_);
    column->addLayout(centred(footer_, columnWidth));
    // The glow is in no layout: resizeEvent() sizes it to the whole view, and lowering it keeps it
    // behind the steps and buttons.
    glow_->lower();

    connect(back_, &QPushButton::clicked, this, [this] { go(-1); });
    // Later and skip move on without doing the step's work. On the apps step that leaves the
    // suggestions unapplied, where the main button would apply them.
    connect(later_, &QPushButton::clicked, this, [this] { go(+1); });
    connect(skip_, &QPushButton::clicked, this, [this] { go(+1); });
    primary_->setLarge(true);
    connect(primary_, &QPushButton::clicked, this, &OnboardingView::primaryAction);

    // Return is the main button's, but not while a text field takes it.
    for (QShortcut* key : {returnKey_, enterKey_}) {
        // The keys work while the focus is in this view or one of its children, not elsewhere in
        // the window.
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, &OnboardingView::defaultAction);
    }
    // The sender is the application, which outlives this view; naming `this` as the context ends
    // the connection with the view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        returnKey_->setEnabled(!isTextInput(now));
        enterKey_->setEnabled(!isTextInput(now));
    });

    // The view follows the state and not its own buttons, so a step change made elsewhere, such as
    // by apply() after an import, is shown the same way.
    connect(&state_, &OnboardingState::stepChanged, this, &OnboardingView::stepChanged);
    connect(&state_, &OnboardingState::applyingChanged, this, &OnboardingView::refreshFooter);
    connect(&model_, &SettingsModel::revisionChanged, this, &OnboardingView::refreshFooter);
    connect(&model_, &SettingsModel::appSuggestionsChanged, this, &OnboardingView::refreshFooter);
    // The scan's phase enters the apps step's preferred size, so the window is fitted again there
    // as well as the footer.
    connect(&model_, &SettingsModel::appScanPhaseChanged, this, [this] {
        refreshFooter();
        if (step() == Step::apps) fitWindow(!reduceMotion_);
    });

    stepArea_->replace(content(shownStep_), OnboardingStepArea::Transition::none, reduceMotion_);

    // Created after the step area and footer, so it stacks above them.
    banner_ = new ErrorBanner(model_, this);
    refreshFooter();
}

OnboardingView::~OnboardingView() = default;

// Admits 0 to lastStep: 0 is welcome, 7 is done, and -1 or 8 gives nothing. OnboardingState::go()
// relies on this to stop at both ends, so lastStep must stay equal to the last enumerator's value.
std::optional<Step> OnboardingView::stepFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > lastStep) return std::nullopt;
    return static_cast<Step>(rawValue);
}

// The apps step is the one whose size varies: 780 high while suggestions are under review, 740
// otherwise.
QSize OnboardingView::preferredSize(Step step, const SettingsModel::AppScanPhase& phase, bool hasSuggestions) {
    switch (step) {
    case Step::welcome: return {820, 600};
    case Step::enable: return {820, 620};
    case Step::scheme: return {840, 660};
    case Step::habits: return {840, 720};
    case Step::apps:
        return phase.kind == SettingsModel::AppScanPhase::Kind::review && hasSuggestions ? QSize(900, 780)
                                                                                         : QSize(900, 740);
    case Step::smart:
    case Step::practice: return {840, 700};
    case Step::done: return {820, 660};
    }
    return {820, 600};
}

std::optional<Step> OnboardingView::stepFromArguments(const QStringList& arguments) {
    const QString prefix = QStringLiteral("--onboarding-step=");
    for (const QString& argument : arguments) {
        // The first argument with the prefix decides the result, valid or not; later ones aren't
        // looked at.
        if (!argument.startsWith(prefix)) continue;
        // "--onboarding-step=3" splits into the name and "3", which gives the habits step. With
        // nothing after the "=", the last component is the name itself, which fails the digit test
        // below.
        const QStringList components = argument.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (components.isEmpty()) return std::nullopt;
        const QString& last = components.last();
        // Decimal digits only: no sign, no spaces.
        if (last.isEmpty() || !std::all_of(last.begin(), last.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        bool ok = false;
        const int value = last.toInt(&ok);
        // A number too large for int clears `ok`, and one beyond the last step is turned down by
        // stepFromRawValue(), so both give no step.
        return ok ? stepFromRawValue(value) : std::nullopt;
    }
    return std::nullopt;
}

QSize OnboardingView::preferredSize() const {
    return preferredSize(step(), model_.appScanPhase(), !model_.appSuggestions().empty());
}

QWidget* OnboardingView::stepWidget() const { return stepArea_->current(); }

Step OnboardingView::step() const { return state_.step(); }

void OnboardingView::load() {
    // A view rebuilt during the same presentation keeps the user's edits; reset() on the state
    // clears the flag and allows a fresh load.
    if (state_.loaded()) return;
    state_.setLoaded(true);
    Choices choices;
    const std::vector<std::string> pending = model_.store().pendingSchemas();
    // The first pending schema counts as the user's current one; with none pending, full pinyin is
    // preselected.
    choices.schema = pending.empty() ? std::string(SchemaDiscovery::fullPinyinSchema) : pending.front();
    // Each link may be missing: the setting in the catalog, its value, or a value of the right
    // type. The default in Choices then stands, a page size of 7 here and "linear" for the layout
    // below.
    if (const auto setting = model_.catalog().setting("menu.page_size"))
        if (const auto value = model_.store().value(*setting))
            if (const auto size = value->intValue()) choices.pageSize = static_cast<int>(*size);
    if (const auto setting = model_.catalog().setting("appearance.candidate_list_layout"))
        if (const auto value = model_.store().value(*setting))
            if (const auto layout = value->stringValue()) choices.layout = *layout;
    const TOVIFeatures features = TOVIFeatures::load(model_.paths());
    choices.traditional = features.traditional;
    choices.aiActions = features.aiPolish;
    choices.stats = features.usageStats;
    choices.samplePhrases = true;
    // Preselects the import only when none has been done and a source is found.
    choices.importSquirrel = !model_.hasImported() && ImportSource::first(model_.paths());
    // Choices and initial answers start out equal, so a later difference means the user changed
    // something; writeChoices() depends on that.
    state_.setChoices(choices);
    state_.setInitial(choices);
}

void OnboardingView::go(int delta) { state_.go(delta); }

QString OnboardingView::primaryTitle() const {
    switch (step()) {
    case Step::apps: {
        const bool review = model_.appScanPhase().kind == SettingsModel::AppScanPhase::Kind::review;
        const auto& suggestions = model_.appSuggestions();
        const bool anySelected =
            std::any_of(suggestions.begin(), suggestions.end(), [](const auto& suggestion) { return suggestion.selected; });
        // The title promises to apply only when the review has at least one selected suggestion.
        return review && anySelected ? QStringLiteral("应用并继续") : QStringLiteral("继续");
    }
    case Step::smart: return state_.applying() ? QStringLiteral("正在应用…") : QStringLiteral("应用并继续");
    case Step::done: return QStringLiteral("开始使用");
    default: return QStringLiteral("继续");
    }
}

// Carries out the current step's work and moves on. The smart step doesn't call go() here, because
// apply() moves on itself once the writes are done.
void OnboardingView::primaryAction() {
    switch (step()) {
    case Step::apps:
        // Asks for the review phase alone, not for a selection, so suggestions that are all
        // deselected are handed over too.
        if (model_.appScanPhase().kind == SettingsModel::AppScanPhase::Kind::review) model_.applyAppSuggestions();
        go(+1);
        break;
    case Step::smart: apply(); break;
    // The last step has nowhere further to go; the host's callback ends the assistant.
    case Step::done: finish_(); break;
    default: go(+1); break;
    }
}

std::vector<OnboardingView::Sample> OnboardingView::samples() {
    std::vector<Sample> rows{{QStringLiteral("am"), QStringLiteral("托维输入法"), QStringLiteral("产品名")}};
    // Tests the first character, so an empty address adds no row. The same goes for the e-mail
    // address.
    if (*BuildInfo::websiteURL)
        rows.push_back({QStringLiteral("gw"), QString::fromUtf8(BuildInfo::websiteURL), QStringLiteral("官网")});
    if (*BuildInfo::contactEmail)
        rows.push_back({QStringLiteral("yx"), QString::fromUtf8(BuildInfo::contactEmail), QStringLiteral("邮箱")});
    return rows;
}

QFuture<void> OnboardingView::apply() {
    // The continuation holds the model and a guarded pointer to the state instead of `this`,
    // because the view may be destroyed while the import runs.
    SettingsModel& model = model_;
    QPointer<OnboardingState> state = &state_;
    // Disables the main button through refreshFooter(), so neither a click on it nor Return starts
    // a second run.
    state->setApplying(true);
    // Does nothing if the state has gone. The step changes before `applying` is cleared, so the
    // button isn't enabled again on the step being left.
    const auto finish = [&model, state] {
        if (!state) return;
        writeChoices(model, *state);
        state->go(+1);
        state->setApplying(false);
    };
    // Both conditions are looked up again, as they may have changed since load(). If the source
    // has gone, the other answers are still written below. With an import, the continuation runs
    // in the model's context once the import has finished.
    if (state->choices().importSquirrel && !model.hasImported())
        if (const auto source = ImportSource::first(model.paths()))
            return model.importSquirrel(source->folder).then(&model, finish);
    // Without an import everything is written before this returns, and the caller gets a future
    // that has already finished.
    finish();
    return QtFuture::makeReadyFuture();
}

void OnboardingView::writeChoices(SettingsModel& model, OnboardingState& state) {
    // Works on a copy of the answers, so a change to the state during the writes doesn't alter
    // what is written.
    const Choices choices = state.choices();
    const Choices& initial = state.initial();
    // Puts the chosen schema first and keeps the others in their order without repeating it:
    // pending a, b, c with c chosen becomes c, a, b. An unchanged choice leaves the existing order
    // alone.
    if (choices.schema != initial.schema) {
        std::vector<std::string> order{choices.schema};
        for (const std::string& id : model.store().pendingSchemas())
            if (id != choices.schema) order.push_back(id);
        model.setEnabledSchemas(order);
    }
    // Page size and layout are written only when they differ from what was loaded, so an untouched
    // answer doesn't set a value of its own.
    if (choices.pageSize != initial.pageSize)
        if (const auto setting = model.catalog().setting("menu.page_size"))
            model.set(ConfigValue(choices.pageSize), *setting);
    if (choices.layout != initial.layout)
        if (const auto setting = model.catalog().setting("appearance.candidate_list_layout"))
            model.set(ConfigValue(choices.layout), *setting);
    // The three flags are set without comparing them to the initial answers; other features in the
    // structure aren't touched by this function.
    model.updateFeatures([&choices](TOVIFeatures& features) {
        features.traditional = choices.traditional;
        features.aiPolish = choices.aiActions;
        features.usageStats = choices.stats;
    });
    if (!choices.samplePhrases) return;
    // A code already in the table is left alone whatever its text, so a user's own "am" phrase is
    // neither replaced nor joined by the sample.
    std::set<std::string> codes;
    for (const auto& phrase : model.phrases().phrases) codes.insert(phrase.code);
    // The samples are added to a copy, which is handed back to the model in one piece.
    CustomPhrases phrases = model.phrases();
    bool added = false;
    for (const Sample& sample : samples()) {
        if (codes.contains(sample.code.toStdString())) continue;
        phrases.add(CustomPhrases::Phrase(sample.text.toStdString(), sample.code.toStdString()));
        added = true;
    }
    // With every sample code present nothing is saved, so a second run leaves the phrase table as
    // it is.
    if (!added) return;
    model.setPhrases(std::move(phrases));
    // Makes sure the table counts as changed before it is saved, whether or not setPhrases()
    // marked it.
    if (!model.phrasesDirty()) model.setPhrasesDirty(true);
    model.savePhrases();
}

void OnboardingView::defaultAction() {
    if (step() == Step::welcome) {
        // The footer is hidden on the welcome page, so Return presses that page's own button
        // instead of the main one.
        if (auto* welcome = dynamic_cast<WelcomeStep*>(stepWidget())) welcome->startButton()->click();
        return;
    }
    // A disabled main button, as while the answers are being applied, makes Return do nothing.
    if (primary_->isVisible() && primary_->isEnabled()) primary_->click();
}

// Derives the footer, capsules and glow from the current step and the model, keeping nothing from
// the call before. It can therefore be called after a change in any of them.
void OnboardingView::refreshFooter() {
    const Step current = step();
    const bool welcome = current == Step::welcome;
    progress_->setVisible(!welcome);
    footer_->setVisible(!welcome);
    back_->setVisible(current != Step::done);
    // On the enable step the button stays visible but disabled, so the welcome page isn't reached
    // again from there.
    back_->setEnabled(current != Step::enable);
    const auto& frontend = model_.frontendStatus();
    // An unknown status counts as not enabled, so the user can still move on.
    later_->setVisible(current == Step::enable &&
                       !(frontend && frontend->state == FrontendStatus::State::engineEnabled));
    skip_->setVisible(current == Step::apps || current == Step::practice);
    primary_->setText(primaryTitle());
    // The title's length changes with the step, so the layout has to ask for the button's size
    // again.
    primary_->updateGeometry();
    primary_->setEnabled(!state_.applying());
    glow_->setOpacity(welcome || current == Step::done ? 1 : 0.35);
}

void OnboardingView::stepChanged() {
    const Step next = step();
    // shownStep_ is the step on screen, while step() is the one wanted; when they agree there is
    // nothing to rebuild.
    if (next == shownStep_) return;
    using Transition = OnboardingStepArea::Transition;
    // The direction comes from the order of the enumerators: apps (4) to smart (5) is forward,
    // apps to habits (3) backward.
    const Transition transition = reduceMotion_ ? Transition::fade
                                  : static_cast<int>(next) > static_cast<int>(shownStep_) ? Transition::forward
                                                                                          : Transition::backward;
    // Updated before the new content is built, so shownStep_ already matches the state while that
    // runs.
    shownStep_ = next;
    stepArea_->replace(content(next), transition, reduceMotion_);
    progress_->setStep(static_cast<int>(next));
    refreshFooter();
    fitWindow(!reduceMotion_);
}

// Builds a new widget for the step at each change; the step area takes ownership. The welcome page
// is returned bare, without header or scroll area, and defaultAction() relies on that to find its
// start button.
QWidget* OnboardingView::content(Step step) {
    if (step == Step::welcome) return new WelcomeStep(reduceMotion_, [this] { go(+1); });
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("step%1").arg(static_cast<int>(step)));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 30, 0, 0);
    layout->setSpacing(22);
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    QFont titleFont = Theme::font(TextStyle::title, QFont::Bold);
    titleFont.setPixelSize(26);
    const StepText text = stepText(step);
    auto* title = new ThemeLabel(text.title, titleFont, &Theme::text);
    title->setObjectName(QStringLiteral("title"));
    auto* subtitle = new ThemeLabel(text.subtitle, Theme::font(TextStyle::callout), &Theme::secondaryText);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setWordWrap(true);
    if (step == Step::done) {
        // What became of the settings the assistant applied, as it becomes known.
        const auto follow = [this, subtitle] { subtitle->setText(DoneStep::subtitle(model_)); };
        // Sets the text once now, since the signals report only later changes. The label is the
        // context of both connections, so they end when the step is deleted.
        follow();
        connect(&model_, &SettingsModel::deployStateChanged, subtitle, follow);
        connect(&model_, &SettingsModel::hasPendingChangesChanged, subtitle, follow);
    }
    if (step == Step::enable) {
        const auto update = [this, subtitle] { subtitle->setText(enableSubtitle(model_.frontendStatus())); };
        // Like the done step: one update now, then on each status change for as long as the label
        // lives.
        update();
        connect(&model_, &SettingsModel::frontendStatusChanged, subtitle, update);
    }
    // Fixed when the step is built; a framework change while it is shown doesn't alter this text.
    if (step == Step::practice) subtitle->setText(practiceSubtitle(FrontendNotice::typingWith(model_)));
    header->addWidget(title);
    header->addWidget(subtitle);
    layout->addLayout(header);
    // What a frontend's RIME doesn't read is said above the step's choices.
    const QString unread = step == Step::habits ? QStringLiteral("「排列」")
                           : step == Step::apps ? QStringLiteral("按应用切换中英文")
                                                : QString();
    // make() may give no notice, and then no widget is added above the choices.
    if (!unread.isEmpty())
        if (Notice* notice = FrontendNotice::make(model_, unread)) layout->addWidget(notice);
    if (QWidget* view = body(step)) layout->addWidget(view);
    // Takes up spare height, so a short step stays at the top.
    layout->addStretch(1);
    // A window too small for the whole step scrolls it instead of cutting it
    // off; the glow shows through.
    auto* scroll = new StepScroll;
    scroll->setObjectName(QStringLiteral("stepScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page follows the viewport's width and is at least as tall, so the stretch above has room
    // to work; it scrolls when its content needs more.
    scroll->setWidgetResizable(true);
    // Passes ownership of the page to the scroll area, so deleting the step deletes everything in
    // it.
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);  // setWidget turns it on
    return scroll;
}

// The controls below the header. A null result, as for the welcome step, makes content() leave the
// body out.
QWidget* OnboardingView::body(Step step) {
    switch (step) {
    case Step::enable: {
        auto* enable = new EnableStep(model_);
        // Whether the "later" button is shown depends on the input method's state, so the footer
        // is refreshed along with the step.
        connect(enable, &EnableStep::refreshed, this, &OnboardingView::refreshFooter);
        return enable;
    }
    case Step::scheme: return new SchemeStep(model_, state_);
    case Step::habits: return new HabitsStep(model_, state_, reduceMotion_);
    case Step::apps: return new AppsStep(model_, reduceMotion_);
    case Step::smart:
        return new SmartStep(state_, FrontendNotice::make(model_, QStringLiteral("「AI 翻译与润色」和「输入统计」")));
    case Step::practice:
        // The sample phrases are practised only if the user kept them; otherwise the step gets an
        // empty list. The last argument is true when no framework being typed with is known.
        return new PracticeStep(model_, state_.choices().samplePhrases ? samples() : std::vector<Sample>{},
                                !FrontendNotice::typingWith(model_));
    case Step::done: return new DoneStep(model_);
    default: return nullptr;
    }
}

void OnboardingView::fitWindow(bool animated) { OnboardingWindow::fit(QSizeF(preferredSize()), animated); }

// Fills the background first; the glow and the steps are children and are drawn over it.
void OnboardingView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::canvas()); }

void OnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The glow and banner are in no layout and follow the view's size here. The banner is raised
    // again so that it stays above the steps. Qt holds back a hidden widget's resize event until
    // it is shown, by which time the constructor has made both.
    glow_->setGeometry(rect());
    banner_->place(rect());
    banner_->raise();
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OnboardingWindow::found(window());
    // The window is reported at every show but fitted at the first one only, so a later show
    // doesn't undo a size the user has chosen.
    if (fittedOnce_) return;
    fittedOnce_ = true;
    // The timer is bound to this view, so nothing runs if it is destroyed before the delay is
    // over.
    QTimer::singleShot(80, this, [this] { fitWindow(false); });
}

void OnboardingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // paintEvent() reads the canvas colour from the theme, so a change of appearance needs a
    // repaint.
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
