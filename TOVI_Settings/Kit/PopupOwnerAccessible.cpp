/*
 * Adds a widget's open popups to its accessible children. The three overrides share one numbering,
 * own children first and popups after, and the popups are looked up anew at each call, so an index
 * may stop holding once a popup opens or closes.
 */
#include "TOVI_Settings/Kit/PopupOwnerAccessible.h"

#include <QWidget>

namespace tovi {

PopupOwnerAccessible::PopupOwnerAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

QList<QWidget*> PopupOwnerAccessible::openPopups() const {
    QList<QWidget*> open;
    for (QObject* child : widget()->children()) {
        auto* popup = qobject_cast<QWidget*>(child);
        if (popup && popup->windowType() == Qt::Popup && popup->isVisible()) open.append(popup);
    }
    return open;
}

int PopupOwnerAccessible::childCount() const {
    return QAccessibleWidget::childCount() + static_cast<int>(openPopups().size());
}

QAccessibleInterface* PopupOwnerAccessible::child(int index) const {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    const QList<QWidget*> open = openPopups();
    // With 2 own children and one open popup, index 2 is that popup and index 3 gives nullptr.
    return index - own < open.size() ? QAccessible::queryAccessibleInterface(open.at(index - own)) : nullptr;
}

int PopupOwnerAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (child) {
        const auto popup = openPopups().indexOf(qobject_cast<QWidget*>(child->object()));
        if (popup >= 0) return QAccessibleWidget::childCount() + static_cast<int>(popup);
    }
    return QAccessibleWidget::indexOfChild(child);
}

} // namespace tovi
