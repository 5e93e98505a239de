#include "TOVI_Settings/App/Onboarding/ChoiceCard.h"
#include "TOVI_Settings/App/Onboarding/EnableStatusCard.h"
#include "TOVI_Settings/App/Onboarding/EnableStep.h"
#include "TOVI_Settings/App/Onboarding/FeatureToggle.h"
#include "TOVI_Settings/App/Onboarding/FlowChips.h"
#include "TOVI_Settings/App/Onboarding/HabitsStep.h"
#include "TOVI_Settings/App/Onboarding/SchemeStep.h"
#include "TOVI_Settings/App/Onboarding/PracticeStep.h"
#include "TOVI_Settings/App/Onboarding/SmartStep.h"
#include "TOVI_Settings/App/Shared/BuildInfo.h"
#include "TOVI_Settings/App/tests/Onboarding/OnboardingTestSupport.h"
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QPushButton>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;
using Step = OnboardingView::Step;
using Choices = OnboardingView::Choices;

// ---- Enabling ----

TEST_F(OnboardingTest, TheEnableStepSaysWhatTheFrontendIsUpTo) {
    using State = FrontendStatus::State;
    using Kind = RimeFrontend::Kind;
    // A desktop with Fcitx 5's configuration tool and IBus's preferences, not GNOME.
    const TempDir bin;
    // Each program is a script that writes its own path into this file, so the file tells which of
    // the two was started.
    const fs::path started = bin.path() / "started";
    for (const char* program : {"fcitx5-configtool", "ibus-setup"}) {
        writeFile(bin.path() / program, "#!/bin/sh\necho \"$0\" > '" + started.string() + "'\n");
        fs::permissions(bin.path() / program, fs::perms::owner_all);
    }
    // PATH holds nothing but this folder, so programs installed on the machine running the test
    // can't be found. The scripts still work: they name their shell by its full path, and "echo"
    // is built into it.
    const ScopedEnv path("PATH", bin.path().string());
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    const QString added = "添加后这里会自动变成已完成。第一次添加后，个别应用可能需要重新打开。";
    const struct {
        std::optional<State> state;  // nothing: not detected yet
        Kind framework;
        QString title;
        QString detail;
        bool button;
        QString caption;  // empty: none
    } cases[] = {
        {std::nullopt, Kind::fcitx5, "正在检测输入法…", "正在查看桌面上的输入法框架。", false, ""},
        {State::notInstalled, Kind::fcitx5, "还没有安装输入法框架",
         "托维通过桌面输入法框架里的 RIME 引擎输入。请安装 fcitx5 与 fcitx5-rime，或 ibus 与 ibus-rime，"
         "例如运行 sudo apt install fcitx5 fcitx5-rime，然后注销并重新登录。",
         false, "安装并启动后，这里会自动更新。"},
        {State::notRunning, Kind::ibus, "IBus 没有运行",
         "已安装 IBus 和它的 RIME 引擎，但它现在没有运行。从应用菜单启动 IBus，或注销并重新登录。", false,
         "启动后，这里会自动更新。"},
        {State::engineDisabled, Kind::fcitx5, "还没有添加",
         "打开 Fcitx 5 配置 › 输入法，取消勾选「仅显示当前语言」，在「可用输入法」里找到「中州韵」，添加到「当前输入法」。",
         true, added},
        {State::engineDisabled, Kind::ibus, "还没有添加", "打开 IBus 首选项 › 输入法，点「添加」，在「汉语」里选「中州韵」。",
         true, added},
        {State::engineEnabled, Kind::fcitx5, "已添加到输入法",
         "可以用 Ctrl+空格 或顶栏、任务栏上的输入法图标切换到「中州韵」。", false, ""},
    };
    // A new step for each row, made after the detection is set, so that each row is checked on the
    // page's first display and not on a change from the row before.
    for (const auto& c : cases) {
        const std::string name = c.title.toStdString() + " " + (c.framework == Kind::fcitx5 ? "fcitx5" : "ibus");
        detectFrontendAs(model, c.state, c.framework);
        EnableStep step(model);
        step.show();
        EXPECT_EQ(step.statusCard()->isDone(), c.state == State::engineEnabled) << name;
        EXPECT_EQ(step.statusCard()->title(), c.title) << name;
        EXPECT_EQ(step.statusCard()->detail(), c.detail) << name;
        EXPECT_EQ(step.openButton()->isVisible(), c.button) << name;
        EXPECT_EQ(step.caption()->isVisible(), !c.caption.isEmpty()) << name;
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(step.caption()->text(), c.caption) << name;
        }
        // The button opens the settings of the framework that runs.
        if (c.button) {
            // Removes what the previous row's program wrote, or the wait below would end at once
            // on the old content.
            fs::remove(started);
            step.openButton()->click();
            // The shell creates the file before "echo" writes to it, so its existence alone is not
            // enough to read it.
            WAIT_TRUE(fs::exists(started) && !readFile(started).empty());
            EXPECT_EQ(readFile(started), (bin.path() / (c.framework == Kind::fcitx5 ? "fcitx5-configtool" : "ibus-setup"))
                                             .string() + "\n") << name;
        }
    }
}

