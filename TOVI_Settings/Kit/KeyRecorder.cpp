/*
 * A button that records a key chord and passes its name to the commit callback. A click starts a
 * recording, during which a filter on the whole application takes the window's key events and
 * feeds them to recording_, whose result decides whether to wait, beep, cancel or commit. Losing
 * focus, hiding, disabling, leaving the window or the application, or reaching the deadline ends
 * it through stop. generation_ changes at each stop and token_ holds the number of the running
 * recording, which lets late callbacks recognise that theirs has ended.
 */
#include "TOVI_Settings/Kit/KeyRecorder.h"

#include "TOVI_Settings/Kit/KeyCodeTable.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVICore/Features/HotkeyFormatter.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>

namespace tovi {

namespace {

constexpr QSize smallest(96, 28);

// The Meta flag becomes the formatter's command, matching heldBy, which also counts Super and
// Hyper as Meta.
HotkeyFormatter::Modifiers formatterModifiers(Qt::KeyboardModifiers modifiers) {
    HotkeyFormatter::Modifiers result;
    if (modifiers.testFlag(Qt::ControlModifier)) result = result | HotkeyFormatter::Modifiers::control;
    if (modifiers.testFlag(Qt::AltModifier)) result = result | HotkeyFormatter::Modifiers::alt;
    if (modifiers.testFlag(Qt::ShiftModifier)) result = result | HotkeyFormatter::Modifiers::shift;
    if (modifiers.testFlag(Qt::MetaModifier)) result = result | HotkeyFormatter::Modifiers::command;
    return result;
}

// The modifier a modifier key holds down; Super and Hyper (the Windows key
// under X11) play Command.
Qt::KeyboardModifiers heldBy(int key) {
    switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return Qt::MetaModifier;
    // AltGr ends here although KeyCodeTable counts it as a modifier key: it adds no flag to those
    // the event reports.
    default: return Qt::NoModifier;
    }
}

} // namespace

KeyRecorder::KeyRecorder(const QString& value, std::optional<QString> placeholder,
                         std::function<void(const QString&)> commit, QWidget* parent)
    : QPushButton(parent), value_(value), placeholder_(std::move(placeholder)), commit_(std::move(commit)) {
    beep = [] { QApplication::beep(); };
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);  // a running input method must not take the chord
    setToolTip(QStringLiteral("点击后按下组合键，全部松开后保存；Esc 取消。单独长按修饰键请在「快捷键 → 快捷菜单」设置。"));
    deadlineTimer_ = new QTimer(this);
    deadlineTimer_->setSingleShot(true);
    connect(deadlineTimer_, &QTimer::timeout, this, [this] {
        // Between recordings token_ is empty and equals no number, so a late timeout does nothing.
        if (token_ == generation_) stop();
    });
    connect(this, &QPushButton::clicked, this, &KeyRecorder::toggleRecording);
    refreshTitle();
}

KeyRecorder::~KeyRecorder() {
    // token_ has a value just while the filter is installed.
    if (token_) qApp->removeEventFilter(this);
}

void KeyRecorder::setValue(const QString& value) {
    value_ = value;
    refreshTitle();
}

void KeyRecorder::setPlaceholder(std::optional<QString> placeholder) {
    placeholder_ = std::move(placeholder);
    refreshTitle();
}

void KeyRecorder::setCommit(std::function<void(const QString&)> commit) { commit_ = std::move(commit); }

void KeyRecorder::toggleRecording() {
    if (recording_.active()) {
        stop();
        return;
    }
    // Focus must come first, because losing it ends a recording. If it is refused, no recording
    // starts.
    setFocus(Qt::MouseFocusReason);
    if (!hasFocus()) {
        if (beep) beep();
        return;
    }
    start();
}

void KeyRecorder::start() {
    // Clears any earlier recording and moves generation_ to the number this one takes as its
    // token.
    stop();
    // Modifiers held down at the click are passed on, since no press event for them will follow.
    recording_.start(formatterModifiers(QGuiApplication::queryKeyboardModifiers()));
    token_ = generation_;
    recordingWindow_ = window();
    qApp->installEventFilter(this);
    stateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                               [this, token = generation_](Qt::ApplicationState state) {
                                   // The number is captured by copy, so a call for an older
                                   // recording cannot stop a newer one.
                                   if (state != Qt::ApplicationActive && generation_ == token) stop();
                               });
    deadlineTimer_->start(deadline);
    refreshTitle();
}

