#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/tests/AccessibleTree.h"

#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tovi::test {
namespace {

bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link: return true;
    default: return false;
    }
}

// Every control shown under the interface, as "role class 'name'" where it
// has no name or can't take the keyboard's focus.
QStringList unreachableControls(QAccessibleInterface* root, int depth = 0) {
    QStringList found;
    if (!root || depth > 64) return found;
    const QAccessible::State state = root->state();
    if (state.invisible) return found;
    if (isControl(root->role())) {
        const QString name = root->text(QAccessible::Name).trimmed();
        const QString kind = QString::number(root->role(), 16) + QLatin1Char(' ') +
                             (root->object() ? QString::fromLatin1(root->object()->metaObject()->className()) : QString());
        const QString shown = root->object() ? root->object()->objectName() : QString();
        if (name.isEmpty()) found.append(kind + QStringLiteral(" without a name ") + shown + QLatin1Char(' ') +
                                         root->text(QAccessible::Description));
        if (!state.focusable && !state.disabled) found.append(kind + QStringLiteral(" without the keyboard '") + name + "'");
    }
    for (int i = 0; i < root->childCount(); ++i) found += unreachableControls(root->child(i), depth + 1);
    return found;
}

// Each pane as the window shows it: every control has a name and takes the
// keyboard's focus, so a screen reader can say it and a keyboard reach it.
TEST(AccessibilityAudit, EveryControlOfEveryPaneHasANameAndTakesTheKeyboard) {
    ModelWorkspace workspace;
    workspace.installBundle();
    SettingsModel& model = workspace.model();
    AppState state(Pane::overview);
    QMainWindow window;
    window.setCentralWidget(new RootView(model, state));
    window.resize(1080, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Pane pane : Pane::allCases()) {
        state.setSelection(pane);
        QTest::qWait(150);  // the pane's deferred refresh
        const QStringList found = unreachableControls(QAccessible::queryAccessibleInterface(&window));
        EXPECT_TRUE(found.isEmpty()) << pane.id().toStdString() << ":\n  "
                                     << found.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
} // namespace tovi::test
