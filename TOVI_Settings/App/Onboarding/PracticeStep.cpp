/*
 * Leads the user through a list of typing tasks on a single card whose texts are rewritten for the
 * current one. Typed text and the menu signal from D-Bus both end in evaluate(), which runs the
 * current task's check, records a pass in done_ and moves on after a pause. move() changes index_
 * and animates the card, while refresh() derives the visible state from index_, done_ and the
 * model's deploy state. Whatever changes one of these has to be followed by refresh(). The D-Bus
 * signal is connected while the step is shown.
 */
#include "TOVI_Settings/App/Onboarding/PracticeStep.h"

#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/PlateLabel.h"
#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/Transitions.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVIPanel/ReducedMotion.h"

#include <QDBusConnection>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tovi {

namespace {

// posted() compares this name with the one carried by the signal; the path and interface below
// select which signals arrive at all.
const QString menuOpenedName = QStringLiteral("app.brelt.tovi.menu.opened");
const QString notificationPath = QStringLiteral("/app/brelt/tovi");
const QString notificationInterface = QStringLiteral("app.brelt.tovi.Notifications");

// This is a function rather than a colour so that it can be handed to SymbolLabel just like the
// theme's own colour functions.
QColor tertiaryText() {
    QColor color = Theme::secondaryText();
    color.setAlphaF(0.55f);
    return color;
}

// The keys on a light accent tint.
PlateLabel* keysLabel() {
    QFont font = Theme::font(TextStyle::headline, QFont::DemiBold);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    // The text starts empty and is filled in by refresh(). The minimum width of 44 set below keeps
    // a short key from shrinking the plate.
    auto* keys = new PlateLabel({}, font, &Theme::accentText, &Theme::accent, 0.12, 8);
    keys->setAlignment(Qt::AlignCenter);
    keys->setContentsMargins(10, 6, 10, 6);
    keys->setMinimumWidth(44);
    keys->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return keys;
}

} // namespace

// The text field's frame: the card colour, bordered by the task's state.
class PracticeField : public QWidget {
public:
    // Adding the field to this layout makes the frame its parent, so the frame owns it from here
    // on.
    explicit PracticeField(QLineEdit* field) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->addWidget(field);
    }
    void setPassed(bool passed) {
        passed_ = passed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double width = passed_ ? 2 : 1;
        QPainterPath frame;
        // The outline is inset by half its pen so the stroke is not cut off at the widget's edge:
        // 1 when passed, 0.5 otherwise.
        frame.addRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 10, 10);
        painter.fillPath(frame, Theme::card());
        QColor border = passed_ ? Theme::success() : Theme::accent();
        // The accent border is half clear while the task is open, and the success border is opaque
        // and twice as wide.
        if (!passed_) border.setAlphaF(0.5f);
        painter.setPen(QPen(border, width));
        painter.drawPath(frame);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    bool passed_ = false;
};

// The child widgets are created without a parent and get one when the layouts below take them in.
// The tasks are built up front because the row of progress symbols needs their number.
PracticeStep::PracticeStep(SettingsModel& model, std::vector<OnboardingView::Sample> samples, bool quickMenu,
                           QWidget* parent)
    : QWidget(parent),
      model_(model),
      reduceMotion_(systemReducesMotion()),
      tasks_(tasks(samples, quickMenu)),
      progress_(new QWidget),
      notice_(new QWidget),
      noticeText_(new ThemeLabel(QStringLiteral("正在应用你的设置…"), Theme::font(TextStyle::caption), &Theme::secondaryText)),
      card_(new QWidget),
      keys_(keysLabel()),
      title_(new ThemeLabel({}, Theme::font(TextStyle::body, QFont::DemiBold), &Theme::text)),
      hint_(new ThemeLabel({}, Theme::font(TextStyle::callout), &Theme::secondaryText)),
      field_(new QLineEdit),
      passed_(new QWidget),
      passedText_(new ThemeLabel({}, Theme::font(TextStyle::callout, QFont::DemiBold), &Theme::success)),
      previous_(new BorderlessButton(QStringLiteral("上一项"), &Theme::accentText)),
      skip_(new BorderlessButton(QStringLiteral("跳过这一项"), &Theme::secondaryText)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* symbols = new QHBoxLayout(progress_);
    symbols->setContentsMargins(0, 0, 0, 0);
    symbols->setSpacing(6);
    // One symbol is added per task, in task order; refresh() later pairs the symbols with the
    // tasks by position.
    for (size_t i = 0; i < tasks_.size(); ++i)
        symbols->addWidget(new SymbolLabel(QStringLiteral("circle"), tertiaryText, 16, QSize(18, 18)));
    top->addWidget(progress_);
    top->addStretch(1);
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(4);
    noticeRow->addWidget(new SymbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), &Theme::secondaryText, 12, QSize(14, 14)));
    noticeRow->addWidget(noticeText_);
    top->addWidget(notice_);
    layout->addLayout(top);

    // The card is a widget of its own, so move() can slide it while the progress row and the
    // navigation stay in place.
    auto* card = new QVBoxLayout(card_);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(12);
    auto* task = new QHBoxLayout;
    task->setSpacing(12);
    keys_->setObjectName(QStringLiteral("keys"));
    task->addWidget(keys_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_->setObjectName(QStringLiteral("title"));
    hint_->setObjectName(QStringLiteral("hint"));
    hint_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(hint_);
    task->addLayout(texts, 1);
    card->addLayout(task);
    QFont fieldFont = field_->font();
    fieldFont.setPixelSize(20);
    field_->setFont(fieldFont);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("在这里打字…"));
    field_->setAccessibleName(QStringLiteral("练习输入框"));
    // The line edit draws neither frame nor background, so the rounded plate painted by
    // PracticeField shows through.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    fieldFrame_ = new PracticeField(field_);
    card->addWidget(fieldFrame_);
    auto* passedRow = new QHBoxLayout(passed_);
    passedRow->setContentsMargins(0, 0, 0, 0);
    passedRow->setSpacing(6);
    passedRow->addWidget(new SymbolLabel(QStringLiteral("checkmark.seal.fill"), &Theme::success, 16, QSize(18, 18)));
    passedText_->setObjectName(QStringLiteral("passed"));
    passedRow->addWidget(passedText_);
    passedRow->addStretch(1);
    card->addWidget(passed_);
    layout->addWidget(card_);

    auto* navigation = new QHBoxLayout;
    navigation->addWidget(previous_);
    navigation->addStretch(1);
    navigation->addWidget(skip_);
    layout->addLayout(navigation);

    // Every change of the text is checked, including the clearing done by move().
    connect(field_, &QLineEdit::textChanged, this, &PracticeStep::evaluate);
    // The buttons need no range check of their own, since move() ignores an index outside the
    // list.
    connect(previous_, &QPushButton::clicked, this, [this] { move(index_ - 1); });
    connect(skip_, &QPushButton::clicked, this, [this] { move(index_ + 1); });
    connect(&model_, &SettingsModel::deployStateChanged, this, &PracticeStep::refresh);
    // The labels were created empty, so this first call fills them in, and it needs all the
    // widgets above to exist.
    refresh();
}

