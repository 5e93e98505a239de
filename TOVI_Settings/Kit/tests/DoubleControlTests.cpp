/*
 * Drives the control for a floating-point setting through real widget events and reads the result
 * back from the model's store. Given both bounds the control shows a slider, and given just a
 * minimum it shows a number field. The slider keeps a draft while it is dragged and writes on
 * release, whereas keys and accessibility calls write at once. Each test has a workspace of its
 * own and compares the model's revision or change count before and after to tell whether a write
 * took place.
 */
#include "TOVI_Settings/Kit/DoubleControl.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVI_Settings/Kit/tests/KitWorkspace.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tovi;
using Kind = SettingCatalog::Kind;

namespace {

// An untouched setting gives nullopt instead of its default, so a default that happens to equal
// the expected number cannot pass for a write.
std::optional<ConfigValue> stored(test::KitWorkspace& workspace, const SettingCatalog::Setting& setting) {
    if (!workspace.model->store().isCustomized(setting)) return std::nullopt;
    return workspace.model->store().value(setting);
}

} // namespace

TEST(DoubleControl, SliderWritesTheRoundedDraftWhenTheDragEnds) {
    test::KitWorkspace workspace;
    auto setting = test::fixtureSetting("opacity", Kind::Double);
    setting.min = 0;
    setting.max = 1;
    DoubleControl control(*workspace.model, setting, 0.5);
    QSlider* slider = control.slider();
    ASSERT_TRUE(slider);
    EXPECT_FALSE(control.numberField());
    EXPECT_EQ(slider->width(), 160);
    EXPECT_EQ(control.valueLabel()->text(), QStringLiteral("0.5"));

    // With bounds 0 and 1, the position divided by 10000 is the value. 3333 is 0.3333 and is
    // written as 0.33; 1250 is 0.125 and is written as 0.13, the half going up.
    for (const auto& [position, written] : {std::pair{3333, 0.33}, std::pair{1250, 0.13}}) {
        const int revision = workspace.model->revision();
        slider->setSliderDown(true);
        // A first stop short of the target makes the drag two moves, so the draft checked below
        // must follow the later one.
        slider->setSliderPosition(position - 400);
        slider->setSliderPosition(position);
        EXPECT_EQ(workspace.model->revision(), revision);  // nothing during the drag
        // The draft holds the unrounded value; rounding belongs to the write on release.
        EXPECT_EQ(control.draft(), position / 10000.0);
        slider->setSliderDown(false);
        EXPECT_EQ(stored(workspace, setting), ConfigValue(written));
        EXPECT_FALSE(control.draft());
    }
    // The owner's new value moves the slider without writing.
    const int revision = workspace.model->revision();
    control.setValue(0.75);
    EXPECT_EQ(slider->value(), 7500);
    EXPECT_EQ(control.valueLabel()->text(), QStringLiteral("0.75"));
    EXPECT_EQ(workspace.model->revision(), revision);
}

TEST(DoubleControl, KeysWriteAtOnce) {
    test::KitWorkspace workspace;
    auto setting = test::fixtureSetting("scale", Kind::Double);
    setting.min = 1;
    setting.max = 1;  // a single value: no division by zero
    DoubleControl flat(*workspace.model, setting, 1);
    // Minimum and maximum are equal, so there is no span to divide by and the position falls to 0.
    EXPECT_EQ(flat.slider()->value(), 0);

    setting.max = 3;
    DoubleControl control(*workspace.model, setting, 2);
    const int changes = workspace.model->changeCount();
    // End goes to position 10000, which on the range 1 to 3 is 1 + 2 = 3.
    QTest::keyClick(control.slider(), Qt::Key_End);
    EXPECT_EQ(stored(workspace, setting), ConfigValue(3.0));
    EXPECT_EQ(workspace.model->changeCount(), changes + 1);  // once per key

    // A screen reader sets the value.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control.slider());
    ASSERT_TRUE(accessible && accessible->valueInterface());
    // 2500 is a quarter of the scale: 1 + 0.25 * 2 = 1.5.
    accessible->valueInterface()->setCurrentValue(2500);
    EXPECT_EQ(stored(workspace, setting), ConfigValue(1.5));
}

TEST(DoubleControl, NumberFieldWritesTheNumberAsTyped) {
    test::KitWorkspace workspace;
    auto setting = test::fixtureSetting("spacing", Kind::Double);
    setting.min = 0;
    QWidget window;
    auto* control = new DoubleControl(*workspace.model, setting, 2.5);
    auto* other = new QLineEdit;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(control);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // Focus changes drive the later steps, and a widget gets keyboard focus just in an active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* field = control->numberField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->width(), 80);
    EXPECT_EQ(field->alignment() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(field->text(), QStringLiteral("2.5"));

    const auto type = [&](const QString& text) {
        field->setFocus();
        // Selecting the old text first makes the typed text replace it instead of being added to
        // it.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    type(QStringLiteral("5"));
    EXPECT_EQ(stored(workspace, setting), ConfigValue(5.0));
    // "5" has no decimal point, yet it must be stored as a double and not as an integer.
    EXPECT_EQ(stored(workspace, setting)->kind(), ConfigValue::Kind::Double);
    type(QStringLiteral("1.23456"));
    EXPECT_EQ(stored(workspace, setting), ConfigValue(1.23456));
    // The minimum is 0, so the model refuses -1, reports the setting by name and keeps the earlier
    // 1.23456.
    type(QStringLiteral("-1"));
    EXPECT_EQ(workspace.model->lastError(), "value out of range for kit_test.spacing");
    EXPECT_EQ(stored(workspace, setting), ConfigValue(1.23456));
    // Text that is no number writes nothing; leaving the field writes a change.
    const int revision = workspace.model->revision();
    type(QStringLiteral("abc"));
    EXPECT_EQ(workspace.model->revision(), revision);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("7"));
    // No Return is pressed here: losing the focus is what commits the 7.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(stored(workspace, setting), ConfigValue(7.0));
}
