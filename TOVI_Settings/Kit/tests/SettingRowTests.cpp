/*
 * Checks that a setting's row shows the stored value in the right control and that using the
 * control writes the right value back. A typical test makes a fixture setting, puts its row in a
 * RowWindow, works the control by click, key or accessibility action, and reads the result with
 * generated(). In the other direction, store() writes beneath the row and raises the model's
 * revision, which makes the rows refresh. The rows write to the workspace's model, so the
 * workspace is declared first in each test and outlives them. Key input needs focus, which is why
 * RowWindow waits for an active window.
 */
#include "TOVI_Settings/Kit/ColorWell.h"
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/DoubleControl.h"
#include "TOVI_Settings/Kit/FontPicker.h"
#include "TOVI_Settings/Kit/HotkeyListControl.h"
#include "TOVI_Settings/Kit/KeyRecorder.h"
#include "TOVI_Settings/Kit/KeyRecorderAdd.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/SizeStepControl.h"
#include "TOVI_Settings/Kit/Stepper.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/SwitchListControl.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"
#include "TOVI_Settings/Kit/tests/Waits.h"
#include "TOVI_Settings/Kit/Segmented.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tovi;
using Kind = SettingCatalog::Kind;
using test::fixtureSetting;
using test::option;

namespace {

// A row of the setting in an active window, on the workspace's model.
struct RowWindow {
    QWidget window;
    // Owned by the window through its layout, like the field below.
    SettingRow* row;
    // A second place for the focus. Moving there makes a field in the row lose focus, which
    // commits its text.
    QLineEdit* other = new QLineEdit;

    // A failed wait is recorded but does not stop the test, because a fatal assertion cannot be
    // used in a constructor.
    RowWindow(test::KitWorkspace& workspace, const SettingCatalog::Setting& setting) {
        row = new SettingRow(*workspace.model, setting);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(row);
        layout->addWidget(other);
        window.resize(640, 120);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    template <typename T>
    T* control() const {
        return test::descendant<T>(row);
    }
};

// An empty optional means that nothing is written for the setting. That differs from a written
// empty value: a cleared hot key gives an empty string here, not nullopt.
std::optional<ConfigValue> generated(test::KitWorkspace& workspace, const SettingCatalog::Setting& setting) {
    if (!workspace.model->store().isCustomized(setting)) return std::nullopt;
    return workspace.model->store().value(setting);
}

// Writes a value of the fixture's default-file setting below the row, as another
// program would: past the store's checks, so a value the store refuses (7.5 for a
// whole number) can stand there.
void store(test::KitWorkspace& workspace, const SettingCatalog::Setting& setting, const ConfigValue& value) {
    // The target is fixed to the default configuration, so this helper suits only settings that
    // live there.
    workspace.model->store().layers().setGenerated(ConfigTarget::defaultConfig(), setting.keypath, value);
    // The layer was changed directly, so the revision is raised by hand. Tests read the control
    // right after this call and rely on the refresh having happened.
    workspace.model->setRevision(workspace.model->revision() + 1);
}

// Collects the text of every tool button in the row. Comparing the whole list also shows that the
// row holds no tool button besides the segments.
QStringList segmentTitles(const SettingRow& row) {
    QStringList titles;
    for (QToolButton* segment : test::descendants<QToolButton>(&row)) titles.append(segment->text());
    return titles;
}

// Does what a screen reader does: the named action of an accessible interface.
void act(QAccessibleInterface* accessible, const QString& action) {
    // A failed assertion leaves only this helper; the calling test goes on and fails at its next
    // check.
    ASSERT_TRUE(accessible && accessible->actionInterface());
    // The action must be one the interface offers. On failure the names it does offer are printed.
    ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(action))
        << accessible->actionInterface()->actionNames().join(QLatin1Char(',')).toStdString();
    accessible->actionInterface()->doAction(action);
}

// Looks up the widget's interface first; a null one is caught by the assertion in the other
// overload.
void act(QWidget* widget, const QString& action) { act(QAccessible::queryAccessibleInterface(widget), action); }

// The accessible item of a menu's action.
QAccessibleInterface* menuItem(QMenu* menu, const QString& name) {
    // Callers use this on menus they have not opened, so the items must be reachable while the
    // menu is closed. An unknown name gives null.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; i < accessible->childCount(); ++i)
        if (accessible->child(i)->text(QAccessible::Name) == name) return accessible->child(i);
    return nullptr;
}

} // namespace