TEST_F(OnboardingTest, EnablingTheEngineTurnsTheCardWithinASecond) {
    detectFrontendAs(model, FrontendStatus::State::engineDisabled);
    OnboardingState state;
    state.setStep(Step::enable);
    OnboardingView view(model, state, true, [] {});
    view.show();
    // The assistant's step widget is an outer widget, and the step itself is looked up among its
    // children.
    auto* step = view.stepWidget()->findChild<EnableStep*>();
    ASSERT_TRUE(step);
    EXPECT_TRUE(view.laterButton()->isVisible());

    // Only the detection knows; the step asks it again every second.
    model.detectFrontend = [] {
        return FrontendStatus{FrontendStatus::State::engineEnabled, RimeFrontend{RimeFrontend::Kind::fcitx5}, "中州韵"};
    };
    // One interval of a second plus half a second to spare, so the first or at the latest the
    // second question to the detection has to turn the card.
    EXPECT_TRUE(QTest::qWaitFor([&] { return step->statusCard()->isDone(); }, 1500));
    EXPECT_EQ(step->statusCard()->title(), "已添加到输入法");
    EXPECT_FALSE(step->openButton()->isVisible());
    EXPECT_FALSE(step->caption()->isVisible());
    // "Later" is offered only while the engine is missing, so it goes together with the button and
    // the caption.
    EXPECT_FALSE(view.laterButton()->isVisible());
}

// ---- Schemes ----

QStringList chipTitles(const FlowChips& chips) {
    QStringList titles;
    for (QAbstractButton* chip : chips.chips()) titles.append(chip->text());
    return titles;
}

// The two cards choose between full and double pinyin, and the chips below choose the double
// pinyin scheme. The chooser with the chips is visible only while the double pinyin card is the
// chosen one.
TEST_F(OnboardingTest, TheSchemeStepOffersTheInstalledDoublePinyinSchemes) {
    OnboardingState state;
    SchemeStep step(model, state);
    step.show();
    EXPECT_TRUE(step.fullPinyinCard()->isChecked());
    EXPECT_FALSE(step.chooser()->isVisible());
    EXPECT_EQ(step.fullPinyinCard()->accessibleName(), "全拼");

    // Coming from full pinyin, the card has to pick a scheme itself and takes
    // "double_pinyin_flypy", the first chip.
    step.doublePinyinCard()->click();
    EXPECT_EQ(state.choices().schema, "double_pinyin_flypy");
    EXPECT_TRUE(step.doublePinyinCard()->isChecked());
    EXPECT_TRUE(step.chooser()->isVisible());
    EXPECT_EQ(chipTitles(*step.chips()), QStringList({"小鹤双拼", "自然码", "微软双拼", "智能 ABC"}));
    // Chips carry the schema ID as their object name and the Chinese title as their text.
    EXPECT_EQ(step.chips()->chips().at(2)->objectName(), "double_pinyin_mspy");

    step.chips()->chips().at(2)->click();
    EXPECT_EQ(state.choices().schema, "double_pinyin_mspy");
    EXPECT_TRUE(step.chips()->chips().at(2)->isChecked());
    step.doublePinyinCard()->click();  // keeps the chosen scheme
    EXPECT_EQ(state.choices().schema, "double_pinyin_mspy");

    // A scheme that is not offered shows no chip as chosen.
    Choices choices = state.choices();
    // The double pinyin card stays chosen for a double pinyin schema without a chip, so the page
    // doesn't claim full pinyin when the answer is something else.
    choices.schema = "double_pinyin_jiajia";
    state.setChoices(choices);
    for (QAbstractButton* chip : step.chips()->chips()) EXPECT_FALSE(chip->isChecked());
    EXPECT_TRUE(step.doublePinyinCard()->isChecked());

    step.fullPinyinCard()->click();
    EXPECT_EQ(state.choices().schema, SchemaDiscovery::fullPinyinSchema);
    EXPECT_FALSE(step.chooser()->isVisible());
}

