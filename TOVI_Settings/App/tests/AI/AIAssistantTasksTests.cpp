/*
 * Drives the AI assistant pane through its widgets and checks three things: what the pane shows,
 * what the model reports and what ends up in the files. The fixture prepares a home folder, a key
 * and a loopback chat service; a test then makes the model, shows a pane on it, sets the service's
 * reply, starts a request and waits until the pane has stopped working. The lookup helpers let
 * pending events and deletions finish first, so a check sees the rebuilt rows and not the old
 * ones. Files are mostly checked by running the command-line tool or reading them directly, apart
 * from the model's memory.
 */
#include "TOVI_Settings/App/AI/AIAssistantView.h"
#include "TOVI_Settings/App/AI/CustomActionsSection.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/ClampedLabel.h"
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/SymbolMenuButton.h"
#include "TOVI_Settings/Model/UserDefaults.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVIAI/tests/ChatService.h"
#include "TOVICore/Packages/DoublePinyin.h"
#include "tovi/tests/ToviProcess.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace tovi::test {
namespace {

// Several turns, because handling one event can post others. Deferred deletions are sent
// explicitly, as processEvents alone leaves them waiting outside an event loop; without that, rows
// already replaced would still be found as children.
void settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Finds the children with that object name which would show if the view itself were shown, so a
// child inside a hidden section is left out. The results keep the order of the child tree, which
// the tests rely on when they index rows.
template <typename T>
QList<T*> visible(const QWidget& view, const QString& name) {
    settle();
    QList<T*> found;
    for (T* widget : view.findChildren<T*>(name))
        if (widget->isVisibleTo(&view)) found.append(widget);
    return found;
}

// Gives null both for no match and for several, so a null result can serve as a check that a
// widget is gone, and a duplicate never passes for the one expected.
template <typename T>
T* one(const QWidget& view, const QString& name) {
    const auto found = visible<T>(view, name);
    return found.size() == 1 ? found.first() : nullptr;
}

QStringList texts(const QList<QLabel*>& labels) {
    QStringList found;
    for (const QLabel* label : labels) found << label->text();
    return found;
}

// Triggers the first item with exactly that text. The failure at the end leaves only this helper,
// so the calling test goes on after it.
void choose(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action->trigger();
    FAIL() << "no menu item " << title.toStdString();
}

// ---- Custom actions ----

TEST(CustomActionsTests, EditsGoThroughTheFeatureFlags) {
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
    // Loads the flags again through the model's paths at each call, so the checks below compare
    // what was saved and not what the pane holds.
    const auto stored = [&] { return TOVIFeatures::load(model.paths()).aiActions; };
    AIAssistantView view(model);
    view.resize(860, 1800);
    view.show();
    settle();
    auto* section = view.findChild<CustomActionsSection*>("customActions");
    ASSERT_TRUE(section);
    // The section exists from the start but stays hidden until polishing is switched on; the same
    // pointer is used for the rest of the test.
    EXPECT_FALSE(section->isVisibleTo(&view));

    model.updateFeatures([](TOVIFeatures& features) { features.aiPolish = true; });
    settle();
    EXPECT_TRUE(section->isVisibleTo(&view));
    EXPECT_TRUE(visible<CommitTextField>(view, "actionName").isEmpty());
    QStringList items;
    // A separator is written as a dash so that its place in the menu is checked along with the
    // titles.
    for (const QAction* action : section->addButton()->menu()->actions()) items << (action->isSeparator() ? "—" : action->text());
    EXPECT_EQ(items, (QStringList{"更口语", "更礼貌", "总结成一句", "修正错别字", "扩写", "—", "空白动作…"}));

    // The same template is chosen twice on purpose: both copies must be stored with equal names
    // and prompts but different ids, since the id is what tells the rows apart.
    choose(section->addButton()->menu(), "更礼貌");
    choose(section->addButton()->menu(), "更礼貌");
    choose(section->addButton()->menu(), "空白动作…");
    auto actions = stored();
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].name, "更礼貌");
    EXPECT_EQ(actions[1].name, "更礼貌");
    EXPECT_EQ(actions[0].prompt, "把这段话改得更礼貌、得体，适合发给同事或客户，保持原意。");
    EXPECT_EQ(actions[0].prompt, actions[1].prompt);
    EXPECT_NE(actions[0].id, actions[1].id);
    EXPECT_EQ(actions[2].name, "新动作");
    EXPECT_EQ(actions[2].prompt, "");
    ASSERT_EQ(visible<CommitTextField>(view, "actionName").size(), 3);

    // A name cleared with Return is stored empty; a prompt kept as typed.
    auto* name = visible<CommitTextField>(view, "actionName")[0];
    name->setText("");
    // Setting the text stands for typing and the signal emitted by hand stands for the Return key,
    // which commits the field.
    emit name->returnPressed();
    auto* prompt = visible<CommitTextField>(view, "actionPrompt")[2];
    prompt->setText(" 翻成英文 ");
    emit prompt->returnPressed();
    actions = stored();
    EXPECT_EQ(actions[0].name, "");
    // The blanks at both ends are still there: the prompt is not trimmed on its way to the file.
    EXPECT_EQ(actions[2].prompt, " 翻成英文 ");

    // Deleting the second keeps the others in order.
    auto* row = section->findChild<QWidget*>(QString::fromStdString(actions[1].id));
    // A row carries its action's id as its object name, which is how the second of two equally
    // named actions is picked out. The list read before the click stays as the reference for the
    // order afterwards.
    QTest::mouseClick(row->findChild<SymbolButton*>("trash"), Qt::LeftButton);
    const auto remaining = stored();
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining[0].id, actions[0].id);
    EXPECT_EQ(remaining[1].id, actions[2].id);
    EXPECT_EQ(visible<CommitTextField>(view, "actionName").size(), 2);

    // A failed save leaves the rows as the file has them.
    UnwritableFolder readOnly(workspace.home() / "Rime" / "tovi");
    // Some accounts, such as root, can write regardless of permissions, and then the failure can't
    // be produced. This part stands last so that the checks above have run by then.
    if (!readOnly.works()) GTEST_SKIP() << "no way to make a folder unwritable here";
    choose(section->addButton()->menu(), "扩写");
    ASSERT_TRUE(model.lastError().has_value());
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(visible<CommitTextField>(view, "actionName").size(), 2);
}

