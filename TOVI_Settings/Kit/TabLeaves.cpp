/*
 * Lets the keyboard leave an item view with Tab. Plain Tab is freed by switching off the view's
 * own Tab navigation; with Ctrl it is caught by an event filter and sent to the view again without
 * Ctrl.
 */
#include "TOVI_Settings/Kit/TabLeaves.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>

namespace tovi {

namespace {

// Hands Ctrl+Tab and Ctrl+Shift+Tab on as Tab and Shift+Tab, which move the focus.
class ControlTabFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Ctrl must be held and Shift may be; with Alt or Meta as well, the chord passes through
        // untouched.
        if (!tab || !(modifiers & Qt::ControlModifier) || (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier)))
            return QObject::eventFilter(watched, event);
        // The chord is the view's: no window shortcut takes it first.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the chord as a KeyPress, which the code
            // below turns into a Tab.
            event->accept();
            return true;
        }
        const bool backwards = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        QKeyEvent plain(QEvent::KeyPress, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        // The new event meets this filter too, but without Ctrl it passes on to the view and does
        // not loop.
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};

} // namespace

void letTabLeave(QAbstractItemView* view) {
    view->setTabKeyNavigation(false);
    view->installEventFilter(new ControlTabFilter(view));
}

} // namespace tovi