std::vector<PracticeStep::Task> PracticeStep::tasks(const std::vector<OnboardingView::Sample>& samples,
                                                    bool quickMenu) {
    std::vector<Task> list;
    // The check captures a copy of the sample's text because the tasks outlive the caller's list.
    // It looks for the text anywhere in the field, so characters typed before or after it do no
    // harm.
    for (const auto& sample : samples)
        list.push_back({sample.code, QStringLiteral("输入 ") + sample.code + QStringLiteral("，得到") + sample.title,
                        QStringLiteral("短语排在第一位，按空格上屏：") + sample.text,
                        [text = sample.text](const QString& typed, bool) { return typed.contains(text); }});
    // A frontend's RIME has no quick menu.
    if (!quickMenu) return list;
    // This check ignores the typed text and passes on the menu flag alone. The task has to stay
    // last, because move() clears the flag on arriving at the last index.
    list.push_back({QStringLiteral("Alt"), QStringLiteral("长按 Alt 打开快捷菜单"),
                    QStringLiteral("先打几个拼音，再单独按住 Alt 约半秒。菜单里按空格进入 AI，数字进入常用语、符号、高频词。"),
                    [](const QString&, bool menuOpened) { return menuOpened; }});
    return list;
}

void PracticeStep::evaluate(const QString& typed) {
    const int count = static_cast<int>(tasks_.size());
    if (index_ < 0 || index_ >= count) return;
    // A task passes once; without this, further typing in a finished task would replay the
    // animation and start more timers.
    if (done_.contains(index_)) return;
    if (!tasks_[static_cast<size_t>(index_)].check(typed, menuOpened_)) return;
    // The pass is recorded before refresh(), which reads done_ to show the check mark and the
    // passed row.
    done_.insert(index_);
    refresh();
    if (isVisible()) {
        auto* appearing = new QVariantAnimation;
        Spring::apply<0.5, 0.85>(*appearing);
        Transitions::enter(passed_, QPointF(), 0.9, appearing);
    }
    // The index is copied so the timer can tell whether the user has moved elsewhere in the
    // meantime. With three tasks, passing index 1 leads to 2, while passing 2 stays there because
    // 2 + 1 is not below 3.
    const int passed = index_;
    // Using the step as the timer's context cancels the call if the step is destroyed within the
    // 900 ms.
    QTimer::singleShot(900, this, [this, passed, count] {
        if (index_ == passed && passed + 1 < count) move(passed + 1);
    });
}

