/*
 * Opens menu buttons through the accessibility tree, as a screen reader would, and checks that the
 * open menu appears there. One window holds four buttons, and a table pairs each with its
 * accessible name and the item names it should show. Each button is opened once by the show-menu
 * action and once by the press action, and its menu is closed in between because a round starts by
 * expecting a collapsed button. A separate switch list at the end is changed through the
 * accessible item of its open menu.
 */
#include "TOVI_Settings/Kit/FontPicker.h"
#include "TOVI_Settings/Kit/SwitchListControl.h"
#include "TOVI_Settings/Kit/SymbolMenuButton.h"
#include "TOVI_Settings/Kit/tests/AccessibleTree.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tovi;
using namespace tovi::test;

namespace {

// Gives the child with the highest index, or null when there are none. An open menu is expected
// there, behind any children the closed button already has.
QAccessibleInterface* lastChild(QAccessibleInterface* parent) {
    return parent->childCount() > 0 ? parent->child(parent->childCount() - 1) : nullptr;
}

} // namespace

// Every kind of menu button: reached from the application's root, both its
// actions open its menu at once, and the open menu with its items is the
// button's last accessible child until it closes.
TEST(MenuAccessibility, MenuButtonsOpenForAScreenReaderAndHoldTheirOpenMenu) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // One of the two switches starts selected, yet the menu must list both titles, checked or not.
    auto* switches = new SwitchListControl({QStringLiteral("ascii_punct")},
                                           {{QStringLiteral("ascii_mode"), QStringLiteral("英文")},
                                            {QStringLiteral("ascii_punct"), QStringLiteral("英文标点")}},
                                           [](const QStringList&) {});
    switches->setAccessibleName(QStringLiteral("记忆的开关"));
    auto* fonts = new FontPicker(QString(), [](const QString&) {});
    fonts->setAccessibleName(QStringLiteral("字体"));
    auto* adding = new SymbolMenuButton(QStringLiteral("plus"), QStringLiteral("添加动作"));
    adding->menu()->addAction(QStringLiteral("翻译"));
    adding->menu()->addAction(QStringLiteral("润色"));
    // This button gets no accessible name, so it is found by its text, which Qt falls back to.
    auto* plain = new QToolButton;
    plain->setText(QStringLiteral("导入"));
    plain->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the menu is given the button as its parent to be deleted
    // with it.
    plain->setMenu(new QMenu(plain));
    plain->menu()->addAction(QStringLiteral("从文件导入…"));
    // The casts give the braced list one element type. Adding a widget to the layout makes it a
    // child of the window, which then deletes it.
    for (QWidget* button : {static_cast<QWidget*>(switches), static_cast<QWidget*>(fonts),
                            static_cast<QWidget*>(adding), static_cast<QWidget*>(plain)})
        layout->addWidget(button);
    window.resize(420, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // An empty item list stands for a menu whose entries depend on the installed fonts; only its
    // size is checked.
    const struct {
        QToolButton* button;
        QString name;
        QStringList items;
    } cases[] = {
        {switches, QStringLiteral("记忆的开关"), {QStringLiteral("英文"), QStringLiteral("英文标点")}},
        {fonts, QStringLiteral("字体"), {}},
        {adding, QStringLiteral("添加动作"), {QStringLiteral("翻译"), QStringLiteral("润色")}},
        {plain, QStringLiteral("导入"), {QStringLiteral("从文件导入…")}},
    };
    for (const auto& c : cases) {
        for (const QString& action :
             {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()}) {
            const std::string label = c.name.toStdString() + " / " + action.toStdString();
            QAccessibleInterface* button = findAccessible(QAccessible::ButtonMenu, c.name);
            ASSERT_TRUE(button) << label;
            EXPECT_EQ(button->object(), c.button) << label;
            // The closed count is measured rather than assumed. With 2 children while closed, the
            // open menu must make it 3 and sit at index 2.
            const int closedChildren = button->childCount();
            EXPECT_FALSE(button->state().expanded) << label;

            actOn(button, action);
            // Fatal on failure, because the checks below need the child that only an open menu
            // adds.
            ASSERT_TRUE(c.button->menu()->isVisible()) << label;
            EXPECT_TRUE(button->state().expanded) << label;
            ASSERT_EQ(button->childCount(), closedChildren + 1) << label;
            QAccessibleInterface* menu = lastChild(button);
            ASSERT_TRUE(menu) << label;
            EXPECT_EQ(menu->role(), QAccessible::PopupMenu) << label;
            EXPECT_EQ(menu->object(), c.button->menu()) << label;
            EXPECT_EQ(button->indexOfChild(menu), closedChildren) << label;
            if (!c.items.isEmpty()) EXPECT_EQ(childNames(menu), c.items) << label;
            else EXPECT_GT(menu->childCount(), 1) << label;

            // The next round expects a collapsed button with the same child count, so the menu has
            // to go first. The button must not stay pressed down either.
            c.button->menu()->close();
            EXPECT_EQ(button->childCount(), closedChildren) << label;
            EXPECT_FALSE(c.button->isDown()) << label;
        }
    }

    // An item of the open menu, reached through the tree, does what choosing it does.
    QStringList committed;
    // The callback writes into a local declared before the control, so the list outlives the
    // control that refers to it.
    SwitchListControl alone({}, {{QStringLiteral("full_shape"), QStringLiteral("全角")}},
                            [&](const QStringList& selected) { committed = selected; });
    alone.setAccessibleName(QStringLiteral("开关"));
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    QAccessibleInterface* button = findAccessible(QAccessible::ButtonMenu, QStringLiteral("开关"));
    actOn(button, QAccessibleActionInterface::showMenuAction());
    QAccessibleInterface* item = lastChild(button)->child(0);
    ASSERT_TRUE(item && item->actionInterface());
    // The item may offer toggle or press; toggle is taken where it exists, and either must commit
    // the switch.
    const QStringList actions = item->actionInterface()->actionNames();
    actOn(item, actions.contains(QAccessibleActionInterface::toggleAction()) ? QAccessibleActionInterface::toggleAction()
                                                                             : QAccessibleActionInterface::pressAction());
    EXPECT_EQ(committed, QStringList{QStringLiteral("full_shape")});
    alone.menu()->close();
}