// ---- The configuration assistant and the extraction against a loopback service ----

// A workspace of the default places with the staged tool as the input
// method's, a key for a loopback chat service and the pane set to use it.
class AITasksTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the credentials variable is already set and
    // the service already has an address when the key and the defaults are written. Both must be
    // in place before a test makes its pane.
    AITasksTest() {
        home.installBundle();
        CredentialStore(AIAssistantView::keyAccount, CredentialStore::defaultURL()).write("sk-test");
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(AIAssistantView::providerKey, "openai");
        defaults.setString(AIAssistantView::baseURLKey, QString::fromStdString(service.loopback.url("/v1")));
        defaults.setString(AIAssistantView::modelKey, "gpt-test");
        defaults.setString(AIAssistantView::extraJSONKey, "");
    }

    // Deploys with the command-line tool so that schemas are enabled. It has to run before the
    // model is made for the model to start from the deployed state.
    void deployFirst() {
        ASSERT_EQ(runTovi("deploy " + workspaceArguments(home.userDir())).status, 0);
    }
    // Deploys are paused so that a test's writes can be checked without a tool run starting behind
    // them; the one test that wants a deploy resumes them itself.
    void makeModel() {
        model = std::make_unique<SettingsModel>();
        model->pauseAutoDeploy();
    }
    // Needs the model first, as the pane refers to it. The pane learns whether the service can be
    // used some time after it is shown, so this waits for that answer before a test touches the
    // buttons. The size is generous so that the sections fit without scrolling.
    std::unique_ptr<AIAssistantView> shownPane() {
        auto view = std::make_unique<AIAssistantView>(*model);
        view->resize(860, 2200);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->availability().has_value(); }));
        settle();
        return view;
    }

    // The order of these members matters: the credentials path is derived from the home folder,
    // and the model, declared last, is destroyed first, while the folder and the service still
    // exist.
    SettingsHome home;
    ScopedEnv credentialsEnv{"TOVI_CREDENTIALS_FILE", (home.path() / "credentials.json").string()};
    ChatService service;
    std::unique_ptr<SettingsModel> model;
};

// Two settings the catalogue has and one it doesn't, so this reply gives two proposals and one
// refusal.
const std::string proposalReply = nlohmann::json{
    {"changes",
     {{{"id", "menu.page_size"}, {"value", 7}},
      {{"id", "switcher.fold_options"}, {"value", false}},
      {{"id", "no.such.setting"}, {"value", 1}}}},
    {"explanation", "候选改成 7 个，并用 [ ] 翻页。"}}.dump();

