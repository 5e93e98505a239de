/*
 * Checks the controls that pick switches, fonts and colours, without showing their buttons in a
 * window. The switch list and the font picker are worked by triggering menu actions, and their
 * commit callbacks append to a vector so that both the values and their order can be compared. The
 * callbacks never write back to the control, which shows what it does when its owner ignores a
 * commit. The colour test covers only the conversion from a Qt colour to the theme's text form.
 */
#include "TOVI_Settings/Kit/ColorWell.h"
#include "TOVI_Settings/Kit/FontPicker.h"
#include "TOVI_Settings/Kit/SwitchListControl.h"

#include <QColorDialog>
#include <QMenu>
#include <gtest/gtest.h>

using namespace tovi;

namespace {

// Returns the first action whose text matches exactly, or null. It looks only at the menu's own
// level, so entries of a submenu have to be searched through that submenu.
QAction* actionTitled(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    return nullptr;
}

} // namespace

TEST(SwitchListControl, ShowsAvailableTitlesAndKeepsUnknownNames) {
    const QList<SwitchListControl::Switch> available = {{QStringLiteral("ascii_mode"), QStringLiteral("中英")},
                                                         {QStringLiteral("full_shape"), QStringLiteral("全角")},
                                                         {QStringLiteral("emoji"), QStringLiteral("表情")}};
    std::vector<QStringList> commits;
    SwitchListControl control({}, available, [&](const QStringList& names) { commits.push_back(names); });
    EXPECT_EQ(control.text(), QStringLiteral("未选择"));
    EXPECT_EQ(control.popupMode(), QToolButton::InstantPopup);

    // The name gone has no available switch, so it adds nothing to the text but must survive later
    // commits.
    control.setSelected({QStringLiteral("emoji"), QStringLiteral("gone"), QStringLiteral("ascii_mode")});
    EXPECT_EQ(control.text(), QStringLiteral("中英、表情"));  // in the order of the available switches
    QAction* fullShape = actionTitled(control.menu(), QStringLiteral("全角"));
    QAction* emoji = actionTitled(control.menu(), QStringLiteral("表情"));
    ASSERT_TRUE(fullShape && emoji);
    EXPECT_FALSE(fullShape->isChecked());
    EXPECT_TRUE(emoji->isChecked());

    // Checking a switch appends its name: emoji, gone, ascii_mode becomes emoji, gone, ascii_mode,
    // full_shape.
    fullShape->trigger();
    // Sets a list that holds emoji twice, so that unchecking it shows whether both copies are
    // removed.
    control.setSelected({QStringLiteral("emoji"), QStringLiteral("gone"), QStringLiteral("emoji")});
    emoji->trigger();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0], (QStringList{QStringLiteral("emoji"), QStringLiteral("gone"), QStringLiteral("ascii_mode"),
                                       QStringLiteral("full_shape")}));
    EXPECT_EQ(commits[1], QStringList{QStringLiteral("gone")});  // every occurrence goes
    // Without the owner's write the menu still shows the given selection.
    EXPECT_TRUE(emoji->isChecked());
}

TEST(SwitchListControl, LongLabelsStayWithin300) {
    QList<SwitchListControl::Switch> available;
    QStringList selected;
    for (int i = 0; i < 30; ++i) {
        available.append({QStringLiteral("s%1").arg(i), QStringLiteral("很长的开关名称%1").arg(i)});
        selected.append(QStringLiteral("s%1").arg(i));
    }
    SwitchListControl control(selected, available, [](const QStringList&) {});
    // Thirty long titles would need far more room; the size hint is held to 300 while the label
    // still begins with the first title.
    EXPECT_LE(control.sizeHint().width(), 300);
    EXPECT_TRUE(control.label().startsWith(QStringLiteral("很长的开关名称0、")));
}

TEST(FontPicker, FamiliesMenuAndLabel) {
    const QStringList& families = FontPicker::families();
    ASSERT_FALSE(families.isEmpty());
    // Compared by code points, because QString's own order goes by UTF-16 units and places
    // characters beyond U+FFFF differently.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
                               [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); }));
    // The same address twice shows that one shared list is handed out rather than a new one per
    // call.
    EXPECT_EQ(&families, &FontPicker::families());  // computed once

    const QStringList common = FontPicker::commonFamilies();
    EXPECT_TRUE(common.contains(QStringLiteral("SF Pro Rounded")));  // kept although not installed here
    // This family must be listed exactly when it is installed, unlike the one above.
    EXPECT_EQ(common.contains(QStringLiteral("Noto Sans CJK SC")), families.contains(QStringLiteral("Noto Sans CJK SC")));
    // Checks one direction only: the family may not be listed without being installed, but may be
    // missing even if it is.
    EXPECT_FALSE(common.contains(QStringLiteral("PingFang SC")) && !families.contains(QStringLiteral("PingFang SC")));

    std::vector<QString> commits;
    FontPicker picker(QString(), [&](const QString& family) { commits.push_back(family); });
    EXPECT_EQ(picker.text(), QStringLiteral("默认"));
    QAction* reset = actionTitled(picker.menu(), QStringLiteral("跟随配色 / 默认"));
    ASSERT_TRUE(reset);
    // With no font chosen there is nothing to reset, so the entry stays hidden until a value is
    // set.
    EXPECT_FALSE(reset->isVisible());
    QAction* allFonts = actionTitled(picker.menu(), QStringLiteral("全部字体"));
    ASSERT_TRUE(allFonts && allFonts->menu());
    EXPECT_TRUE(allFonts->isVisible() && allFonts->isEnabled());
    // Every family, listed once however often the submenu opens.
    for (int opening = 0; opening < 2; ++opening) {
        allFonts->menu()->popup(QPoint());
        EXPECT_EQ(allFonts->menu()->actions().size(), families.size());
        allFonts->menu()->close();
    }
    allFonts->menu()->actions().first()->trigger();
    actionTitled(picker.menu(), QStringLiteral("SF Pro Rounded"))->trigger();

    picker.setValue(QStringLiteral("Not Installed Sans"));
    // A family that is not installed is still shown by its name instead of falling back to the
    // default text.
    EXPECT_EQ(picker.text(), QStringLiteral("Not Installed Sans"));
    EXPECT_EQ(picker.font().family(), QStringLiteral("Not Installed Sans"));
    EXPECT_TRUE(reset->isVisible());
    // Resetting commits an empty string, the third and last entry of the expected list.
    reset->trigger();
    EXPECT_EQ(commits, (std::vector<QString>{families.first(), QStringLiteral("SF Pro Rounded"), QString()}));
}

TEST(ColorWell, ChannelsOfAColour) {
    // The text puts alpha first, then red, green and blue, so opaque red is FF FF 00 00.
    EXPECT_EQ(themeColor(QColor(255, 0, 0)).argbString(), "0xFFFF0000");
    // Half opacity comes out as 80 hexadecimal, which is 128 of 255.
    EXPECT_EQ(themeColor(QColor::fromRgbF(0, 0, 0, 0.5f)).argbString(), "0x80000000");
    // An invalid colour has zero channels and full alpha, so it reads as opaque black.
    EXPECT_EQ(themeColor(QColor()).argbString(), "0xFF000000");
    EXPECT_EQ(themeColor(QColor::fromHsv(120, 255, 255)).argbString(), "0xFF00FF00");
}
