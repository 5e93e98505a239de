#pragma once

#include <QAccessible>
#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace tovi::test {

// The application's accessible root, where a screen reader starts.
inline QAccessibleInterface* accessibleApplication() { return QAccessible::queryAccessibleInterface(qApp); }

// The first interface under `root` (itself included), depth first, that passes the test.
inline QAccessibleInterface* findAccessible(QAccessibleInterface* root,
                                            const std::function<bool(QAccessibleInterface*)>& test, int depth = 0) {
    if (!root || depth > 64) return nullptr;
    if (test(root)) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(root->child(i), test, depth + 1)) return found;
    return nullptr;
}

// The first interface reached from the application with the role and name.
inline QAccessibleInterface* findAccessible(QAccessible::Role role, const QString& name) {
    return findAccessible(accessibleApplication(), [&](QAccessibleInterface* candidate) {
        return candidate->role() == role && candidate->text(QAccessible::Name) == name;
    });
}

// The names of the children of an interface, in order.
inline QStringList childNames(QAccessibleInterface* parent) {
    QStringList names;
    for (int i = 0; parent && i < parent->childCount(); ++i) names.append(parent->child(i)->text(QAccessible::Name));
    return names;
}

// Does what a screen reader does: the named action of an accessible interface.
inline void actOn(QAccessibleInterface* accessible, const QString& action) {
    ASSERT_TRUE(accessible && accessible->actionInterface());
    ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(action))
        << accessible->actionInterface()->actionNames().join(QLatin1Char(',')).toStdString();
    accessible->actionInterface()->doAction(action);
}

} // namespace tovi::test