TEST(SettingRow, LabelMarkAndReset) {
    test::KitWorkspace workspace;
    auto setting = fixtureSetting("flag", Kind::Bool);
    setting.description = "说明文字";
    RowWindow w(workspace, setting);
    EXPECT_EQ(w.row->objectName(), QStringLiteral("kit_test.flag"));
    EXPECT_TRUE(w.row->findChild<QLabel*>() != nullptr);
    EXPECT_FALSE(w.row->customizedMark()->isVisible());
    EXPECT_FALSE(w.row->resetButton()->isVisible());
    EXPECT_TRUE(w.row->resetButton()->sizePolicy().retainSizeWhenHidden());
    // The control's right edge in the row's coordinates, kept to compare once the reset button is
    // visible.
    const int controlRight = w.row->control()->mapTo(w.row, QPoint(w.row->control()->width(), 0)).x();

    auto* toggle = w.control<Switch>();
    toggle->click();
    EXPECT_EQ(generated(workspace, setting), ConfigValue(true));
    EXPECT_TRUE(w.row->customizedMark()->isVisible());
    EXPECT_EQ(w.row->customizedMark()->toolTip(), QStringLiteral("已自定义"));
    EXPECT_TRUE(w.row->resetButton()->isVisible());
    EXPECT_EQ(w.row->resetButton()->toolTip(), QStringLiteral("恢复为导入或默认值"));
    // Lets any pending layout work finish, so that a shift of the control would show up in the
    // next check.
    QApplication::processEvents();
    // The reset slot keeps its width: the control does not move.
    EXPECT_EQ(w.row->control()->mapTo(w.row, QPoint(w.row->control()->width(), 0)).x(), controlRight);

    // Resetting removes the written value instead of writing the default, so the setting no longer
    // counts as customised.
    w.row->resetButton()->click();
    EXPECT_FALSE(workspace.model->store().isCustomized(setting));
    EXPECT_FALSE(w.row->customizedMark()->isVisible());
    EXPECT_FALSE(w.row->resetButton()->isVisible());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(w.row->control(), toggle);  // updated in place

    // Only a bool counts: the number 1 shows as off.
    store(workspace, setting, ConfigValue(1));
    EXPECT_FALSE(toggle->isChecked());
    store(workspace, setting, ConfigValue(true));
    EXPECT_TRUE(toggle->isChecked());
}

