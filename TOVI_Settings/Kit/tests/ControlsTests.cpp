/*
 * Tests three value controls that share one contract: a user's action reports a new value through
 * a callback, and the owner passes the accepted value back with setValue. The tests collect the
 * reported values in a vector and compare them, in order, with the expected ones. The
 * SizeStepControl cases also cover its texts and its optional stepper, and the CommitTextField
 * cases move real keyboard focus between two fields in an active window.
 */
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/SizeStepControl.h"
#include "TOVI_Settings/Kit/Stepper.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tovi;
using Step = SizeStepControl::Step;
using Range = std::optional<std::pair<double, double>>;

namespace {

const QList<Step> sizes = {{12, QStringLiteral("小")}, {14, QStringLiteral("中")}, {16, QStringLiteral("大")}};

} // namespace

TEST(SizeStepControl, SelectionLabelAndStepper) {
    // One row of the table. The last two fields must be set whenever range is, since the loop
    // dereferences them without a check.
    struct Case {
        QList<Step> steps;
        Range range;
        double value;
        std::optional<int> selected;
        QString longText;
        std::optional<double> stepperShows;
        std::optional<double> stepUpCommits;
    };
    const QList<Step> twins = {{14, QStringLiteral("甲")}, {14, QStringLiteral("乙")}};
    // The value is rounded before it is matched with a step: 14.4 becomes 14 and selects 中, while
    // 14.5 becomes 15 and selects none. A value outside the range keeps its own text, so 9 reads 9
    // pt although the stepper shows 10 and steps up to 11. The text says 自定义 only when there is a
    // range and no step matches, and -0.4 must print as 0, not -0.
    const std::vector<Case> cases = {
        {sizes, std::nullopt, 14.4, 1, QStringLiteral("中 · 14 pt"), std::nullopt, std::nullopt},
        {sizes, Range{{10, 30}}, 15, std::nullopt, QStringLiteral("自定义 · 15 pt"), 15, 16},
        {sizes, Range{{10, 30}}, 9, std::nullopt, QStringLiteral("自定义 · 9 pt"), 10, 11},
        {sizes, std::nullopt, 14.5, std::nullopt, QStringLiteral("15 pt"), std::nullopt, std::nullopt},
        {sizes, std::nullopt, 15.5, 2, QStringLiteral("大 · 16 pt"), std::nullopt, std::nullopt},
        {sizes, std::nullopt, 11.5, 0, QStringLiteral("小 · 12 pt"), std::nullopt, std::nullopt},
        {twins, std::nullopt, 14, 0, QStringLiteral("甲 · 14 pt"), std::nullopt, std::nullopt},
        {{}, std::nullopt, 13, std::nullopt, QStringLiteral("13 pt"), std::nullopt, std::nullopt},
        {{}, Range{{10, 30}}, 13, std::nullopt, QStringLiteral("自定义 · 13 pt"), 13, 14},
        {sizes, Range{{10, 30}}, 30, std::nullopt, QStringLiteral("自定义 · 30 pt"), 30, 30},
        {sizes, std::nullopt, -0.4, std::nullopt, QStringLiteral("0 pt"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string name = c.longText.toStdString();
        std::vector<double> commits;
        SizeStepControl control(c.steps, c.range, c.value, [&](double v) { commits.push_back(v); });
        EXPECT_EQ(control.selectedIndex(), c.selected) << name;
        EXPECT_EQ(control.longText(), c.longText) << name;
        for (int k = 0; k < c.steps.size(); ++k)
            EXPECT_EQ(control.stepButton(k)->isChecked(), c.selected == k) << name << " step " << k;
        ASSERT_EQ(control.stepper() != nullptr, c.range.has_value()) << name;
        if (!c.range) continue;
        EXPECT_EQ(control.stepper()->value(), *c.stepperShows) << name;
        if (control.stepper()->incrementButton()->isEnabled()) control.stepper()->incrementButton()->click();
        if (*c.stepUpCommits == *c.stepperShows) {
            EXPECT_TRUE(commits.empty()) << name;  // at the upper bound
        } else {
            EXPECT_EQ(commits, std::vector<double>{*c.stepUpCommits}) << name;
        }
    }
}

TEST(SizeStepControl, NoStepBelowTheRange) {
    std::vector<double> commits;
    SizeStepControl control(sizes, Range{{10, 30}}, 9, [&](double v) { commits.push_back(v); });
    // The value 9 lies below the range and shows as 10 in the stepper, so there is no lower step
    // to take. From 11, one step down reaches exactly the bound.
    EXPECT_FALSE(control.stepper()->decrementButton()->isEnabled());
    control.setValue(11);
    control.stepper()->decrementButton()->click();
    EXPECT_EQ(commits, std::vector<double>{10});
}

TEST(SizeStepControl, StepsCommitUnclampedAndFollowTheOwner) {
    std::vector<double> commits;
    // 特大 is 40, above the range's end of 30, which tells the two paths apart: a step button
    // commits 40 as it is, while the stepper shows that value as 30.
    const QList<Step> steps = {{12, QStringLiteral("小")}, {40, QStringLiteral("特大")}};
    SizeStepControl control(steps, Range{{10, 30}}, 12, [&](double v) { commits.push_back(v); });
    control.stepButton(1)->click();
    EXPECT_EQ(commits, std::vector<double>{40});
    // Nothing moves until the owner gives the written value back.
    EXPECT_TRUE(control.stepButton(0)->isChecked());
    EXPECT_FALSE(control.stepButton(1)->isChecked());
    control.setValue(40);
    EXPECT_EQ(control.selectedIndex(), 1);
    EXPECT_TRUE(control.stepButton(1)->isChecked());
    EXPECT_EQ(control.stepper()->value(), 30);
}

TEST(SizeStepControl, HelpAndAccessibilityTexts) {
    // The fractions tell truncation from rounding. Step sizes and range bounds drop the fraction
    // towards zero, so 12.9 gives 12, -3.7 gives -3 and 10.8–30.2 gives 10–30; the current value
    // is rounded, so 17.5 is described as 18.
    const QList<Step> steps = {{12.9, QStringLiteral("小")}, {-3.7, QStringLiteral("负")}};
    SizeStepControl control(steps, Range{{10.8, 30.2}}, 12, [](double) {});
    EXPECT_EQ(control.stepButton(0)->toolTip(), QStringLiteral("小 · 12 pt"));
    EXPECT_EQ(control.stepButton(0)->accessibleName(), QStringLiteral("小，12 磅"));
    EXPECT_EQ(control.stepButton(1)->toolTip(), QStringLiteral("负 · -3 pt"));
    EXPECT_EQ(control.stepper()->toolTip(), QStringLiteral("自定义字号（10–30 pt）"));
    EXPECT_EQ(control.stepper()->accessibleName(), QStringLiteral("自定义字号"));
    EXPECT_EQ(control.stepper()->accessibleDescription(), QStringLiteral("12 磅"));
    control.setValue(17.5);
    EXPECT_EQ(control.stepper()->accessibleDescription(), QStringLiteral("18 磅"));
}

TEST(SizeStepControl, ShortLabelWhenSpaceIsShort) {
    SizeStepControl control(sizes, std::nullopt, 14, [](double) {});
    control.show();
    QApplication::processEvents();
    EXPECT_EQ(control.shownText(), QStringLiteral("中 · 14 pt"));
    // At the minimum width the long text gives way to the size alone.
    control.resize(control.minimumSizeHint());
    QApplication::processEvents();
    EXPECT_EQ(control.shownText(), QStringLiteral("14 pt"));
}

TEST(Stepper, ClampsAndDisablesAtTheBounds) {
    std::vector<double> commits;
    // The stepper runs from 0 to 6. Starting at 5, a click commits 6 and setValue stores it; a
    // step down from there commits 5; -4 is clamped to 0, from where a step up commits 1.
    Stepper stepper(5, 0, 6, [&](double v) { commits.push_back(v); });
    stepper.incrementButton()->click();
    stepper.setValue(6);
    EXPECT_FALSE(stepper.incrementButton()->isEnabled());
    stepper.decrementButton()->click();
    stepper.setValue(-4);
    EXPECT_EQ(stepper.value(), 0);
    EXPECT_FALSE(stepper.decrementButton()->isEnabled());
    stepper.incrementButton()->click();
    EXPECT_EQ(commits, (std::vector<double>{6, 5, 1}));
}

namespace {

// A window with the field and a second field to move the focus to.
struct FieldWindow {
    QWidget window;
    CommitTextField* field;
    QLineEdit* other = new QLineEdit;
    std::vector<QString> commits;

    explicit FieldWindow(const QString& value, bool ownerWrites) {
        // The callback captures this, so a FieldWindow has to stay where it was built. With
        // ownerWrites it plays an owner that accepts the text and writes it back at once;
        // otherwise the text is only recorded.
        field = new CommitTextField(value, QStringLiteral("提示"), 260, [this, ownerWrites](const QString& text) {
            commits.push_back(text);
            if (ownerWrites) field->setValue(text);
        });
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect only in an active window, so wait for that before setting
        // it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

TEST(CommitTextField, CommitsOnReturnAndFocusLossOnlyWhenChanged) {
    {
        FieldWindow w(QStringLiteral("a"), true);
        EXPECT_EQ(w.field->placeholderText(), QStringLiteral("提示"));
        EXPECT_EQ(w.field->minimumWidth(), 180);
        EXPECT_EQ(w.field->maximumWidth(), 260);
        QTest::keyClick(w.field, Qt::Key_End);
        QTest::keyClicks(w.field, QStringLiteral("b"));
        w.other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(w.commits, std::vector<QString>{QStringLiteral("ab")});
    }
    {
        FieldWindow w(QStringLiteral("a"), true);
        QTest::keyClicks(w.field, QStringLiteral("  x "));
        QTest::keyClick(w.field, Qt::Key_Return);
        // Return has committed already and the owner wrote the text back, so the focus loss finds
        // nothing changed.
        w.other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(w.commits, std::vector<QString>{QStringLiteral("a  x ")});  // once, untrimmed
    }
    {
        // Focusing and leaving without a change commits nothing; nor does Return.
        FieldWindow w(QStringLiteral("a"), false);
        QTest::keyClick(w.field, Qt::Key_Return);
        w.other->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(w.commits.empty());
    }
}

TEST(CommitTextField, OutsideChangesWaitForTheFocusToLeave) {
    FieldWindow w(QStringLiteral("旧"), false);
    test::typeText(w.field, QStringLiteral("字"));
    // The field has the focus and an uncommitted edit, so the new value must not replace what is
    // being typed. Losing the focus then commits the typed text, and the same call without focus
    // takes effect at once.
    w.field->setValue(QStringLiteral("外部"));
    EXPECT_EQ(w.field->text(), QStringLiteral("旧字"));
    w.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.commits, std::vector<QString>{QStringLiteral("旧字")});
    w.field->setValue(QStringLiteral("外部"));
    EXPECT_EQ(w.field->text(), QStringLiteral("外部"));
}