// A Chinese program name takes no spaces inside the sentence.
TEST_F(OnboardingTest, TheImportSwitchNamesSquirrelWithoutSpaces) {
    // A rename does not create missing folders, so the parent has to exist first. The folder is
    // moved and not copied, which leaves Squirrel's as the one to be found and named.
    std::filesystem::create_directories(TOVIPaths::squirrelUserDir().parent_path());
    std::filesystem::rename(ibusRimeFolder(workspace.home()), TOVIPaths::squirrelUserDir());
    OnboardingState state;
    SchemeStep step(model, state);
    step.show();
    ASSERT_TRUE(step.importCard()->isVisible());
    EXPECT_EQ(step.importSwitch()->accessibleName(), "导入鼠须管的 RIME 配置");
    EXPECT_EQ(step.importDetail()->text(), "发现 ~/Library/Rime：复制你的方案、短语和词频快照，原目录只读、不会改动。");
}

// The card needs two things: a RIME folder to import from and no earlier import. The test goes
// through no folder, a folder, and a folder after an import, with a new step for each.
TEST_F(OnboardingTest, TheImportSwitchNeedsAFolderNeverImported) {
    OnboardingState state;
    {
        SchemeStep step(model, state);
        step.show();
        EXPECT_FALSE(step.importCard()->isVisible());
    }
    ibusRimeFolder(workspace.home());
    {
        SchemeStep step(model, state);
        step.show();
        ASSERT_TRUE(step.importCard()->isVisible());
        EXPECT_EQ(step.importSwitch()->accessibleName(), "导入 IBus 的 RIME 配置");
        // The folder in the sentence is written from the home, "~".
        EXPECT_EQ(step.importDetail()->text(), "发现 ~/.config/ibus/rime：复制你的方案、短语和词频快照，原目录只读、不会改动。");
        step.importSwitch()->click();
        // The answer has this name for every source: here it is set for the folder of IBus.
        EXPECT_TRUE(state.choices().importSquirrel);
    }
    // The report marks an import as done by being there; an empty object is enough. The IBus
    // folder still exists, so it is the report alone that hides the card.
    writeFile(workspace.home() / "Rime/tovi/import-report.json", "{}");
    ASSERT_TRUE(model.hasImported());
    SchemeStep step(model, state);
    step.show();
    EXPECT_FALSE(step.importCard()->isVisible());
}

// ---- Habits ----

std::vector<std::pair<std::string, std::string>> labelsAndTexts(const PanelState& state) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& candidate : state.candidates) found.emplace_back(candidate.label, candidate.text);
    return found;
}