TEST(SettingRow, WholeNumbers) {
    test::KitWorkspace workspace;
    // The first four fields feed the setting and the store; the last three are the text and the
    // stepper bounds expected from them.
    struct Case {
        std::optional<double> min, max;
        std::optional<ConfigValue> defaultValue;
        std::optional<ConfigValue> value;
        QString shown;
        double lower, upper;
    };
    // Missing bounds become 0 and 99, and given ones lose their fraction towards zero: 1.9 and
    // 10.7 give 1 and 10, -3.5 gives -3. A stored 7.0 is whole and shows 7, while 7.5 is not and
    // gives way to the default 3, or to 0 without one. A stored -12 is shown as it is, although
    // the lower bound is 0.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("0"), 0, 99},
        {1.9, 10.7, std::nullopt, ConfigValue(7.0), QStringLiteral("7"), 1, 10},
        {-3.5, std::nullopt, ConfigValue(3), ConfigValue(7.5), QStringLiteral("3"), -3, 99},
        {std::nullopt, std::nullopt, std::nullopt, ConfigValue(7.5), QStringLiteral("0"), 0, 99},
        {std::nullopt, std::nullopt, std::nullopt, ConfigValue(-12), QStringLiteral("-12"), 0, 99},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new id for each case, because the store keeps earlier values and the cases without one
        // would otherwise find them.
        auto setting = fixtureSetting("count" + std::to_string(index++), Kind::Int);
        setting.min = c.min;
        setting.max = c.max;
        setting.defaultValue = c.defaultValue;
        // Written before the row exists, so the value is read when the row is built and not by a
        // later refresh.
        if (c.value) store(workspace, setting, *c.value);
        RowWindow w(workspace, setting);
        auto* stepper = w.control<Stepper>();
        ASSERT_TRUE(stepper);
        EXPECT_EQ(stepper->minimum(), c.lower) << setting.id;
        EXPECT_EQ(stepper->maximum(), c.upper) << setting.id;
        QLabel* number = nullptr;
        // Keeps the last label in the control; the pointer stays null if there is none, and the
        // assertion below catches that.
        for (QLabel* label : test::descendants<QLabel>(w.row->control())) number = label;
        ASSERT_TRUE(number);
        EXPECT_EQ(number->text(), c.shown) << setting.id;
    }
    auto setting = fixtureSetting("pages", Kind::Int);
    setting.min = 1;
    setting.max = 10;
    RowWindow w(workspace, setting);
    w.control<Stepper>()->incrementButton()->click();  // shows 0, limited to 1: the step writes 2
    EXPECT_EQ(generated(workspace, setting), ConfigValue(2));
    // The kind is checked as well, since the setting must receive an integer and not a double of
    // the same size.
    EXPECT_EQ(generated(workspace, setting)->kind(), ConfigValue::Kind::Int);
}

TEST(SettingRow, NumbersWithAFraction) {
    test::KitWorkspace workspace;
    auto textOptions = fixtureSetting("size_names", Kind::Double);
    // Neither option is a number and no value is stored, so no step is selected and the text reads
    // 0 pt.
    textOptions.options = std::vector{option(ConfigValue("small"), "小"), option(ConfigValue("large"), "大")};
    RowWindow named(workspace, textOptions);
    auto* sizes = named.control<SizeStepControl>();
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->selectedIndex(), std::nullopt);
    EXPECT_EQ(sizes->longText(), QStringLiteral("0 pt"));

    auto steps = fixtureSetting("font_point", Kind::Double);
    // The text option is dropped, so the steps are 14 at index 0 and 16 at index 1. The default is
    // the integer 16 and still matches the option 16.0.
    steps.options = std::vector{option(ConfigValue(14), "中"), option(ConfigValue("x"), "文字"), option(ConfigValue(16.0), "大")};
    steps.min = 10;
    steps.max = 30;
    steps.defaultValue = ConfigValue(16);
    RowWindow stepped(workspace, steps);
    sizes = stepped.control<SizeStepControl>();
    EXPECT_EQ(sizes->selectedIndex(), 1);  // the text option is left out
    sizes->stepButton(0)->click();
    // The option was given as the integer 14, but a setting of this kind is written as a double.
    EXPECT_EQ(generated(workspace, steps), ConfigValue(14.0));
    EXPECT_EQ(sizes->selectedIndex(), 0);

    auto empty = fixtureSetting("alpha", Kind::Double);
    // An option list that is present but empty counts as no options, so the row falls back to the
    // DoubleControl.
    empty.options = std::vector<SettingCatalog::Option>{};
    empty.min = 0;
    empty.max = 1;
    RowWindow slider(workspace, empty);
    EXPECT_TRUE(slider.control<DoubleControl>());
}

