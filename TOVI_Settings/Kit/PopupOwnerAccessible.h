#pragma once

#include <QAccessibleWidget>
#include <QList>

namespace tovi {

// The accessible side of a widget that opens popups (menus, popovers): while a
// popup it owns is open, the popup is one of its accessible children, after
// its own. Qt leaves popup windows out of the application's children, so an
// open menu is reached from the control that opened it, the way a menu bar's
// menus are. A popup belongs to the widget that is its parent. (A menu's own
// interface is Qt's, which gives the owner's window as the menu's parent.)
class PopupOwnerAccessible : public QAccessibleWidget {
public:
    explicit PopupOwnerAccessible(QWidget* widget, QAccessible::Role role = QAccessible::Client);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

protected:
    // The popups the widget owns that are open, in the order of its children.
    QList<QWidget*> openPopups() const;
};

} // namespace tovi