// The preview takes its candidates from a fixed list of nine: a page size of 12 shows nine, and 0
// shows none. With traditional characters only the texts that differ change, such as "拟好" to "擬好",
// while the labels stay the same.
TEST_F(OnboardingTest, ThePreviewShowsTheChosenPage) {
    const struct {
        int pageSize;
        bool traditional;
        std::vector<std::pair<std::string, std::string>> candidates;
    } cases[] = {
        {5, false, {{"1", "你好"}, {"2", "拟好"}, {"3", "泥壕"}, {"4", "尼豪"}, {"5", "逆号"}}},
        {9,
         false,
         {{"1", "你好"}, {"2", "拟好"}, {"3", "泥壕"}, {"4", "尼豪"}, {"5", "逆号"}, {"6", "你"}, {"7", "呢"}, {"8", "妮"}, {"9", "倪"}}},
        {12, false, {{"1", "你好"}, {"2", "拟好"}, {"3", "泥壕"}, {"4", "尼豪"}, {"5", "逆号"}, {"6", "你"}, {"7", "呢"}, {"8", "妮"}, {"9", "倪"}}},
        {0, false, {}},
        {5, true, {{"1", "你好"}, {"2", "擬好"}, {"3", "泥壕"}, {"4", "尼豪"}, {"5", "逆號"}}},
    };
    for (const auto& c : cases) {
        Choices choices;
        choices.pageSize = c.pageSize;
        choices.traditional = c.traditional;
        const PanelState state = HabitsStep::previewState(choices);
        EXPECT_EQ(labelsAndTexts(state), c.candidates) << c.pageSize;
        EXPECT_EQ(state.preedit, "ni hao");
        // The selection covers the whole preedit: "ni hao" is six characters with its space.
        EXPECT_EQ(state.preeditSelection.length, 6u);
    }
    Choices choices;
    // The plain height depends on the layout alone: 150 in a row and 300 stacked. The height
    // fitted to the candidates is a separate method, used by the segments test below.
    EXPECT_EQ(HabitsStep::boxHeight(choices), 150);
    choices.layout = "stacked";
    EXPECT_EQ(HabitsStep::boxHeight(choices), 300);
    EXPECT_EQ(HabitsStep::previewTheme(model, choices, false).layout, PanelTheme::Layout::stacked);
}

TEST_F(OnboardingTest, ThePreviewCapsLargeSizes) {
    const struct {
        const char* id;
        double value;
        // A pointer to the theme's member, so one loop can compare four different fields.
        double PanelTheme::*field;
        double shown;
    } cases[] = {
        {"appearance.font_point", 20, &PanelTheme::fontPoint, 15},
        {"appearance.label_font_point", 16, &PanelTheme::labelFontPoint, 12},
        {"appearance.comment_font_point", 11, &PanelTheme::commentFontPoint, 11},
        {"appearance.line_spacing", 8, &PanelTheme::lineSpacing, 3},
    };
    for (const auto& c : cases) {
        const auto setting = model.catalog().setting(c.id);
        ASSERT_TRUE(setting) << c.id;
        // All four settings are written before any theme is built, so each theme below is checked
        // with every size changed at once.
        model.set(ConfigValue(static_cast<int>(c.value)), *setting);
        ASSERT_FALSE(model.lastError()) << *model.lastError();
    }
    for (const bool dark : {false, true}) {
        const PanelTheme theme = HabitsStep::previewTheme(model, Choices{}, dark);
        // The theme as configured, without the preview's limits. The colour has to match it in
        // both appearances, which shows that the preview changes sizes and not colours.
        const PanelTheme configured(model.store().previewFrontend(), dark);
        for (const auto& c : cases) EXPECT_EQ(theme.*c.field, c.shown) << c.id;
        EXPECT_EQ(theme.layout, PanelTheme::Layout::linear);
        EXPECT_EQ(theme.textColor, configured.textColor);
    }
}

