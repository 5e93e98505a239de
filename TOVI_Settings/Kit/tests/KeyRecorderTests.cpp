/*
 * Tests the button that records a key chord and the list control that uses such a button to add
 * hotkeys. A click starts the recording, the first usable key fixes the chord, and the commit
 * comes when the last key is up. Anything that interrupts this must leave the old value and title
 * in place. The tests gather commits through callbacks and send key events both with QTest and by
 * hand, where a flag or modifier state is needed that QTest's helpers don't offer. Windows must be
 * active and stray modifiers cleared before a recording starts.
 */
#include "TOVI_Settings/Kit/HotkeyListControl.h"
#include "TOVI_Settings/Kit/KeyRecorder.h"
#include "TOVI_Settings/Kit/KeyRecorderAdd.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tovi;

namespace {

// An active window holding a recorder, its commits and beeps counted.
struct RecorderWindow {
    QWidget window;
    KeyRecorder* recorder;
    std::vector<QString> commits;
    int beeps = 0;

    explicit RecorderWindow(const QString& value = QStringLiteral("Control+space")) {
        // The callbacks hold a pointer to this struct. That stays valid because the QWidget member
        // keeps the struct from being copied or moved.
        recorder = new KeyRecorder(value, std::nullopt, [this](const QString& name) { commits.push_back(name); });
        recorder->beep = [this] { ++beeps; };
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(recorder);
        // Gives the focus somewhere else to go; the "focus" case below moves it here.
        layout->addWidget(new QLineEdit);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void record(bool modifiersHeld = false) {
        // A modifier still down from an earlier step would make the recorder wait for its release
        // first. Tests that hold one on purpose pass true to skip this.
        if (!modifiersHeld) test::clearHeldModifiers(window);
        recorder->click();
        EXPECT_TRUE(recorder->isRecording());
    }
};

// Delivers the event straight to the widget. QTest's keyPress and keyRelease have no auto-repeat
// flag, and here the modifiers can be given exactly as a platform would report them.
void sendKey(QWidget* receiver, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(receiver, &event);
}

} // namespace

TEST(KeyRecorder, RecordsChordsAsRimeNames) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString name;
    };
    // Letters are named in lower case even with Shift, Backtab is named as Tab, and Escape with a
    // modifier is a chord although Escape alone cancels.
    const Case cases[] = {
        {Qt::Key_QuoteLeft, Qt::ControlModifier, QStringLiteral("Control+grave")},
        {Qt::Key_F4, Qt::NoModifier, QStringLiteral("F4")},
        {Qt::Key_A, Qt::ShiftModifier, QStringLiteral("Shift+a")},
        {Qt::Key_Escape, Qt::ControlModifier, QStringLiteral("Control+Escape")},
        {Qt::Key_Space, Qt::AltModifier | Qt::MetaModifier, QStringLiteral("Alt+Super+space")},
        {Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("Shift+Tab")},
    };
    for (const Case& c : cases) {
        // A new window for each case, so the list of commits must hold exactly the one name.
        RecorderWindow w;
        w.record();
        QTest::keyClick(w.recorder, c.key, c.modifiers);
        EXPECT_EQ(w.commits, std::vector<QString>{c.name}) << c.name.toStdString();
        EXPECT_FALSE(w.recorder->isRecording());
        EXPECT_EQ(w.beeps, 0);
    }
}

TEST(KeyRecorder, ShortcutsOfTheWindowDoNotFire) {
    RecorderWindow w;
    auto* action = new QAction(&w.window);
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    w.window.addAction(action);
    int fired = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++fired; });
    // Fires the shortcut once before any recording. Without this, a count that stays the same
    // later could just mean that the shortcut never worked.
    QTest::keyClick(w.recorder, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fired, 1);  // not recording: the shortcut works

    w.record();
    // The same chord now goes to the recorder, and the action's count stays at 1.
    QTest::keyClick(w.recorder, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.commits, std::vector<QString>{QStringLiteral("Control+Shift+r")});
    EXPECT_EQ(fired, 1);
}

