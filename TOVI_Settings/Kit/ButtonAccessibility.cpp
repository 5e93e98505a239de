/*
 * Installs a factory that picks the accessible interface for a widget: one for checkable buttons,
 * one for other tool buttons, one for plain widgets, and null for the rest, which leaves them to
 * the other factories. The interfaces hold no state of their own; they read the button at each
 * query, and their actions go through a click or the button's menu.
 */
#include "TOVI_Settings/Kit/ButtonAccessibility.h"

#include "TOVI_Settings/Kit/PopupOwnerAccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <mutex>

namespace tovi {
namespace {

class CheckableButtonAccessible : public QAccessibleWidget {
public:
    explicit CheckableButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, isExclusive(button) ? QAccessible::RadioButton : QAccessible::CheckBox) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // An accessible name set on the button wins; otherwise its text serves without the
        // mnemonic mark, so "&Save" is read as "Save".
        if (kind == QAccessible::Name && text.isEmpty()) text = button()->text().remove(QLatin1Char('&'));
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != toggleAction() && action != pressAction()) return QAccessibleWidget::doAction(action);
        // Both actions are one click, so a radio button that is already checked stays checked, as
        // under the mouse.
        if (button()->isEnabled()) button()->click();
    }

private:
    static bool isExclusive(const QAbstractButton* button) {
        return button->autoExclusive() || (button->group() && button->group()->exclusive());
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A tool button, possibly with a menu. Qt's own offers a menu button of the
// instant kind only "ShowMenu", which opens nothing there; here both actions
// open the menu, without waiting for it to close, and the open menu is the
// button's accessible child.
class ToolButtonAccessible : public PopupOwnerAccessible {
public:
    explicit ToolButtonAccessible(QToolButton* button) : PopupOwnerAccessible(button, QAccessible::Button) {}

    // Asked anew each time, because a menu may be attached after the interface was made.
    QAccessible::Role role() const override { return button()->menu() ? QAccessible::ButtonMenu : QAccessible::Button; }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty()) text = button()->text().remove(QLatin1Char('&'));
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        if (button()->menu()) {
            state.hasPopup = true;
            state.expandable = true;
            state.expanded = button()->menu()->isVisible();
        }
        return state;
    }

    QStringList actionNames() const override {
        const QStringList own = button()->menu() ? QStringList{showMenuAction(), pressAction()} : QStringList{pressAction()};
        return own + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return QAccessibleWidget::doAction(action);
        if (!button()->isEnabled()) return;
        // A menu takes precedence whatever the popup mode: the button then emits no click.
        if (button()->menu()) openMenu();
        else button()->click();
    }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }

    // Below the button, or above it where the screen ends first.
    void openMenu() const {
        QToolButton* button = this->button();
        QMenu* menu = button->menu();
        // Opening again would connect a second handler for the same hiding.
        if (menu->isVisible()) return;
        const QSize size = menu->sizeHint();
        // Right to left, the right edges line up: a button 40 wide with a menu 150 wide gives
        // -110.
        const int x = button->isRightToLeft() ? button->width() - size.width() : 0;
        QPoint at = button->mapToGlobal(QPoint(x, button->height()));
        // With the button's top at 1000, its height 24 and a menu 200 high, the menu would end at
        // 1224; on a screen ending at 1079 it goes to 800 instead, ending where the button starts.
        if (const QScreen* screen = button->screen(); screen && at.y() + size.height() > screen->availableGeometry().bottom())
            at = button->mapToGlobal(QPoint(x, -size.height()));
        button->setDown(true);
        // popup() returns at once, so the button is held down by hand until the menu hides. The
        // connection ends after one use, or each opening would add another, and it goes with the
        // button if that is destroyed first.
        QObject::connect(menu, &QMenu::aboutToHide, button, [button] { button->setDown(false); },
                         Qt::SingleShotConnection);
        menu->popup(at);
    }
};

QAccessibleInterface* buttonsAndPopupOwners(const QString& className, QObject* object) {
    // Qt asks with the widget's own class name first and then with its base classes' names. The
    // casts ignore the name, so subclasses are caught at the first question. Checkable comes
    // first: a checkable tool button is toggled by its actions even if it has a menu.
    if (auto* button = qobject_cast<QAbstractButton*>(object); button && button->isCheckable())
        return new CheckableButtonAccessible(button);
    if (auto* button = qobject_cast<QToolButton*>(object)) return new ToolButtonAccessible(button);
    // Widgets for which Qt has nothing more particular than a plain widget.
    if (className == QLatin1String("QWidget") && object && object->isWidgetType())
        return new PopupOwnerAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installButtonAccessibility() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(buttonsAndPopupOwners); });
}

} // namespace tovi