TEST_F(OnboardingTest, TheHabitsSegmentsEditTheAnswers) {
    OnboardingState state;
    Choices choices;
    // Six is not among the offered sizes, so at first no segment of that picker is chosen.
    choices.pageSize = 6;
    state.setChoices(choices);
    HabitsStep step(model, state, true);
    step.resize(640, 500);
    step.show();
    const auto texts = [](const Segmented* picker) {
        QStringList found;
        // Marks the chosen segment with "*", so one comparison covers the titles, their order and
        // the choice.
        for (int i = 0; i < picker->count(); ++i) found.append(picker->text(i) + (picker->value() == i ? "*" : ""));
        return found;
    };
    const auto click = [](Segmented* picker, int index) {
        // The buttons are found in the order they were created, which is taken to be the order of
        // the segments.
        picker->findChildren<QAbstractButton*>().at(index)->click();
    };
    EXPECT_EQ(texts(step.layoutPicker()), QStringList({"横排*", "竖排"}));
    EXPECT_EQ(texts(step.pageSizePicker()), QStringList({"5 个", "7 个", "9 个"}));
    EXPECT_EQ(texts(step.scriptPicker()), QStringList({"简体*", "繁体"}));

    click(step.pageSizePicker(), 2);
    click(step.layoutPicker(), 1);
    click(step.scriptPicker(), 1);
    EXPECT_EQ(state.choices().pageSize, 9);
    EXPECT_EQ(state.choices().layout, "stacked");
    EXPECT_TRUE(state.choices().traditional);
    EXPECT_EQ(texts(step.pageSizePicker()), QStringList({"5 个", "7 个", "9 个*"}));
    // Stacked, the box is 300 high, or taller when the nine candidates need it
    // (the spring passes 300 on its way there).
    const int stacked = step.fittedBoxHeight(state.choices());
    EXPECT_GE(stacked, 300);
    // Waits for the exact final height, because the box moves there on a spring and a single check
    // could catch it on the way.
    WAIT_TRUE(step.previewBox()->height() == stacked);
    click(step.layoutPicker(), 0);
    WAIT_TRUE(step.previewBox()->height() == 150);
}

// ---- Optional features ----

TEST_F(OnboardingTest, TheSmartSwitchesEditTheAnswers) {
    OnboardingState state;
    SmartStep step(state);
    step.show();
    const struct {
        FeatureToggle* toggle;
        QString title;
        bool Choices::*field;
        bool initially;
    } cases[] = {
        {step.aiActions(), "AI 翻译与润色", &Choices::aiActions, false},
        {step.stats(), "输入统计", &Choices::stats, false},
        {step.samplePhrases(), "添加示例短语", &Choices::samplePhrases, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.toggle->toggle()->accessibleName(), c.title);
        EXPECT_EQ(c.toggle->isOn(), c.initially);
        c.toggle->toggle()->click();
        // Read back from the state and not from the switch, which shows that the click reached the
        // shared answers.
        EXPECT_EQ(state.choices().*c.field, !c.initially) << c.title.toStdString();
    }
}

// The sample-phrase switch names the rows the build adds and no other: a build
// without a web site and a contact address adds only "am".
TEST_F(OnboardingTest, TheSamplePhraseTextNamesOnlyTheRowsAdded) {
    using Sample = OnboardingView::Sample;
    const Sample name{"am", "托维输入法", "产品名"}, site{"gw", "https://example.org", "官网"},
        mail{"yx", "hello@example.org", "邮箱"};
    // The "am" row is quoted with its full text, the others only by their title, so addresses
    // don't appear in the sentence. One row is taken up again as "它", several as "它们".
    const struct {
        std::vector<Sample> samples;
        QString detail;
    } cases[] = {
        {{name}, "打 am 出「托维输入法」，下一步就用它演示；随时可在「自定义短语」删除。"},
        {{name, mail}, "打 am 出「托维输入法」、yx 出邮箱，下一步就用它们演示；随时可在「自定义短语」删除。"},
        {{name, site, mail},
         "打 am 出「托维输入法」、gw 出官网、yx 出邮箱，下一步就用它们演示；随时可在「自定义短语」删除。"},
    };
    for (const auto& c : cases) EXPECT_EQ(SmartStep::samplePhrasesDetail(c.samples), c.detail);

    OnboardingState state;
    SmartStep step(state);
    QStringList texts;
    // The sentence is one of several labels inside the toggle, so all of them are collected and
    // searched. The joined texts are printed if it is not there.
    for (const QLabel* label : step.samplePhrases()->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(SmartStep::samplePhrasesDetail(OnboardingView::samples()))) << texts.join("|").toStdString();
    // Which rows exist depends on the build, so the exact list is checked only where both the web
    // site and the contact address are empty. The practice then has one phrase task and the menu
    // task.
    if (!*BuildInfo::websiteURL && !*BuildInfo::contactEmail) {
        EXPECT_EQ(OnboardingView::samples(), std::vector<Sample>{name});
        EXPECT_EQ(PracticeStep::tasks(OnboardingView::samples(), true).size(), 2u);  // "am", then the quick menu
    }
}

} // namespace
} // namespace tovi::test

