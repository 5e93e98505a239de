/*
 * Tests the practice step, where the user types sample phrases and then opens the quick menu. The
 * list of tasks is checked first as plain data: what each one says and which input passes it. The
 * step itself is then driven through its field, its buttons and the menu notification, once by
 * calling its slot and once over the real session bus. Much of this is about timing, since a pass
 * is recorded at once while the move to the next task follows 0.9 s later.
 */
#include "TOVI_Settings/App/Onboarding/PracticeStep.h"
#include "TOVI_Settings/App/tests/Onboarding/OnboardingTestSupport.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tovi::test {
namespace {

using Sample = OnboardingView::Sample;

// Typed keys, the text they produce and the title used in the task's sentence, in that order.
const std::vector<Sample> threeSamples{
    {"am", "托维输入法", "产品名"}, {"gw", "官网地址样例", "官网"}, {"yx", "邮箱地址样例", "邮箱"}};

// The quick menu's task comes after the samples, so n samples give n + 1 tasks, and with no
// samples it is the only one.
TEST(OnboardingPracticeTables, Tasks) {
    const struct {
        size_t samples;
        QStringList keys;
        QStringList titles;
    } cases[] = {
        {3, {"am", "gw", "yx", "Alt"}, {"输入 am，得到产品名", "输入 gw，得到官网", "输入 yx，得到邮箱", "长按 Alt 打开快捷菜单"}},
        {1, {"am", "Alt"}, {"输入 am，得到产品名", "长按 Alt 打开快捷菜单"}},
        {0, {"Alt"}, {"长按 Alt 打开快捷菜单"}},
    };
    for (const auto& c : cases) {
        const auto tasks =
            PracticeStep::tasks(std::vector<Sample>(threeSamples.begin(), threeSamples.begin() + c.samples), true);
        QStringList keys, titles;
        for (const auto& task : tasks) {
            keys.append(task.keys);
            titles.append(task.title);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(tasks.back().hint, "先打几个拼音，再单独按住 Alt 约半秒。菜单里按空格进入 AI，数字进入常用语、符号、高频词。");
        // The check takes the field's text and whether the menu was opened. The menu task looks
        // only at the second, a phrase task only at the first.
        EXPECT_FALSE(tasks.back().check("托维输入法", false));
        EXPECT_TRUE(tasks.back().check("", true));
    }
    // Without TOVI's quick menu (a frontend's RIME) only the phrases are practised.
    EXPECT_EQ(PracticeStep::tasks(threeSamples, false).size(), 3u);
    const auto tasks = PracticeStep::tasks(threeSamples, true);
    EXPECT_EQ(tasks[0].hint, "短语排在第一位，按空格上屏：托维输入法");
    // The phrase may stand anywhere in the text, but it must be whole: "托维" alone fails, even with
    // the menu opened.
    EXPECT_TRUE(tasks[0].check("我在用托维输入法打字", false));
    EXPECT_FALSE(tasks[0].check("托维", true));
}

class OnboardingPracticeTest : public OnboardingTest {
protected:
    void openMenu(PracticeStep& step) {
        // Calls the slot by its name, as the bus would. The step lives in the same thread, so the
        // slot has run by the time this returns and its effect can be checked on the next line.
        QMetaObject::invokeMethod(&step, "posted", Q_ARG(QString, "app.brelt.tovi.menu.opened"),
                                  Q_ARG(QVariantMap, QVariantMap()));
    }
};

TEST_F(OnboardingPracticeTest, EvaluateAndMoveSequences) {
    PracticeStep step(model, threeSamples, true);
    step.show();
    EXPECT_FALSE(step.previousButton()->isEnabled());
    EXPECT_EQ(step.progressSymbols(), QStringList({"circle.inset.filled", "circle", "circle", "circle"}));

    // A pass, then the move 0.9 s later.
    step.field()->setText("托维输入法");
    // The task counts as done at once, while the index stays at 0 until the delay is over, which
    // leaves time to read the message.
    EXPECT_EQ(step.done(), std::set<int>{0});
    EXPECT_EQ(step.passedLabel()->text(), "完成，下一项…");
    EXPECT_EQ(step.index(), 0);
    WAIT_TRUE(step.index() == 1);
    EXPECT_EQ(step.field()->text(), "");
    EXPECT_EQ(step.titleLabel()->text(), "输入 gw，得到官网");
    // The field has a name for a screen reader, and the task as its description.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(step.field());
    EXPECT_EQ(field->text(QAccessible::Name), "练习输入框");
    EXPECT_EQ(field->text(QAccessible::Description),
              step.titleLabel()->text() + QStringLiteral("。") + step.hintLabel()->text());
    EXPECT_EQ(step.progressSymbols(), QStringList({"checkmark.circle.fill", "circle.inset.filled", "circle", "circle"}));

    // A skip within the 0.9 s moves once.
    step.field()->setText("官网地址样例");
    step.skipButton()->click();
    EXPECT_EQ(step.index(), 2);
    // Longer than the 0.9 s: if the move planned by the pass were still pending after the skip, it
    // would carry the step on to 3.
    QTest::qWait(1100);
    EXPECT_EQ(step.index(), 2);

    // Back to a passed task: shown as passed, typing changes nothing.
    step.previousButton()->click();
    EXPECT_EQ(step.index(), 1);
    ASSERT_TRUE(step.passedLabel());
    step.field()->setText("官网地址样例");
    QTest::qWait(1100);
    EXPECT_EQ(step.index(), 1);

    // A menu notification before the last task does not count there.
    openMenu(step);
    EXPECT_TRUE(step.menuOpened());
    // Arriving at a task clears an earlier opening. Otherwise the last task would pass before the
    // user had done anything for it.
    step.move(3);
    EXPECT_FALSE(step.menuOpened());
    EXPECT_FALSE(step.done().contains(3));
    EXPECT_EQ(step.skipButton()->text(), "");
    EXPECT_FALSE(step.skipButton()->isEnabled());

    // The last task passes on an opening after arriving, and stays.
    openMenu(step);
    EXPECT_TRUE(step.done().contains(3));
    EXPECT_EQ(step.passedLabel()->text(), "全部完成");
    QTest::qWait(1100);
    EXPECT_EQ(step.index(), 3);
    // Four tasks have the indexes 0 to 3, so both moves are out of range and leave the step where
    // it is.
    step.move(4);
    step.move(-1);
    EXPECT_EQ(step.index(), 3);
}

TEST_F(OnboardingPracticeTest, CommitsAndTheQuickMenuOnTheBus) {
    QWidget window;
    auto* step = new PracticeStep(model, threeSamples, true, &window);
    window.resize(640, 400);
    step->resize(640, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    WAIT_TRUE(step->field()->hasFocus());

    // An input method delivers its text as a commit event and not as key presses, so this takes
    // the same way into the field as real input.
    QInputMethodEvent commit;
    commit.setCommitString("用托维输入法");
    QApplication::sendEvent(step->field(), &commit);
    EXPECT_EQ(step->done(), std::set<int>{0});
    WAIT_TRUE(step->index() == 1);
    EXPECT_EQ(step->field()->text(), "");
    WAIT_TRUE(step->field()->hasFocus());

    // The move has to come before the signal, because arriving at the task forgets openings from
    // before.
    step->move(3);
    // A second connection with its own name, so the notification reaches the step from another
    // sender on the bus. It arrives asynchronously, hence the wait below.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "practice-sender");
    ASSERT_TRUE(other.isConnected());
    QDBusMessage posted = QDBusMessage::createSignal("/app/brelt/tovi", "app.brelt.tovi.Notifications", "Posted");
    posted << QString("app.brelt.tovi.menu.opened") << QVariantMap();
    other.send(posted);
    WAIT_TRUE(step->done().contains(3));
    EXPECT_EQ(step->passedLabel()->text(), "全部完成");
    // Qt keeps a named connection until it is given up by that name.
    QDBusConnection::disconnectFromBus("practice-sender");
}

TEST_F(OnboardingPracticeTest, TheDeployNoticeShowsWhileDeploying) {
    // No samples, so the menu task is the only one and the badge shows "Alt" from the start.
    PracticeStep step(model, {}, true);
    step.show();
    EXPECT_EQ(step.keysBadge()->text(), "Alt");
    EXPECT_EQ(step.progressSymbols().size(), 1);
    EXPECT_FALSE(step.deployNotice());
    model.setDeployState(SettingsModel::DeployState::deploying());
    // The label exists only while deploying and is null otherwise, so its presence is tested
    // before its text is read. A failed deploy removes it as well.
    ASSERT_TRUE(step.deployNotice());
    EXPECT_EQ(step.deployNotice()->text(), "正在应用你的设置…");
    model.setDeployState(SettingsModel::DeployState::failed("x"));
    EXPECT_FALSE(step.deployNotice());
}

} // namespace
} // namespace tovi::test