TEST(SettingRow, Choices) {
    test::KitWorkspace workspace;
    struct Case {
        std::vector<SettingCatalog::Option> options;
        bool segmented;
    };
    // Three titles of 4, 4 and 4 characters still fit in segments, while 4, 4 and 5 do not. Four
    // options go to a drop-down even with one character each. The emoji titles consist of several
    // code points and still go in segments, and so does an empty list.
    const Case cases[] = {
        {{option(ConfigValue("a"), "横排"), option(ConfigValue("b"), "竖排")}, true},
        {{option(ConfigValue(1), "一"), option(ConfigValue(2), "二"), option(ConfigValue(3), "三"), option(ConfigValue(4), "四")},
         false},
        {{option(ConfigValue("a"), "一二三四"), option(ConfigValue("b"), "五六七八"), option(ConfigValue("c"), "九十百千万")},
         false},
        {{option(ConfigValue("a"), "一二三四"), option(ConfigValue("b"), "五六七八"), option(ConfigValue("c"), "九十百千")}, true},
        {{option(ConfigValue("a"), "👨‍👩‍👧"), option(ConfigValue("b"), "🇨🇳")}, true},
        {{}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingRow::isSegmented(c.options), c.segmented) << c.options.size();

    auto layout = fixtureSetting("layout", Kind::Enum);
    layout.options = cases[0].options;
    RowWindow segmented(workspace, layout);
    EXPECT_EQ(segmentTitles(*segmented.row), (QStringList{QStringLiteral("横排"), QStringLiteral("竖排")}));
    auto segments = test::descendants<QToolButton>(segmented.row);
    EXPECT_TRUE(segments[0]->isChecked());  // no value: the first option
    segments[1]->click();
    EXPECT_EQ(generated(workspace, layout), ConfigValue("b"));
    EXPECT_FALSE(segments[0]->isChecked());
    EXPECT_TRUE(segments[1]->isChecked());
    // A value that matches no option leaves every segment unchecked, and the refresh must not
    // replace it with a valid one.
    store(workspace, layout, ConfigValue("unknown"));
    EXPECT_FALSE(segments[0]->isChecked());
    EXPECT_FALSE(segments[1]->isChecked());
    EXPECT_EQ(generated(workspace, layout), ConfigValue("unknown"));

    auto numbers = fixtureSetting("numbers", Kind::Enum);
    numbers.options = cases[1].options;
    // Stored as a double on purpose, to be compared with integer options.
    store(workspace, numbers, ConfigValue(1.0));
    RowWindow menu(workspace, numbers);
    auto* box = menu.control<QComboBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(box->currentIndex(), -1);  // the double 1.0 is not the int 1
    store(workspace, numbers, ConfigValue(3));
    EXPECT_EQ(box->currentIndex(), 2);
    box->setFocus();
    // The key moves from the third entry to the fourth, which writes 4 with the integer kind of
    // the option.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(generated(workspace, numbers), ConfigValue(4));
    EXPECT_EQ(generated(workspace, numbers)->kind(), ConfigValue::Kind::Int);
}

TEST(SettingRow, ColourWell) {
    test::KitWorkspace workspace;
    auto setting = fixtureSetting("back_color", Kind::Color);
    RowWindow w(workspace, setting);
    auto* well = w.control<ColorWell>();
    ASSERT_TRUE(well);
    EXPECT_EQ(well->color().alpha(), 0);  // no value: transparent
    // In the last pair the channels 18, 52, 86 and 120 are 12, 34, 56 and 78 in hexadecimal; with
    // alpha first the text reads 0x78123456.
    for (const auto& [picked, text] : {std::pair{QColor(255, 0, 0), "0xFFFF0000"},
                                       std::pair{QColor::fromRgbF(0, 0, 0, 0.5f), "0x80000000"},
                                       std::pair{QColor(18, 52, 86, 120), "0x78123456"}}) {
        well->click();
        QColorDialog* dialog = well->dialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
        // The colour is set and accepted on the dialog object directly, so no clicks inside the
        // dialog are needed.
        dialog->setCurrentColor(picked);
        dialog->accept();
        EXPECT_EQ(generated(workspace, setting), ConfigValue(text));
        // Shown again as the same colour, within 1/255 per channel.
        EXPECT_LE(std::abs(well->color().redF() - picked.redF()), 1 / 255.0);
        EXPECT_LE(std::abs(well->color().alphaF() - picked.alphaF()), 1 / 255.0);
        QApplication::processEvents();
    }
    // Text that cannot be read as a colour is shown like a missing value, as transparent.
    store(workspace, setting, ConfigValue("not a colour"));
    EXPECT_EQ(well->color().alpha(), 0);
}

TEST(SettingRow, TextsAndLists) {
    test::KitWorkspace workspace;
    auto name = fixtureSetting("caption", Kind::String);
    RowWindow text(workspace, name);
    auto* field = text.control<CommitTextField>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->maximumWidth(), 260);
    EXPECT_TRUE(field->placeholderText().isEmpty());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);  // unchanged: nothing written
    EXPECT_FALSE(generated(workspace, name));
    QTest::keyClicks(field, QStringLiteral(" x "));
    // Return commits the text as typed, with the spaces on both sides kept.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(generated(workspace, name), ConfigValue(" x "));
    // A focused field keeps what is typed across a refresh.
    QTest::keyClicks(field, QStringLiteral("yz"));
    // The outside value reaches the store while the field has focus, but the field goes on showing
    // the typed text.
    store(workspace, name, ConfigValue("outside"));
    EXPECT_EQ(field->text(), QStringLiteral(" x yz"));
    // Losing focus commits the pending text, which overwrites the value written from outside.
    text.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(generated(workspace, name), ConfigValue(" x yz"));

    auto words = fixtureSetting("words", Kind::StringList);
    // Numbers and booleans are shown as text, while the nested list has no place in a flat line
    // and is left out.
    store(workspace, words, ConfigValue(ConfigValue::List{ConfigValue(1), ConfigValue(true), ConfigValue("s"),
                                                          ConfigValue(ConfigValue::List{ConfigValue("nested")})}));
    RowWindow list(workspace, words);
    field = list.control<CommitTextField>();
    EXPECT_EQ(field->text(), QStringLiteral("1, true, s"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("用逗号分隔"));
    field->setFocus();
    // Selects the old text so that the typed keys replace it instead of being added to it.
    field->selectAll();
    // Splitting at the commas gives pieces with spaces, a tab or nothing in them. The pieces are
    // trimmed and the empty ones dropped, which leaves a, b and c.
    QTest::keyClicks(field, QStringLiteral(" a ,, b\t,c,"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(generated(workspace, words),
              ConfigValue(ConfigValue::List{ConfigValue("a"), ConfigValue("b"), ConfigValue("c")}));
    EXPECT_EQ(SettingRow::listFromText(QStringLiteral("，a，b")),
              ConfigValue(ConfigValue::List{ConfigValue("，a，b")}));  // only the ASCII comma splits
}

TEST(SettingRow, HotKeys) {
    test::KitWorkspace workspace;
    auto key = fixtureSetting("hotkey", Kind::Hotkey);
    RowWindow w(workspace, key);
    auto* recorder = w.control<KeyRecorder>();
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->text(), QStringLiteral("未设置"));
    QAbstractButton* clear = nullptr;
    // The clear button is recognised by its tooltip; the pointer stays null if no button in the
    // row carries it.
    for (QAbstractButton* button : test::descendants<QAbstractButton>(w.row))
        if (button->toolTip() == QStringLiteral("清除快捷键")) clear = button;
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->accessibleName(), QStringLiteral("清除快捷键"));
    EXPECT_FALSE(clear->isVisible());

    test::clearHeldModifiers(w.window);
    recorder->click();
    // The same key has two spellings: Control+grave is stored, and Ctrl+` is shown.
    QTest::keyClick(recorder, Qt::Key_QuoteLeft, Qt::ControlModifier);
    EXPECT_EQ(generated(workspace, key), ConfigValue("Control+grave"));
    EXPECT_EQ(recorder->text(), QStringLiteral("Ctrl+`"));
    EXPECT_TRUE(clear->isVisible());
    clear->click();
    EXPECT_EQ(generated(workspace, key), ConfigValue(""));  // written empty, not removed
    EXPECT_TRUE(workspace.model->store().isCustomized(key));
    EXPECT_FALSE(clear->isVisible());

    auto keys = fixtureSetting("hotkeys", Kind::HotkeyList);
    // The stored spelling is used here, and the list control hands it back unchanged and in order.
    store(workspace, keys, ConfigValue(ConfigValue::List{ConfigValue("F4"), ConfigValue("Control+grave")}));
    RowWindow list(workspace, keys);
    auto* chips = list.control<HotkeyListControl>();
    ASSERT_TRUE(chips);
    EXPECT_EQ(chips->values(), (QStringList{QStringLiteral("F4"), QStringLiteral("Control+grave")}));
    test::clearHeldModifiers(list.window);
    chips->adder()->click();
    // The recorded key is appended after the existing two, which are written again along with it.
    QTest::keyClick(chips->adder(), Qt::Key_F5);
    EXPECT_EQ(generated(workspace, keys),
              ConfigValue(ConfigValue::List{ConfigValue("F4"), ConfigValue("Control+grave"), ConfigValue("F5")}));
    EXPECT_EQ(chips->chips().size(), 3);
}