void PracticeStep::move(int to) {
    if (to < 0 || to >= static_cast<int>(tasks_.size())) return;
    // The old card leaves towards the leading edge as the new one comes in
    // from the trailing edge; a plain cross-fade when motion is reduced.
    const bool moving = isVisible() && to != index_;
    // The card travels its full width, which reduced motion cuts to 0.
    const double travel = reduceMotion_ ? 0 : card_->width();
    // This has to run while the card still shows the old task, because refresh() below rewrites
    // the same widgets.
    if (moving) Transitions::leave(card_, QPointF(-travel, 0), Spring::animation<0.45, 0.88>(reduceMotion_, 150));
    // The index changes before the field is cleared, since clearing calls evaluate(), which should
    // then judge the new task with an empty text. The menu flag is reset before that too, or an
    // earlier opening would pass the last task at once.
    index_ = to;
    // Only an opening of the menu after arriving at its task counts.
    if (to + 1 == static_cast<int>(tasks_.size())) menuOpened_ = false;
    refresh();
    field_->clear();
    if (moving) Transitions::enter(card_, QPointF(travel, 0), 1, Spring::animation<0.45, 0.88>(reduceMotion_, 150));
    // Focus is set from the event loop, after the current click or key press has been handled.
    QTimer::singleShot(0, field_, [this] { field_->setFocus(); });
}

void PracticeStep::setMenuOpened(bool opened) {
    // Only the change from closed to open calls evaluate(), so repeated signals do nothing. An
    // opening during a typing task sets the flag, but that task's check ignores it.
    const bool changed = opened && !menuOpened_;
    menuOpened_ = opened;
    if (changed) evaluate(field_->text());
}

void PracticeStep::posted(const QString& name, const QVariantMap&) {
    // Signals with other names are ignored, and the map that comes with them is not used.
    if (name == menuOpenedName) setMenuOpened(true);
}

QLabel* PracticeStep::keysBadge() const { return keys_; }
QLabel* PracticeStep::titleLabel() const { return title_; }
QLabel* PracticeStep::hintLabel() const { return hint_; }
// isVisibleTo() asks whether the row would show if the step did, so the answer holds even while
// the step itself is hidden.
QLabel* PracticeStep::passedLabel() const { return passed_->isVisibleTo(this) ? passedText_ : nullptr; }
QLabel* PracticeStep::deployNotice() const { return notice_->isVisibleTo(this) ? noticeText_ : nullptr; }

QStringList PracticeStep::progressSymbols() const {
    QStringList names;
    // The names come in the order of the child symbols, which is the order of the tasks.
    for (auto* symbol : progress_->findChildren<SymbolLabel*>()) names.append(symbol->symbol());
    return names;
}

void PracticeStep::refresh() {
    const int count = static_cast<int>(tasks_.size());
    const QList<SymbolLabel*> symbols = progress_->findChildren<SymbolLabel*>();
    for (int i = 0; i < symbols.size(); ++i) {
        // A pass outranks being current, so a finished task keeps its check mark when the user
        // goes back to it.
        if (done_.contains(i)) {
            symbols[i]->setSymbol(QStringLiteral("checkmark.circle.fill"));
            symbols[i]->setColor(&Theme::success);
        } else if (i == index_) {
            symbols[i]->setSymbol(QStringLiteral("circle.inset.filled"));
            symbols[i]->setColor(&Theme::accent);
        } else {
            symbols[i]->setSymbol(QStringLiteral("circle"));
            symbols[i]->setColor(tertiaryText);
        }
    }
    // The constructor ties deployStateChanged to refresh(), so this notice comes and goes without
    // any action by the user.
    notice_->setVisible(model_.deployState().kind == SettingsModel::DeployState::Kind::deploying);

    const Task& current = tasks_[static_cast<size_t>(std::min(index_, count - 1))];
    keys_->setText(current.keys);
    title_->setText(current.title);
    hint_->setText(current.hint);
    // A screen reader hears the task with the field.
    field_->setAccessibleDescription(current.title + QStringLiteral("。") + current.hint);
    // The pass is looked up for the current index, so going back to a finished task brings its
    // border and passed row back.
    const bool passed = done_.contains(index_);
    fieldFrame_->setPassed(passed);
    passed_->setVisible(passed);
    // The last task has no next one to announce, so it gets a different text.
    passedText_->setText(index_ + 1 >= count ? QStringLiteral("全部完成") : QStringLiteral("完成，下一项…"));
    previous_->setEnabled(index_ != 0);
    const bool last = index_ + 1 >= count;
    // On the last task the button is emptied and disabled but not hidden. The layout is then told
    // that its preferred width may have changed.
    skip_->setText(last ? QString() : QStringLiteral("跳过这一项"));
    skip_->setEnabled(!last);
    skip_->updateGeometry();
}

void PracticeStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The empty service name accepts the signal from any sender on the session bus. Connecting
    // here and not in the constructor means a menu opened while the step is hidden does not count.
    QDBusConnection::sessionBus().connect(QString(), notificationPath, notificationInterface, QStringLiteral("Posted"),
                                          this, SLOT(posted(QString,QVariantMap)));
    // The focus request waits for the event loop, so it runs after the show event has been
    // handled.
    QTimer::singleShot(0, field_, [this] { field_->setFocus(); });
}

void PracticeStep::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The arguments have to match those in showEvent(), or the connection would remain and the
    // next showing would add to it.
    QDBusConnection::sessionBus().disconnect(QString(), notificationPath, notificationInterface,
                                             QStringLiteral("Posted"), this, SLOT(posted(QString,QVariantMap)));
}

} // namespace tovi