TEST(KeyRecorder, TitlesUnsupportedKeysAndCancel) {
    RecorderWindow w;
    EXPECT_EQ(w.recorder->text(), QStringLiteral("Ctrl+空格"));
    EXPECT_GE(w.recorder->sizeHint().width(), 96);
    EXPECT_GE(w.recorder->sizeHint().height(), 28);
    // With input methods off, keys reach the recorder as key events and are not composed into
    // text.
    EXPECT_FALSE(w.recorder->testAttribute(Qt::WA_InputMethodEnabled));
    // Key names line up: the font's digits and Latin letters all take the same
    // advance (fontconfig may give "monospace" to a font it doesn't mark fixed-pitch).
    const QFontMetricsF metrics(w.recorder->font());
    for (const QChar glyph : QStringLiteral("0123456789ACSarlt+"))
        EXPECT_EQ(metrics.horizontalAdvance(glyph), metrics.horizontalAdvance(QLatin1Char('0'))) << glyph.toLatin1();
    w.record();
    EXPECT_EQ(w.recorder->text(), QStringLiteral("请按组合键…"));
    // Shift+1 is "!", which has no name: a beep, and the recording goes on.
    QTest::keyPress(w.recorder, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(w.beeps, 1);
    // While the refused key is still down the title asks for its release; once it is up, the
    // prompt for a chord returns.
    EXPECT_EQ(w.recorder->text(), QStringLiteral("请松开按键…"));
    QTest::keyRelease(w.recorder, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_TRUE(w.recorder->isRecording());
    EXPECT_EQ(w.recorder->text(), QStringLiteral("请按组合键…"));
    // Escape without modifiers ends the recording, commits nothing and brings the old title back.
    QTest::keyClick(w.recorder, Qt::Key_Escape);
    EXPECT_FALSE(w.recorder->isRecording());
    EXPECT_TRUE(w.commits.empty());
    EXPECT_EQ(w.recorder->text(), QStringLiteral("Ctrl+空格"));
}

TEST(KeyRecorder, ChordsEndWhenEverythingIsUp) {
    RecorderWindow w;
    w.record();
    // A comes first and is the key that counts. B, pressed while A is down, is not recorded but
    // delays the commit until it is up as well.
    QTest::keyPress(w.recorder, Qt::Key_A);
    QTest::keyPress(w.recorder, Qt::Key_B);
    QTest::keyRelease(w.recorder, Qt::Key_A);
    EXPECT_TRUE(w.commits.empty());
    // X11's auto-repeat: release and press pairs of the held key.
    for (int i = 0; i < 3; ++i) {
        // A is already up, so if this repeated release counted as B going up, the chord would end
        // in the first round.
        sendKey(w.recorder, QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, true);
        sendKey(w.recorder, QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, true);
    }
    EXPECT_TRUE(w.recorder->isRecording());
    QTest::keyRelease(w.recorder, Qt::Key_B);
    EXPECT_EQ(w.commits, std::vector<QString>{QStringLiteral("a")});
}

TEST(KeyRecorder, ModifiersHeldAtTheStartMustBeReleasedFirst) {
    RecorderWindow w;
    QWindow* handle = w.window.windowHandle();
    // Sent to the QWindow and not to a widget, so that Qt's own record of held modifiers changes.
    // The next line makes sure of it, since the rest of the test depends on it.
    QTest::keyPress(handle, Qt::Key_Meta, Qt::MetaModifier);
    ASSERT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::MetaModifier);
    w.record(true);
    EXPECT_EQ(w.recorder->text(), QStringLiteral("请松开按键…"));
    // Letting go of the modifier held from before neither commits nor stops; it just makes the
    // recorder ready for a chord.
    QTest::keyRelease(handle, Qt::Key_Meta, Qt::MetaModifier);
    EXPECT_TRUE(w.recorder->isRecording());
    EXPECT_EQ(w.recorder->text(), QStringLiteral("请按组合键…"));
    // The Windows key under X11: Super, with Meta only after the press.
    sendKey(w.recorder, QEvent::KeyPress, Qt::Key_Super_L, Qt::NoModifier);
    // The press of Super carried no modifier and its release still carries Meta. The name must
    // have "Super" once all the same.
    QTest::keyClick(w.recorder, Qt::Key_K, Qt::MetaModifier);
    sendKey(w.recorder, QEvent::KeyRelease, Qt::Key_Super_L, Qt::MetaModifier);
    EXPECT_EQ(w.commits, std::vector<QString>{QStringLiteral("Super+k")});
}

TEST(KeyRecorder, EverythingElseStopsWithoutAChange) {
    const std::vector<std::pair<std::string, std::function<void(RecorderWindow&)>>> stops = {
        {"click", [](RecorderWindow& w) { w.recorder->click(); }},
        {"disable", [](RecorderWindow& w) { w.recorder->setEnabled(false); }},
        {"hide", [](RecorderWindow& w) { w.recorder->hide(); }},
        {"focus", [](RecorderWindow& w) { w.window.findChild<QLineEdit*>()->setFocus(); }},
        {"deadline",
         [](RecorderWindow& w) {
             // The running recording began with the usual deadline, so it is stopped and a new one
             // started after the deadline is cut to 30 ms.
             w.recorder->stop();
             w.recorder->deadline = std::chrono::milliseconds(30);
             w.record();
             WAIT_TRUE(!w.recorder->isRecording());
         }},
        {"deactivation",
         [](RecorderWindow&) {
             // A second window takes the activation away; the recorder's own window stays visible,
             // unlike in the "hide" case.
             QWidget other;
             other.show();
             other.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
             other.hide();
         }},
    };
    for (const auto& [name, stop] : stops) {
        RecorderWindow w;
        w.record();
        QTest::keyPress(w.recorder, Qt::Key_A);  // a chord in progress
        stop(w);
        // Lets queued focus and activation events arrive before the state is checked.
        QApplication::processEvents();
        EXPECT_FALSE(w.recorder->isRecording()) << name;
        EXPECT_EQ(w.recorder->text(), QStringLiteral("Ctrl+空格")) << name;
        EXPECT_TRUE(w.commits.empty()) << name;
    }
}

TEST(KeyRecorder, OtherWindowsKeepTheirKeys) {
    RecorderWindow w;
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    // Showing the other window may have taken the activation, and the recording needs it back.
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.record();
    // These keys go to a field in another window. They must arrive there as text and leave the
    // recording running.
    QTest::keyClicks(field, QStringLiteral("xy"));
    EXPECT_EQ(field->text(), QStringLiteral("xy"));
    EXPECT_TRUE(w.recorder->isRecording());
}

TEST(HotkeyListControl, AddsNewKeysAndRemovesEveryOccurrence) {
    QWidget window;
    std::vector<QStringList> commits;
    // Holds a duplicate and an empty entry on purpose; each gets a chip of its own, hence four
    // chips.
    auto* list = new HotkeyListControl({QStringLiteral("Control+grave"), QString(), QStringLiteral("Control+grave"),
                                        QStringLiteral("F4")},
                                       [&](const QStringList& values) { commits.push_back(values); });
    (new QVBoxLayout(&window))->addWidget(list);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    ASSERT_EQ(list->chips().size(), 4);
    EXPECT_TRUE(list->chips()[1]->findChild<QLabel*>()->text() == QStringLiteral("未设置"));
    EXPECT_EQ(list->adder()->text(), QStringLiteral("＋ 添加"));
    EXPECT_EQ(list->adder()->toolTip(), QStringLiteral("添加一个快捷键：点击后按下组合键"));

    test::clearHeldModifiers(window);
    list->adder()->click();
    // F4 is in the list, so recording it again commits nothing.
    QTest::keyClick(list->adder(), Qt::Key_F4);  // already listed
    EXPECT_TRUE(commits.empty());
    test::clearHeldModifiers(window);
    list->adder()->click();
    QTest::keyClick(list->adder(), Qt::Key_F5);
    ASSERT_EQ(commits.size(), 1u);
    // The whole list is committed, not just the addition: the new key goes to the end, and the
    // empty and repeated entries stay as they were.
    EXPECT_EQ(commits.back(), (QStringList{QStringLiteral("Control+grave"), QString(), QStringLiteral("Control+grave"),
                                           QStringLiteral("F4"), QStringLiteral("F5")}));
    EXPECT_EQ(list->adder()->text(), QStringLiteral("＋ 添加"));

    auto* remove = test::descendant<QAbstractButton>(list->chips()[0]);
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_EQ(commits.size(), 2u);
    // Both "Control+grave" entries are gone. F5 is missing too, because the control works from the
    // values it was given and its own commit does not change them; the owner has to pass the new
    // list in.
    EXPECT_EQ(commits.back(), (QStringList{QString(), QStringLiteral("F4")}));
}