TEST(SettingRow, SwitchListsModelsAndCustom) {
    test::KitWorkspace workspace;
    auto switches = fixtureSetting("save_options", Kind::SwitchList);
    // No available switch has this name. It stays in the selection, but without a title the button
    // reads as if nothing were chosen.
    store(workspace, switches, ConfigValue(ConfigValue::List{ConfigValue("not_a_switch")}));
    RowWindow saved(workspace, switches);
    auto* picker = saved.control<SwitchListControl>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->selected(), QStringList{QStringLiteral("not_a_switch")});
    EXPECT_EQ(picker->text(), QStringLiteral("未选择"));

    auto gram = fixtureSetting("gram", Kind::GramModel);
    // A stored model that is not available gets an entry of its own at the end, marked as missing,
    // so the current value stays visible.
    store(workspace, gram, ConfigValue("gone"));
    RowWindow models(workspace, gram);
    auto* menu = models.control<QComboBox>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->itemText(0), QStringLiteral("关闭"));
    EXPECT_EQ(menu->itemText(menu->count() - 1), QStringLiteral("gone（文件缺失）"));
    EXPECT_EQ(menu->currentIndex(), menu->count() - 1);
    menu->setFocus();
    // Home goes to the first entry, which turns the model off and writes an empty string.
    QTest::keyClick(menu, Qt::Key_Home);
    EXPECT_EQ(generated(workspace, gram), ConfigValue(""));
    // With the missing model no longer stored, its extra entry is gone and only the off entry and
    // the available models remain.
    EXPECT_EQ(menu->count(), 1 + static_cast<int>(workspace.model->gramModels().size()));

    auto custom = fixtureSetting("custom", Kind::Custom);
    RowWindow plain(workspace, custom);
    // The row of a custom setting is still built, but has no control.
    EXPECT_EQ(plain.row->control(), nullptr);
}