TEST_F(AITasksTest, ProposalsAreShownAndAppliedAtOnce) {
    makeModel();
    // A short delay keeps the wait for the deploy brief at the end, yet leaves time for both
    // writes of one click to fall into the same deploy.
    model->autoDeployDelay = std::chrono::milliseconds(50);
    auto view = shownPane();
    auto* request = one<QPlainTextEdit>(*view, "request");
    auto* propose = one<QPushButton>(*view, "propose");
    ASSERT_TRUE(request && propose);
    EXPECT_EQ(request->placeholderText(), "例如：候选改成 7 个，开启 zh/z 模糊音");
    // An empty request disables the button, but two blanks are enough to enable it: the pane
    // doesn't trim the text to decide.
    EXPECT_FALSE(propose->isEnabled());
    request->setPlainText("  ");
    EXPECT_TRUE(propose->isEnabled());

    service.answerContent(proposalReply);
    request->setPlainText(" 候选改成 7 个，用方括号翻页 ");
    QTest::mouseClick(propose, Qt::LeftButton);
    // The click itself starts the work, so the pane is busy and its button disabled before any
    // wait.
    EXPECT_TRUE(view->isWorking());
    EXPECT_FALSE(propose->isEnabled());
    EXPECT_FALSE(one<QPushButton>(*view, "extract")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    // The request reaches the service with the blanks around it, as typed.
    EXPECT_NE(service.last().message("user").find("用户需求： 候选改成 7 个，用方括号翻页 "), std::string::npos);

    ASSERT_TRUE(view->result().has_value());
    const auto proposals = visible<QWidget>(*view, "proposal");
    ASSERT_EQ(proposals.size(), 2);
    // The value in force is struck out beside the new one; 5 is what the page size has before
    // anything is written.
    EXPECT_EQ(one<QLabel>(*proposals[0], "current")->text(), "5");
    EXPECT_TRUE(one<QLabel>(*proposals[0], "current")->font().strikeOut());
    EXPECT_EQ(one<QLabel>(*proposals[0], "proposed")->text(), "7");
    EXPECT_EQ(one<QLabel>(*proposals[1], "current")->text(), "true");
    EXPECT_EQ(one<QLabel>(*proposals[1], "proposed")->text(), "false");
    const auto rejected = visible<QWidget>(*view, "rejected");
    ASSERT_EQ(rejected.size(), 1);
    // A setting the catalogue doesn't know has no title to show, so its row begins with the id
    // from the reply.
    EXPECT_TRUE(texts(rejected[0]->findChildren<QLabel*>())
                    .join("")
                    .startsWith("no.such.setting"));
    EXPECT_EQ(one<QPushButton>(*view, "apply")->text(), "应用 2 项修改");

    // Discarding keeps the request.
    QTest::mouseClick(one<QPushButton>(*view, "discard"), Qt::LeftButton);
    EXPECT_FALSE(view->result().has_value());
    EXPECT_TRUE(visible<QWidget>(*view, "proposal").isEmpty());
    EXPECT_EQ(request->toPlainText(), " 候选改成 7 个，用方括号翻页 ");

    QTest::mouseClick(propose, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    ASSERT_TRUE(view->result().has_value());

    // A failing service keeps the shown result and reports in the banner.
    service.answer(500, "");
    // Read just before the failing request, because the error must raise the revision by exactly
    // one.
    const int revision = model->revision();
    QTest::mouseClick(propose, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    EXPECT_EQ(model->lastError(), std::optional<std::string>("HTTP 500：服务端出错"));
    EXPECT_EQ(model->revision(), revision + 1);
    // These are the proposals of the request before, not of the failed one.
    EXPECT_EQ(visible<QWidget>(*view, "proposal").size(), 2);
    model->setLastError(std::nullopt);

    // Applying writes both, clears result and request, and one deploy follows.
    model->resumeAutoDeploy();
    QTest::mouseClick(one<QPushButton>(*view, "apply"), Qt::LeftButton);
    EXPECT_FALSE(view->result().has_value());
    EXPECT_EQ(request->toPlainText(), "");
    // Waits for both conditions: a deploy that succeeded, and nothing written since that still
    // needs one.
    ASSERT_TRUE(waitUntil([&] {
        return model->deployState().kind == SettingsModel::DeployState::Kind::succeeded && !model->hasPendingChanges();
    }));
    // Two settings were written but the tool ran once, so the writes were gathered into a single
    // deploy.
    EXPECT_EQ(home.toolRuns().size(), 1u);
    const std::string arguments = workspaceArguments(home.userDir());
    // The command-line tool reads the workspace on its own, which shows that the values are in the
    // files and not only in the model.
    EXPECT_EQ(runTovi("get menu.page_size " + arguments).out, "menu.page_size = 7  (customized)\n");
    EXPECT_EQ(runTovi("get switcher.fold_options " + arguments).out, "switcher.fold_options = false  (customized)\n");
}

TEST_F(AITasksTest, OnlyWhatCanBeWrittenNowIsOffered) {
    makeModel();
    auto view = shownPane();
    // Five changes, of which two can be written. The caption has a line break, the hotkeys are an
    // empty list, and the spelling rule belongs to a schema while none is enabled.
    service.answerContent(nlohmann::json{{"changes",
                                          {{{"id", "menu.page_size"}, {"value", 7}},
                                           {{"id", "spelling.n_l"}, {"value", true}},
                                           {{"id", "switcher.caption"}, {"value", "两行\n标题"}},
                                           {{"id", "switcher.hotkeys"}, {"value", nlohmann::json::array()}},
                                           {{"id", "switcher.fold_options"}, {"value", false}}}},
                                         {"explanation", ""}}
                              .dump());
    auto* request = one<QPlainTextEdit>(*view, "request");
    request->setPlainText("候选 7 个，n = l，标题两行，不要快捷键，不折叠开关");
    QTest::mouseClick(one<QPushButton>(*view, "propose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));

    // Before the first deploy no schema is enabled: a schema's setting has nowhere to go.
    ASSERT_TRUE(model->store().enabledSchemas().empty());
    // Titles are taken from the catalogue, so a reworded title doesn't break the expected texts.
    const auto title = [&](const char* id) { return model->catalog().setting(id)->title; };
    ASSERT_EQ(visible<QWidget>(*view, "proposal").size(), 2);
    EXPECT_EQ(one<QPushButton>(*view, "apply")->text(), "应用 2 项修改");
    QStringList rejected;
    for (QWidget* row : visible<QWidget>(*view, "rejected")) rejected << texts(row->findChildren<QLabel*>()).join("");
    // The spelling rule is second in the reply but last here: changes with an illegal value are
    // listed first, then the one that has no place to be written. The line break appears as a
    // visible escape, and the empty list, which has no text form, as a question mark.
    EXPECT_EQ(rejected, (QStringList{QString::fromStdString(title("switcher.caption") + "：取值 两行\\n标题 不合法"),
                                     QString::fromStdString(title("switcher.hotkeys") + "：取值 ? 不合法"),
                                     QString::fromStdString(title("spelling.n_l") +
                                                            "：现在无法修改（输入方案可能还没有部署过，部署一次后再试）")}));

    QTest::mouseClick(one<QPushButton>(*view, "apply"), Qt::LeftButton);
    // No error follows, because the change that couldn't be written was sorted out before the
    // apply button counted its two.
    EXPECT_EQ(model->lastError(), std::nullopt);
    const std::string arguments = workspaceArguments(home.userDir());
    EXPECT_EQ(runTovi("get menu.page_size " + arguments).out, "menu.page_size = 7  (customized)\n");
    EXPECT_EQ(runTovi("get switcher.fold_options " + arguments).out, "switcher.fold_options = false  (customized)\n");
}

TEST_F(AITasksTest, ARoundedProposalShowsWhatIsWrittenAndSaysWhatTheModelGave) {
    makeModel();
    auto view = shownPane();
    // The page size takes whole numbers, so 9.5 has to be rounded; the second change needs no
    // rounding and serves as the contrast.
    service.answerContent(nlohmann::json{{"changes",
                                          {{{"id", "menu.page_size"}, {"value", 9.5}},
                                           {{"id", "switcher.fold_options"}, {"value", false}}}},
                                         {"explanation", ""}}
                              .dump());
    one<QPlainTextEdit>(*view, "request")->setPlainText("候选 9.5 个");
    QTest::mouseClick(one<QPushButton>(*view, "propose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    const auto proposals = visible<QWidget>(*view, "proposal");
    ASSERT_EQ(proposals.size(), 2);
    // The row shows 10, the value that would be written, and a separate label keeps the 9.5 the
    // service gave.
    EXPECT_EQ(one<QLabel>(*proposals[0], "proposed")->text(), "10");
    ASSERT_TRUE(one<QLabel>(*proposals[0], "given"));
    // The given value is enclosed in directional isolates, so that text from the service can't
    // change the order of the characters around it.
    EXPECT_EQ(one<QLabel>(*proposals[0], "given")->text(), "（由 \u20689.5\u2069 取整）");
    // Null here means that the label is absent: a value taken as it came gets no note on rounding.
    EXPECT_FALSE(one<QLabel>(*proposals[1], "given"));

    QTest::mouseClick(one<QPushButton>(*view, "apply"), Qt::LeftButton);
    // The file holds the same 10 that the row promised.
    EXPECT_EQ(runTovi("get menu.page_size " + workspaceArguments(home.userDir())).out,
              "menu.page_size = 10  (customized)\n");
}

TEST_F(AITasksTest, WhatApplyingAllCouldNotWriteStaysOnScreenUntilDismissed) {
    makeModel();
    // A batch with a change the store refuses says so in Chinese.
    const auto spelling = *model->catalog().setting("spelling.n_l");
    const auto pageSize = *model->catalog().setting("menu.page_size");
    // The call returns how many changes were written. Nothing has been deployed, so the spelling
    // rule has nowhere to go: 1 of 2 is written and the message names the other with its reason.
    EXPECT_EQ(model->setAll({{ConfigValue(6), pageSize}, {ConfigValue(true), spelling}}), 1);
    EXPECT_EQ(model->lastError(), "1 项修改已写入，1 项未写入：" + spelling.title +
                                      "：现在没有可写入的位置（输入方案可能还没有部署过，部署一次后再试）");

    // A later write that succeeds leaves the account on screen; dismissing it clears it.
    const auto fold = *model->catalog().setting("switcher.fold_options");
    // This write succeeds by itself and would be a natural moment to clear an error, but the
    // account of the batch must outlast it. A later batch that succeeds in full leaves it as well;
    // only the dismissal removes it.
    model->set(ConfigValue(false), fold);
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_EQ(model->setAll({{ConfigValue(7), pageSize}}), 1);
    EXPECT_TRUE(model->lastError().has_value());
    model->dismissError();
    EXPECT_EQ(model->lastError(), std::nullopt);

    // Through the pane: a write that fails during "apply all".
    auto view = shownPane();
    service.answerContent(R"({"changes":[{"id":"menu.page_size","value":8}]})");
    one<QPlainTextEdit>(*view, "request")->setPlainText("候选 8 个");
    QTest::mouseClick(one<QPushButton>(*view, "propose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    {
        // The folder is blocked only once the reply is in, so the proposal is offered normally and
        // just the write fails. The inner block ends this object's life before the later write.
        UnwritableFolder readOnly(home.userDir() / "tovi" / "generated");
        if (!readOnly.works()) GTEST_SKIP() << "no way to make a folder unwritable here";
        QTest::mouseClick(one<QPushButton>(*view, "apply"), Qt::LeftButton);
    }
    ASSERT_TRUE(model->lastError().has_value());
    // Only the beginning is compared: after the title comes the reason for the failed write, which
    // this test leaves open.
    EXPECT_TRUE(model->lastError()->starts_with("0 项修改已写入，1 项未写入：" + pageSize.title + "：")) << *model->lastError();
    // Kept so that the check after the next successful write compares the exact message, not
    // merely that there is one.
    const auto shown = model->lastError();
    model->set(ConfigValue(true), fold);
    EXPECT_EQ(model->lastError(), shown);
    model->dismissError();
    EXPECT_EQ(model->lastError(), std::nullopt);
}

TEST_F(AITasksTest, AnEmptyReplySaysSoAndANewRequestDropsTheOldRefusals) {
    makeModel();
    auto view = shownPane();
    auto* request = one<QPlainTextEdit>(*view, "request");
    request->setPlainText("随便改改");
    // A fatal failure inside the lambda ends the lambda alone, so the checks after a call still
    // run.
    const auto ask = [&] {
        QTest::mouseClick(one<QPushButton>(*view, "propose"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    };

    // A reply with neither changes nor an explanation is still an answer, and the pane has to say
    // so instead of showing nothing.
    service.answerContent("{}");
    ask();
    EXPECT_EQ(texts(visible<QLabel>(*view, "noChanges")), QStringList{"模型没有提出修改"});

    // Only refusals; a failing next request leaves none of them on screen.
    service.answerContent(R"({"changes":[{"id":"no.such.setting","value":1}]})");
    ask();
    EXPECT_EQ(visible<QWidget>(*view, "rejected").size(), 1);
    // A refused change counts as something the service proposed, so the line about no changes must
    // not appear beside it.
    EXPECT_TRUE(visible<QLabel>(*view, "noChanges").isEmpty());
    service.answer(500, "");
    ask();
    EXPECT_TRUE(visible<QWidget>(*view, "rejected").isEmpty());
    // With only refusals on screen nothing is left worth keeping, so the failed request leaves no
    // result at all. In the next case a proposal is there, and the result stays for its sake.
    EXPECT_FALSE(view->result().has_value());
    model->setLastError(std::nullopt);

    // A proposal with a refusal: the next request keeps the proposal, drops the refusal.
    service.answerContent(proposalReply);
    ask();
    EXPECT_EQ(visible<QWidget>(*view, "proposal").size(), 2);
    EXPECT_EQ(visible<QWidget>(*view, "rejected").size(), 1);
    service.answer(500, "");
    ask();
    // The two proposals can still be applied and survive the failure, while the refusal belonged
    // to the answered request and goes.
    EXPECT_EQ(visible<QWidget>(*view, "proposal").size(), 2);
    EXPECT_TRUE(visible<QWidget>(*view, "rejected").isEmpty());
}

const std::string termsReply = R"([{"text": "雾凇", "note": "品牌"}, {"text": "ChatGPT"}, {"text": "已有词"},
                                    {"text": "托维", "note": "产品"}])";

TEST_F(AITasksTest, NewWordsBecomePhrasesWithTheTablesCodes) {
    deployFirst();
    makeModel();
    // The deployed workspace's table, which double_pinyin_flypy uses too, and
    // the same table where only full-pinyin schemas use it.
    const PhraseTable flypy = model->phraseTable();
    // These lines check what the test rests on: the table is shared with a double-pinyin schema,
    // yet the first schema in its list has no double-pinyin layout and so counts as full pinyin.
    ASSERT_EQ(flypy.name, "custom_phrase");
    ASSERT_NE(std::find(flypy.schemas.begin(), flypy.schemas.end(), "double_pinyin_flypy"), flypy.schemas.end());
    ASSERT_EQ(DoublePinyin::layout(flypy.schemas.front()), std::nullopt);
    PhraseTable fullPinyin = flypy;
    // Only the list of schemas in this copy gets shorter. The name stays, so both descriptions
    // stand for the same table file.
    std::erase_if(fullPinyin.schemas, [](const std::string& id) { return DoublePinyin::layout(id).has_value(); });

    model->setPhraseTable(fullPinyin);
    // A working copy: the additions reach the model with setPhrases and the file with savePhrases,
    // after which nothing is left unsaved. Two of the terms in the prepared reply are thereby
    // phrases already.
    CustomPhrases phrases = model->phrases();
    phrases.add(CustomPhrases::Phrase("已有词", "yiyouci"));
    phrases.add(CustomPhrases::Phrase("托维", "tuowei"));
    model->setPhrases(phrases);
    model->savePhrases();
    ASSERT_FALSE(model->phrasesDirty());

    auto view = shownPane();
    auto* source = one<QPlainTextEdit>(*view, "sourceText");
    auto* extract = one<QPushButton>(*view, "extract");
    EXPECT_EQ(source->placeholderText(), "粘贴一段文章、会议纪要或聊天记录…");
    EXPECT_FALSE(extract->isEnabled());

    // Nothing found.
    service.answerContent("[]");
    source->setPlainText("一段没有新词的文字");
    QTest::mouseClick(extract, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    EXPECT_EQ(one<QLabel>(*view, "extractionMessage")->text(), "没有找到新词");
    // With no terms there is no button to add them, only the message.
    EXPECT_EQ(one<QPushButton>(*view, "addTerms"), nullptr);

    service.answerContent(termsReply);
    QTest::mouseClick(extract, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    EXPECT_EQ(one<QLabel>(*view, "extractionMessage"), nullptr);
    // Taken from the request the service received last, to show that the pasted text was really
    // sent.
    const std::string sent = service.last().message("user");
    EXPECT_NE(sent.find("一段没有新词的文字"), std::string::npos);
    // Phrases of the open table are left out.
    QStringList shown;
    for (const QCheckBox* box : visible<QCheckBox>(*view, "termCheck")) {
        shown << box->text();
        EXPECT_TRUE(box->isChecked());
    }
    // The reply has four terms; the two added as phrases above drop out, and the others come
    // ticked, in the reply's order.
    EXPECT_EQ(shown, (QStringList{"雾凇", "ChatGPT"}));
    // Chinese text gets its pinyin as the code, and Latin letters are turned to lower case.
    EXPECT_EQ(texts(visible<QLabel>(*view, "termCode")), (QStringList{"wusong", "chatgpt"}));
    EXPECT_EQ(texts(visible<QLabel>(*view, "termNote")), QStringList{"\u2068品牌\u2069"});  // isolated as a term is
    EXPECT_EQ(one<QPushButton>(*view, "addTerms")->text(), "加入自定义短语（2）");

    // The codes follow the open table's first schema: full pinyin in the
    // deployed workspace, whose flypy schema comes later; double pinyin where
    // flypy comes first.
    model->setPhraseTable(flypy);
    // The code is worked out from the open table when asked for and isn't stored with the term, so
    // switching the table is enough to change it.
    EXPECT_EQ(view->termCode(view->terms()[0]), "wusong");
    // The same two kinds of schema in reverse order. In the flypy layout the second syllable,
    // song, is typed as two keys, ss, so wusong becomes wuss; a term in Latin letters has the same
    // code in both layouts.
    model->setPhraseTable({flypy.name, {"double_pinyin_flypy", flypy.schemas.front()}});
    EXPECT_EQ(view->termCode(view->terms()[0]), "wuss");
    EXPECT_EQ(view->termCode(view->terms()[1]), "chatgpt");
    // Back to full pinyin before anything is added, since the codes expected in the file further
    // down are the full ones.
    model->setPhraseTable(fullPinyin);

    // Unticking all disables the button; the count names chosen terms.
    for (QCheckBox* box : visible<QCheckBox>(*view, "termCheck")) box->click();
    // The button stays visible with a count of zero instead of disappearing, so it can be enabled
    // again when a term is ticked.
    EXPECT_FALSE(one<QPushButton>(*view, "addTerms")->isEnabled());
    EXPECT_EQ(one<QPushButton>(*view, "addTerms")->text(), "加入自定义短语（0）");
    for (QCheckBox* box : visible<QCheckBox>(*view, "termCheck")) box->click();

    // A failing service keeps the list.
    service.answer(500, "");
    // The same two terms must still be listed after this failed request, as nothing came to
    // replace them.
    QTest::mouseClick(extract, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    EXPECT_EQ(model->lastError(), std::optional<std::string>("HTTP 500：服务端出错"));
    EXPECT_EQ(view->terms().size(), 2u);
    model->setLastError(std::nullopt);

    // One term is a phrase with that code already: it is not counted, as it won't be written.
    phrases = model->phrases();
    // This phrase is put into the model but not saved. The click on the add button further down
    // therefore has to save it together with the new term.
    phrases.add(CustomPhrases::Phrase("雾凇", "wusong"));
    model->setPhrases(phrases);
    // Raising the revision tells the pane that the model changed, so that it counts the terms
    // again.
    model->setRevision(model->revision() + 1);
    settle();
    // Both terms are still ticked, but one is already a phrase with the same code: 2 chosen, 1 to
    // write.
    EXPECT_EQ(one<QPushButton>(*view, "addTerms")->text(), "加入自定义短语（1）");
    QTest::mouseClick(one<QPushButton>(*view, "addTerms"), Qt::LeftButton);
    EXPECT_FALSE(model->phrasesDirty());
    // The message uses the count of words really added, in agreement with the button's text before
    // the click.
    EXPECT_EQ(view->message(), std::optional<QString>("已加入 1 个词，正在自动应用"));
    EXPECT_TRUE(visible<QCheckBox>(*view, "termCheck").isEmpty());
    const std::string table = readFile(home.userDir() / fullPinyin.fileName());
    EXPECT_NE(table.find("雾凇\twusong"), std::string::npos) << table;
    EXPECT_NE(table.find("ChatGPT\tchatgpt"), std::string::npos) << table;
    // Searches again from one byte after the first hit; finding nothing proves that the phrase was
    // written once and not a second time for the ticked term.
    EXPECT_EQ(table.find("雾凇\twusong", table.find("雾凇\twusong") + 1), std::string::npos) << table;
}

TEST_F(AITasksTest, TermsWithControlCharactersAreShownRefusedAndNeverWritten) {
    makeModel();
    auto view = shownPane();
    // Three of the five terms hold a control character: a line break, a right-to-left override and
    // a NUL. The last needs an explicit length of 7 bytes, 3 + 1 + 3 in UTF-8, because a plain C
    // string would end at the NUL.
    const nlohmann::json items = {{{"text", "雾凇"}},
                                  {{"text", "托\n维"}},
                                  {{"text", "恶意\u202E词"}},
                                  {{"text", std::string("空\0字", 7)}},
                                  {{"text", "ChatGPT"}}};
    service.answerContent(items.dump());
    one<QPlainTextEdit>(*view, "sourceText")->setPlainText("一段文字");
    QTest::mouseClick(one<QPushButton>(*view, "extract"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));

    QStringList shown;
    for (const QCheckBox* box : visible<QCheckBox>(*view, "termCheck")) shown << box->text();
    EXPECT_EQ(shown, (QStringList{"雾凇", "ChatGPT"}));
    QStringList refused;
    for (QWidget* row : visible<QWidget>(*view, "refusedTerm")) refused << texts(row->findChildren<QLabel*>()).join("");
    // The refused terms are shown with their control characters spelled out as escapes, so a
    // reader sees what was in them and the row keeps its layout.
    EXPECT_EQ(refused, (QStringList{"「\u2068托\\n维\u2069」含有控制字符，不能加入",
                                    "「\u2068恶意\\u{202E}词\u2069」含有控制字符，不能加入",
                                    "「\u2068空\\u{0}字\u2069」含有控制字符，不能加入"}));
    EXPECT_EQ(one<QPushButton>(*view, "addTerms")->text(), "加入自定义短语（2）");

    QTest::mouseClick(one<QPushButton>(*view, "addTerms"), Qt::LeftButton);
    EXPECT_EQ(view->message(), std::optional<QString>("已加入 2 个词，正在自动应用"));
    // Adding the accepted terms ends the whole extraction, so the refused ones leave the screen
    // too.
    EXPECT_TRUE(visible<QWidget>(*view, "refusedTerm").isEmpty());
    const std::string table = readFile(home.userDir() / model->phraseTable().fileName());
    EXPECT_NE(table.find("雾凇\twusong"), std::string::npos) << table;
    EXPECT_NE(table.find("ChatGPT\tchatgpt"), std::string::npos) << table;
    // One mark from each refused term: the NUL, the override and the first character of the one
    // with the line break. The NUL is built with a length, as an empty search text would be found
    // in any table.
    for (const std::string unwanted : {std::string(1, '\0'), std::string("\u202E"), std::string("托")})
        EXPECT_EQ(table.find(unwanted), std::string::npos) << table;
}

TEST_F(AITasksTest, EveryTermOfTheReplyIsListedOrRefusedWithItsReasonAndNotesAreIsolated) {
    makeModel();
    CustomPhrases phrases = model->phrases();
    phrases.add(CustomPhrases::Phrase("托维", "tuowei"));
    model->setPhrases(phrases);
    auto view = shownPane();
    // Three emoji joined into a single picture: one character to the eye, with nothing in it that
    // could be typed as a code.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string huge;
    for (int i = 0; i < 3000; ++i) huge += "长";
    // The first five terms cover the cases: one with an override in its note, one without a
    // possible code, one too long, one already a phrase and one plain.
    nlohmann::json items = {{{"text", "雾凇"}, {"note", "\u202E天气"}},
                            {{"text", family}},
                            {{"text", huge}},
                            {{"text", "托维"}},
                            {{"text", "ChatGPT"}, {"note", "产品"}}};
    // With these there are 45 terms. Three are refused for reasons of their own, which leaves 42
    // for a limit of 40.
    for (int i = 0; i < 40; ++i) items.push_back({{"text", "词" + std::to_string(i)}});
    service.answerContent(items.dump());
    one<QPlainTextEdit>(*view, "sourceText")->setPlainText("一段文字");
    QTest::mouseClick(one<QPushButton>(*view, "extract"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));

    const QList<QCheckBox*> boxes = visible<QCheckBox>(*view, "termCheck");
    // Refused terms take no place in the limit. Two of the 40 boxes go to the terms before the
    // numbered ones, so box 39 holds number 37, and numbers 38 and 39 are over the limit.
    ASSERT_EQ(boxes.size(), 40);
    EXPECT_EQ(boxes[0]->text(), "雾凇");
    EXPECT_EQ(boxes[1]->text(), "ChatGPT");
    EXPECT_EQ(boxes[39]->text(), "词37");
    // The override is shown as its code and closed in: it reorders nothing.
    EXPECT_EQ(texts(visible<QLabel>(*view, "termNote")), (QStringList{"\u2068\\u{202E}天气\u2069", "\u2068产品\u2069"}));
    QStringList refused;
    for (QWidget* row : visible<QWidget>(*view, "refusedTerm")) refused << texts(row->findChildren<QLabel*>()).join("");
    // The refusals follow the order of the reply, each with its own reason. The long term is cut
    // to 24 characters and an ellipsis, so that even the refusal of a huge term stays a short row.
    EXPECT_EQ(refused, (QStringList{"「\u2068" + QString::fromStdString(family) + "\u2069」没有可作编码的拼音、字母或数字，不能加入",
                                    "「\u2068" + QString(24, u'长') + "…\u2069」超过 24 个字，不能加入",
                                    "「\u2068托维\u2069」已在自定义短语里",
                                    "「\u2068词38\u2069」超出一次最多 40 个词的上限，不能加入",
                                    "「\u2068词39\u2069」超出一次最多 40 个词的上限，不能加入"}));
}

TEST_F(AITasksTest, AFailedSaveOfTheTableShowsNoSuccess) {
    makeModel();
    auto view = shownPane();
    service.answerContent(R"([{"text": "雾凇"}])");
    one<QPlainTextEdit>(*view, "sourceText")->setPlainText("雾凇");
    QTest::mouseClick(one<QPushButton>(*view, "extract"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    ASSERT_EQ(view->terms().size(), 1u);

    // The folder has to exist before its permissions can be changed, and this test has not
    // deployed anything.
    std::filesystem::create_directories(home.userDir());
    UnwritableFolder readOnly(home.userDir());
    if (!readOnly.works()) GTEST_SKIP() << "no way to make a folder unwritable here";
    QTest::mouseClick(one<QPushButton>(*view, "addTerms"), Qt::LeftButton);
    EXPECT_TRUE(model->lastError().has_value());
    // The term went into the phrases in memory before the save failed, so the model has something
    // unsaved.
    EXPECT_TRUE(model->phrasesDirty());
    EXPECT_EQ(view->message(), std::nullopt);
    EXPECT_TRUE(view->terms().empty());
    // The list of terms is emptied, but the word is not lost: it is the last of the model's
    // unsaved phrases, ready for another save.
    EXPECT_EQ(model->phrases().phrases.back().text, "雾凇");
}

// A hostile but well-formed reply: a long explanation and 20,000 changes the
// catalogue doesn't have.
std::string longReply() {
    nlohmann::json changes = nlohmann::json::array({{{"id", "menu.page_size"}, {"value", 7}}});
    for (int i = 0; i < 20'000; ++i) changes.push_back({{"id", "no.such.setting." + std::to_string(i)}, {"value", i}});
    // Grown by whole sentences until it reaches at least 1 MiB, so no multi-byte character is cut
    // at the end.
    std::string explanation;
    while (explanation.size() < (1u << 20)) explanation += "候选改成 7 个；其余的设置目录里都没有，所以没有改动。";
    return nlohmann::json{{"changes", changes}, {"explanation", explanation}}.dump();
}

TEST_F(AITasksTest, ALongReplyShowsCappedListsAndAnElidedExplanation) {
    makeModel();
    auto view = shownPane();
    one<QPlainTextEdit>(*view, "request")->setPlainText("候选改成 7 个");
    // Looks the label up after each reply, since the one from the previous result may have been
    // replaced. The caller checks for null again, because a lambda that returns a value can't use
    // a fatal assertion.
    const auto explanationLabel = [&] {
        auto* label = one<ClampedLabel>(*view, "explanation");
        EXPECT_TRUE(label);
        return label;
    };

    // An explanation of many lines shows three, the whole text in the tooltip as written.
    std::string explanation = "用 <Tab> 翻页。";
    for (int i = 0; i < 12; ++i) explanation += "候选改成 7 个；其余的设置目录里都没有，所以没有改动。";
    service.answerContent(nlohmann::json{{"changes", nlohmann::json::array()}, {"explanation", explanation}}.dump());
    view->propose();
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    ClampedLabel* label = explanationLabel();
    ASSERT_TRUE(label);
    // The label keeps the full text and limits only its height.
    EXPECT_EQ(label->text(), QString::fromStdString(explanation));
    // Makes sure the case is a real one: on a single line the text would be wider than three lines
    // of the label, so it can't fit without being cut.
    EXPECT_GT(label->fontMetrics().horizontalAdvance(label->text()), 3 * label->width());
    EXPECT_EQ(label->height(), label->linesHeight(3));
    // Compared in converted form because the text contains an angle-bracketed word, which a
    // tooltip could otherwise take for markup and swallow.
    EXPECT_EQ(label->toolTip(), Qt::convertFromPlainText(QString::fromStdString(explanation)));

    // Thousands of refused changes show 100 rows and one line for the rest; a
    // megabyte of explanation shows its first 1000 characters.
    service.answerContent(longReply());
    view->propose();
    ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    ASSERT_TRUE(view->result().has_value());
    // The result keeps all of the refusals; the limit applies to the rows that are built for them.
    EXPECT_EQ(view->result()->rejected.size(), 20'000u);
    EXPECT_EQ(visible<QWidget>(*view, "proposal").size(), 1);
    EXPECT_EQ(visible<QWidget>(*view, "rejected").size(), int(AIAssistantView::maxListRows));
    // 20,000 refused less the 100 shown leaves 19,900.
    EXPECT_EQ(texts(visible<QLabel>(*view, "leftOut")), QStringList{"另有 19900 项未显示"});
    EXPECT_EQ(one<QPushButton>(*view, "apply")->text(), "应用 1 项修改");
    label = explanationLabel();
    ASSERT_TRUE(label);
    // The cut is made at 1000 UTF-16 units and the ellipsis comes on top. The tooltip uses the
    // same shortened text, so it never holds the whole megabyte either.
    const QString start = QString::fromStdString(view->result()->explanation).left(1000) + "…";
    EXPECT_EQ(label->text(), start);
    EXPECT_EQ(label->height(), label->linesHeight(3));
    EXPECT_EQ(label->toolTip(), Qt::convertFromPlainText(start));
}

TEST_F(AITasksTest, RequestsAreCancelledWhenThePaneGoesAwayAndWhenTheApplicationQuits) {
    // A service that takes every request and answers none for 10 s.
    std::atomic<int> arrived{0};
    // Atomic, like the counter beside it, because the handler runs on the server's threads while
    // the test reads and writes both from its own.
    std::atomic<bool> released{false};
    LoopbackServer silent;
    silent.server.Post(R"(.*)", [&](const httplib::Request&, httplib::Response& response) {
        ++arrived;
        // Up to 1000 naps of 10 ms make the 10 s, but the handler looks at the flag before each
        // one and can leave early.
        for (int i = 0; i < 1000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("{}", "application/json");
    });
    silent.start();
    // Declared after the server, so it is destroyed before it, also when an assertion ends the
    // test early: the handlers are let go first, and the server needn't wait out their 10 s.
    struct Release {
        std::atomic<bool>& released;
        ~Release() { released = true; }
    } release{released};
    // Replaces the address the fixture stored, and must do so before a pane is made.
    UserDefaults::standard().setString(AIAssistantView::baseURLKey, QString::fromStdString(silent.url("/v1")));
    makeModel();
    // Allows the thread pool one second, far less than the service would hold a request, so work
    // that ends in time was cancelled and not answered.
    const auto requestsEnd = [] {
        QElapsedTimer clock;
        clock.start();
        const bool done = QThreadPool::globalInstance()->waitForDone(1000);
        return done && clock.elapsed() < 1000;
    };

    // Closing the pane while a proposal waits.
    auto view = shownPane();
    one<QPlainTextEdit>(*view, "request")->setPlainText("候选改成 7 个");
    view->propose();
    ASSERT_TRUE(view->isWorking());
    // The request must have reached the service before the pane goes, or the test would only cover
    // work that hadn't been sent.
    ASSERT_TRUE(waitUntil([&] { return arrived == 1; }));
    view.reset();
    EXPECT_TRUE(requestsEnd());
    settle();
    // A cancelled request is no failure, so nothing may appear in the banner.
    EXPECT_EQ(model->lastError(), std::nullopt);

    // Quitting the application while an extraction and a connection test wait:
    // both end quietly.
    view = shownPane();
    one<QPlainTextEdit>(*view, "sourceText")->setPlainText("周末去吉林看雾凇。");
    view->extract();
    view->verify();
    // One request from the closed pane plus the extraction and the connection test make 3, so both
    // are waiting at the service when the application quits.
    ASSERT_TRUE(waitUntil([&] { return arrived == 3; }));
    // Posted before the loop starts and run as its first work, since a quit outside a running loop
    // would have no effect.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();  // emits aboutToQuit as it returns
    EXPECT_TRUE(requestsEnd());
    EXPECT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_TRUE(view->terms().empty());
    EXPECT_EQ(view->message(), std::nullopt);
    // The connection test goes back to its idle state, neither passed nor failed, just as the
    // extraction leaves no terms and no message.
    EXPECT_EQ(view->check(), AIAssistantView::ConnectionCheck::idle());
}

TEST_F(AITasksTest, QuittingWhileAHugeReplyIsReadEndsTheWorkAtOnce) {
    // A reply just within the bound, made of hundreds of thousands of empty
    // objects beside the answer.
    std::string padding = "[{}";
    while (padding.size() < OpenAICompatibleProvider::maxReplyBytes - 200) padding += ",{}";
    padding += "]";
    // The padding stops about 200 bytes short of the limit, which leaves room for the text around
    // it, so the reply is accepted and has to be read in full.
    service.answer(200, R"({"choices":[{"message":{"content":"{}"}}],"padding":)" + padding + "}");
    makeModel();
    auto view = shownPane();
    one<QPlainTextEdit>(*view, "request")->setPlainText("候选改成 7 个");
    view->propose();
    // Waits for the request to arrive and not for its reply, so that the quit comes while the
    // reply is still being sent or read.
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() == 1; }));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();  // emits aboutToQuit as it returns
    QElapsedTimer clock;
    clock.start();
    // The bound is wide so that a slow machine passes; the time it really took is printed next.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    std::printf("the work on the reply ended %lld ms after the quit\n", static_cast<long long>(clock.elapsed()));
    EXPECT_TRUE(waitUntil([&] { return !view->isWorking(); }));
    EXPECT_EQ(model->lastError(), std::nullopt);
}

TEST_F(AITasksTest, AClickedButtonThatWaitsLeavesThePaneWhereItIs) {
    makeModel();
    auto view = shownPane();
    // Low enough that the content no longer fits and the pane has to scroll.
    view->resize(860, 500);
    settle();
    service.answerContent(proposalReply);
    one<QPlainTextEdit>(*view, "request")->setPlainText("候选改成 7 个");
    QScrollArea* area = view->scrollArea();
    for (const char* name : {"verify", "propose"}) {
        // The button near the bottom, what comes after it out of sight.
        auto* button = one<QPushButton>(*view, name);
        ASSERT_TRUE(button);
        // Places the button's top 60 pixels above the lower edge of the viewport. With the button
        // at 900 and a viewport 500 high, the bar goes to 460 and the button appears at 440.
        area->verticalScrollBar()->setValue(button->mapTo(area->widget(), QPoint()).y() - area->viewport()->height() + 60);
        settle();
        // Read back after settling, because the scroll bar limits a value outside its range.
        const int position = area->verticalScrollBar()->value();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        // A button disabled while it works can pass its focus to the next widget, and a scroll
        // area brings a newly focused widget into view. The position must stay the same all the
        // same.
        EXPECT_EQ(area->verticalScrollBar()->value(), position) << name;
        // The two buttons report their progress separately, one through the check's state and one
        // through isWorking, so both must be finished before the next round.
        ASSERT_TRUE(waitUntil([&] {
            return !view->isWorking() && view->check().kind != AIAssistantView::ConnectionCheck::Kind::running;
        }));
    }
}

TEST_F(AITasksTest, Screenshots) {
    makeModel();
    // Polishing is switched on and one action stored, so that the custom actions section is
    // visible and has a row in the picture.
    model->updateFeatures([](TOVIFeatures& features) {
        features.aiPolish = true;
        features.aiActions = {{"6F9619FF-8B86-D011-B42D-00C04FC964FF", "更礼貌", "把这段话改得更礼貌、得体，适合发给同事或客户，保持原意。"}};
    });
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Made before the pane, so the pane is created and also destroyed under the forced
        // appearance.
        ForcedAppearance forced(appearance);
        auto view = shownPane();
        service.answerContent(proposalReply);
        one<QPlainTextEdit>(*view, "request")->setPlainText("候选改成 7 个，用方括号翻页");
        view->propose();
        ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
        // Set only after the proposal is in, because both requests go to the same service and
        // would otherwise get the wrong reply.
        service.answerContent(termsReply);
        one<QPlainTextEdit>(*view, "sourceText")->setPlainText("周末去吉林看雾凇，顺便用 ChatGPT 查了查攻略。");
        view->extract();
        ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
        settle();
        // From the custom actions down.
        const QWidget* actions = view->findChild<QWidget*>("customActions")->parentWidget();
        // Starts 12 pixels above the section's parent. The limit at 0 below keeps the copied area
        // inside the image when the parent lies near the top.
        const int top = actions->mapTo(view.get(), QPoint()).y() - 12;
        const QImage whole = view->grab().toImage();
        saveScreenshot(whole.copy(0, std::max(0, top), whole.width(), whole.height() - std::max(0, top)),
                       std::string("ai-tasks-") + (appearance == Theme::Appearance::light ? "light" : "dark"));
    }
}

TEST_F(AITasksTest, LongReplyScreenshots) {
    makeModel();
    // Set once for both rounds, as the service gives the same reply to each pane.
    service.answerContent(longReply());
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string name = appearance == Theme::Appearance::light ? "light" : "dark";
        auto view = shownPane();
        one<QPlainTextEdit>(*view, "request")->setPlainText("候选改成 7 个");
        view->propose();
        ASSERT_TRUE(waitUntil([&] { return !view->isWorking(); }));
        // Made low only after the result is in, so that the pictures show a pane of ordinary
        // height that has to scroll.
        view->resize(860, 640);
        settle();
        QScrollBar* scroll = view->scrollArea()->verticalScrollBar();
        // Brings a widget to the given distance below the top of the viewport. The first picture
        // uses a small 12; the second uses 400 of the 640 pixels, so the last refused rows fit
        // above the counting line and the buttons below it.
        const auto scrollTo = [&](const QWidget* widget, int above) {
            scroll->setValue(widget->mapTo(view->scrollArea()->widget(), QPoint()).y() - above);
            settle();
        };
        // The start of the result: the explanation in three lines, the proposal, the first refused changes.
        scrollTo(view->findChild<QWidget*>("assistant"), 12);
        saveScreenshot(view->grab().toImage(), "ai-long-reply-start-" + name);
        // Its end: the last refused changes, the line counting the rest, the buttons.
        scrollTo(one<QLabel>(*view, "leftOut"), 400);
        saveScreenshot(view->grab().toImage(), "ai-long-reply-end-" + name);
    }
}

} // namespace
} // namespace tovi::test