// May be called with nothing recording, as start does; it then just advances the number and
// refreshes the title.
void KeyRecorder::stop() {
    ++generation_;  // wraps; whatever still waits for the ended recording finds another number
    recording_.stop();
    // Comes before token_ is reset, because token_ tells whether the filter is installed.
    if (token_) qApp->removeEventFilter(this);
    token_.reset();
    recordingWindow_.clear();
    disconnect(stateConnection_);
    deadlineTimer_->stop();
    refreshTitle();
}

// Runs for events of all the application's objects. Returning false lets an event go on to its
// receiver; true keeps it from there.
bool KeyRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (token_ != generation_ || !recording_.active() || !recordingWindow_) return false;
    const auto type = event->type();
    if (type == QEvent::WindowDeactivate && watched == recordingWindow_) {
        stop();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    // Qt delivers a key to the native window object before the widget. That object is no QWidget
    // and passes here, so a press is not handled twice. Keys for other windows pass as well.
    if (!receiver || receiver->window() != recordingWindow_ || !recordingWindow_->isActiveWindow()) return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept();  // the recording keeps the chord from every shortcut
        return true;
    }
    handle(*static_cast<QKeyEvent*>(event));
    return true;
}

void KeyRecorder::handle(const QKeyEvent& event) {
    const bool press = event.type() == QEvent::KeyPress;
    // X11 repeats a held key as release and press pairs: a repeated release
    // would end the chord.
    if (!press && event.isAutoRepeat()) return;
    const int key = event.key();
    Qt::KeyboardModifiers modifiers = event.modifiers();
    HotkeyRecording::Event kind = press ? HotkeyRecording::Event::down : HotkeyRecording::Event::up;
    std::optional<std::string> character;
    if (KeyCodeTable::isModifierKey(key)) {
        // The state after the event, whatever the platform reports.
        kind = HotkeyRecording::Event::modifiers;
        // X11 reports the state before the event: pressing Shift arrives without the Shift flag
        // and releasing it arrives with the flag. Adding or removing the key's own flag gives the
        // same answer on either kind of platform.
        if (press) modifiers |= heldBy(key);
        else modifiers &= ~heldBy(key);
    } else if (press) {
        // Just presses of ordinary keys carry a character; releases and modifier keys leave it
        // empty.
        character = KeyCodeTable::character(key);
    }
    const auto result = recording_.handle(kind, KeyCodeTable::keyCode(key, modifiers), character,
                                          formatterModifiers(modifiers), press && event.isAutoRepeat());
    switch (result.kind) {
    // The recording goes on; the title may have to switch between asking for a chord and asking
    // for release.
    case HotkeyRecording::Result::Kind::waiting:
    case HotkeyRecording::Result::Kind::retry:
        refreshTitle();
        break;
    case HotkeyRecording::Result::Kind::unsupported:
        if (beep) beep();
        refreshTitle();
        break;
    case HotkeyRecording::Result::Kind::cancel:
        stop();
        break;
    case HotkeyRecording::Result::Kind::commit: {
        const QString name = QString::fromStdString(result.name);
        // Ends the recording before the callback runs, so a setValue made inside it shows the new
        // value instead of the prompt. Until setValue is called the old value is shown.
        stop();
        if (commit_) commit_(name);
        break;
    }
    }
}

void KeyRecorder::refreshTitle() {
    if (!recording_.active()) {
        // A set value wins over the placeholder, and the built-in text appears when there is
        // neither.
        if (!value_.isEmpty()) setText(QString::fromStdString(HotkeyFormatter::display(value_.toStdString())));
        else setText(placeholder_.value_or(QStringLiteral("未设置")));
        // An empty palette drops the accent colour and returns to the inherited colours.
        setPalette(QPalette());
    } else {
        setText(recording_.waitingForRelease() ? QStringLiteral("请松开按键…") : QStringLiteral("请按组合键…"));
        QPalette accent = palette();
        accent.setColor(QPalette::ButtonText, Theme::accent());
        setPalette(accent);
    }
    // The new text may need another width, so the layout has to ask for the size again.
    updateGeometry();
}

// Each dimension is raised separately: a hint of 120 by 24 becomes 120 by 28.
QSize KeyRecorder::sizeHint() const { return QPushButton::sizeHint().expandedTo(smallest); }
QSize KeyRecorder::minimumSizeHint() const { return QPushButton::minimumSizeHint().expandedTo(smallest); }

void KeyRecorder::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    // The test spares an idle button a needless stop and title refresh at each loss of focus.
    if (recording_.active()) stop();
}

void KeyRecorder::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    if (recording_.active()) stop();
}

void KeyRecorder::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A disabled button could no longer be clicked to end the recording. An appearance change
    // during one sets the title again, because the accent colour was copied into the palette.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && recording_.active()) stop();
    else if (Theme::isAppearanceChange(event) && recording_.active()) refreshTitle();
}

} // namespace tovi