TEST(SettingRow, ReadBackByTheTool) {
    test::KitWorkspace workspace(true);  // schema settings need the deployed primary schema
    const auto fold = workspace.model->catalog().setting("switcher.fold_options");
    const auto convert = workspace.model->catalog().setting("traditionalize.opencc_config");
    ASSERT_TRUE(fold && convert);
    RowWindow toggle(workspace, *fold);
    // The starting state comes from the deployed configuration, so the expected line is worked out
    // from it instead of being fixed.
    const bool wasOn = toggle.control<Switch>()->isChecked();
    toggle.control<Switch>()->click();
    RowWindow choice(workspace, *convert);
    auto* menu = choice.control<QComboBox>();
    ASSERT_TRUE(menu);
    // One key press moves one entry, so the target has to be a neighbour: from 0 or 2 it is 1, and
    // from 1 it is 2.
    const int chosen = menu->currentIndex() == 1 ? 2 : 1;
    menu->setFocus();
    QTest::keyClick(menu, chosen > menu->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(menu->currentIndex(), chosen);

    const std::string foldLine = workspace.toolGet("switcher.fold_options");
    EXPECT_EQ(foldLine, "switcher.fold_options = " + std::string(wasOn ? "false" : "true") + "  (customized)\n");
    const std::string convertLine = workspace.toolGet("traditionalize.opencc_config");
    // The position in the drop-down is used as the index into the setting's options, so both must
    // have the same order.
    EXPECT_EQ(convertLine, "traditionalize.opencc_config = " + *(*convert->options)[chosen].value.stringValue() +
                               "  (customized)\n");
}

TEST(SettingRow, EveryKindOfControlWritesThroughItsAccessibilityActions) {
    test::KitWorkspace workspace;
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();

    const auto flag = fixtureSetting("flag", Kind::Bool);
    RowWindow switchRow(workspace, flag);
    auto* toggleSwitch = switchRow.control<Switch>();
    // Toggle and press each flip the switch: the first turns it on and the second turns it off
    // again.
    act(toggleSwitch, toggle);
    EXPECT_EQ(generated(workspace, flag), ConfigValue(true));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(toggleSwitch)->state().checked);
    act(toggleSwitch, press);
    EXPECT_EQ(generated(workspace, flag), ConfigValue(false));

    auto pages = fixtureSetting("pages", Kind::Int);
    pages.min = 1;
    pages.max = 10;
    RowWindow stepperRow(workspace, pages);  // shows 0, limited to 1
    act(stepperRow.control<Stepper>()->incrementButton(), press);
    // The step starts from 1, the limited value, so one increment writes 2. The result is waited
    // for instead of being read at once.
    WAIT_EQ(generated(workspace, pages), ConfigValue(2));
    act(stepperRow.control<Stepper>()->decrementButton(), press);
    WAIT_EQ(generated(workspace, pages), ConfigValue(1));

    auto layout = fixtureSetting("layout", Kind::Enum);
    layout.options = {option(ConfigValue("a"), "横排"), option(ConfigValue("b"), "竖排")};
    RowWindow segmentRow(workspace, layout);
    const auto segments = test::descendants<QToolButton>(segmentRow.row);
    // Either action selects a segment. Selecting the first one below must also uncheck this one.
    act(segments[1], toggle);
    EXPECT_EQ(generated(workspace, layout), ConfigValue("b"));
    EXPECT_TRUE(segments[1]->isChecked());
    act(segments[0], press);
    EXPECT_EQ(generated(workspace, layout), ConfigValue("a"));
    EXPECT_FALSE(segments[1]->isChecked());

    // A drop-down: opened by its action, an item selected in its list as a
    // screen reader does; moving through the open list writes nothing.
    auto scheme = fixtureSetting("scheme", Kind::Enum);
    scheme.options = {option(ConfigValue("a"), "一二三四"), option(ConfigValue("b"), "五六七八"),
                      option(ConfigValue("c"), "九十百千万")};
    RowWindow menuRow(workspace, scheme);
    auto* menu = menuRow.control<QComboBox>();
    ASSERT_TRUE(menu);
    // Counts the drop-down's activations, to show that each choice is reported once and that
    // moving the highlight is not reported.
    int activations = 0;
    QObject::connect(menu, &QComboBox::activated, [&] { ++activations; });
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(menu);
    act(combo, press);
    ASSERT_TRUE(menu->view()->isVisible());
    menu->view()->setCurrentIndex(menu->model()->index(1, 0));  // what the mouse over an item and the arrow keys do
    EXPECT_EQ(generated(workspace, scheme), std::nullopt);
    QAccessibleInterface* list = combo->child(0);
    ASSERT_TRUE(list && list->tableInterface());
    // Toggling the third entry in the open list chooses it: the value is written, the current
    // index follows and the popup closes.
    act(list->tableInterface()->cellAt(2, 0), toggle);
    EXPECT_EQ(generated(workspace, scheme), ConfigValue("c"));
    EXPECT_EQ(menu->currentIndex(), 2);
    EXPECT_FALSE(menu->view()->isVisible());
    list->tableInterface()->selectRow(1);  // the list's own selection, with the popup closed
    EXPECT_EQ(generated(workspace, scheme), ConfigValue("b"));
    EXPECT_EQ(menu->currentIndex(), 1);
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_Up);  // the keys still activate once
    EXPECT_EQ(generated(workspace, scheme), ConfigValue("a"));
    // One activation each for the toggled entry, the selected row and the arrow key; the highlight
    // moved in the open list added none.
    EXPECT_EQ(activations, 3);

    const auto face = fixtureSetting("face", Kind::Font);
    RowWindow pickerRow(workspace, face);
    auto* picker = pickerRow.control<FontPicker>();
    ASSERT_TRUE(picker && !FontPicker::commonFamilies().isEmpty());
    const QString family = FontPicker::commonFamilies().front();
    // The picker's menu is not opened first, so its items must work while it is closed.
    act(menuItem(picker->menu(), family), press);
    EXPECT_EQ(generated(workspace, face), ConfigValue(family.toStdString()));
    act(menuItem(picker->menu(), QStringLiteral("跟随配色 / 默认")), press);
    // Going back to the default writes an empty string, so the setting has a written value instead
    // of none.
    EXPECT_EQ(generated(workspace, face), ConfigValue(""));

    const auto name = fixtureSetting("name", Kind::String);
    RowWindow fieldRow(workspace, name);
    fieldRow.other->setFocus();  // the value is set from outside, as a screen reader does
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(fieldRow.control<CommitTextField>());
    // Setting the value through the interface is committed at once, with neither focus nor Return.
    field->setText(QAccessible::Value, QStringLiteral("托维"));
    EXPECT_EQ(generated(workspace, name), ConfigValue("托维"));
    // Position 2 is just after the two characters already there, so the new text is added at the
    // end, and this edit is committed too.
    field->editableTextInterface()->insertText(2, QStringLiteral("输入法"));
    EXPECT_EQ(generated(workspace, name), ConfigValue("托维输入法"));

    // The segmented control and a checkbox, whose owners listen for clicks too.
    Segmented segmented({{QStringLiteral("甲"), {}}, {QStringLiteral("乙"), {}}});
    // Starts at -1, which is no valid index, so a missing signal cannot pass for a choice.
    int activated = -1;
    QObject::connect(&segmented, &Segmented::activated, [&](int index) { activated = index; });
    act(test::descendants<QAbstractButton>(&segmented)[1], toggle);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(segmented.value(), 1);
    QCheckBox checkbox(QStringLiteral("复选"));
    // Listens to the clicked signal, which a plain setChecked does not emit, so the action has to
    // count as a real click. The flag was last written as false, so true can only come from here.
    QObject::connect(&checkbox, &QCheckBox::clicked,
                     [&](bool on) { workspace.model->set(ConfigValue(on), flag); });
    act(&checkbox, toggle);
    EXPECT_EQ(generated(workspace, flag), ConfigValue(true));
    // Whatever interface handles the action, the box must still present itself as a check box.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&checkbox)->role(), QAccessible::CheckBox);

    // A list of switches in a menu: its items toggle.
    QStringList committed;
    SwitchListControl switches({}, {{QStringLiteral("ascii_mode"), QStringLiteral("英文")}},
                               [&](const QStringList& selected) { committed = selected; });
    QAccessibleInterface* item = menuItem(switches.menu(), QStringLiteral("英文"));
    ASSERT_TRUE(item && item->actionInterface());
    const QStringList actions = item->actionInterface()->actionNames();
    // Takes toggle where the item offers it and press otherwise; both must commit the switch.
    act(item, actions.contains(toggle) ? toggle : press);
    EXPECT_EQ(committed, QStringList{QStringLiteral("ascii_mode")});
}
