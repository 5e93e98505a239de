/*
 * Drives the pane that edits a target's custom YAML by hand, checking its text, buttons and
 * message along with the files on disk. AdvancedPane builds workspace, model and view together,
 * and its save() types, clicks and waits, so assertions after it see the finished state. A save
 * writes the layer under tovi/imported first, then has the deploy tool try it as a dry run while
 * automatic deploys are paused. If that passes, the layer stays and one real deploy follows; if it
 * fails, the earlier files come back.
 */
#include "TOVI_Settings/App/Input/AdvancedView.h"
#include "TOVI_Settings/App/Input/RerunOnboardingButton.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/LabelButton.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/UserDefaults.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;

const QString failurePrefix = QStringLiteral("部署校验失败，已回滚：\n");

// The pane on a workspace whose bundle runs the built tool, with automatic
// deploys running (after a short pause) unless a test pauses them.
struct AdvancedPane {
    // Declared before the view, which is built on the model inside it, so the view is destroyed
    // first.
    ModelWorkspace workspace;
    std::unique_ptr<AdvancedView> view;

    explicit AdvancedPane(bool bundle = true) {
        if (bundle) workspace.installBundle();
        model().autoDeployDelay = std::chrono::milliseconds(50);
        // Pauses are counted: unless a test adds its own, the count is expected to be 0 at rest
        // and 1 while a save is running.
        model().resumeAutoDeploy();
        view = std::make_unique<AdvancedView>(model());
        view->resize(860, 640);
        view->show();
    }
    SettingsModel& model() { return workspace.model(); }
    // The layer the pane loads and saves. managed() is the file of the same name directly in the
    // user folder, where a patch made by hand may already lie.
    fs::path imported(const std::string& name = "default") const {
        return workspace.userDir() / "tovi/imported" / (name + ".custom.yaml");
    }
    fs::path managed(const std::string& name = "default") const {
        return workspace.userDir() / (name + ".custom.yaml");
    }
    QString text() const { return view->editor()->toPlainText(); }
    // The whole message; the label shows at most four lines of it.
    QString message() const {
        // Checked at each read: the label shows exactly when there is a validation text. This
        // relies on the constructor having shown the view, since isVisible is false inside an
        // unshown window.
        EXPECT_EQ(view->message()->isVisible(), view->validation().has_value());
        return view->validation().value_or(QString());
    }

    // Types the text in place of the editor's and saves; returns once the save has ended.
    void save(const QString& text) {
        startSave(text);
        // On a timeout the assertion fails the test but leaves just this helper; the calling test
        // runs on.
        ASSERT_TRUE(waitUntil([&] { return !view->isValidating(); }));
    }
    void startSave(const QString& text) {
        // The text has to differ from what the pane loaded, because the save button is disabled
        // without edits and a click on a disabled button does nothing.
        view->editor()->setPlainText(text);
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    }
    void choose(const std::string& id) {
        QComboBox* picker = view->targetPicker();
        const int index = picker->findData(QString::fromStdString(id));
        ASSERT_GE(index, 0) << id;
        picker->setCurrentIndex(index);
        // Qt sends activated for a user's choice, not for setCurrentIndex, so it is emitted by
        // hand to stand for the click.
        emit picker->activated(index);
    }
};

// Records the folders the pane asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // While this object lives, Qt passes file URLs to the slot, found by the name "open", instead
    // of starting a file manager. The destructor unregisters it so that Qt keeps no pointer to a
    // dead receiver.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Keeps a missing file (nullopt) apart from an empty one (""), so comparing before and after a
// save also catches a file that was left behind or removed.
std::optional<std::string> bytes(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    return readFile(file);
}

TEST(AdvancedViewTests, ATargetWithoutLayerShowsTheTemplateAndOffersTheConfigurations) {
    AdvancedPane pane(false);
    pane.model().setEnabledSchemas({"luna_pinyin", "stroke"});
    QApplication::processEvents();
    EXPECT_EQ(pane.text(), QStringLiteral("# default.custom.yaml\npatch:\n"));
    EXPECT_FALSE(pane.view->saveButton()->isEnabled());
    EXPECT_FALSE(pane.view->revertButton()->isEnabled());
    EXPECT_FALSE(pane.view->message()->isVisible());

    QStringList titles;
    for (int i = 0; i < pane.view->targetPicker()->count(); ++i) titles << pane.view->targetPicker()->itemText(i);
    // The order is fixed: the global configuration first, then the enabled schemas as listed, and
    // the frontend's own layer last.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("default · 全局"), QStringLiteral("luna_pinyin · 方案"),
                                   QStringLiteral("stroke · 方案"), QStringLiteral("tovi · 外观与应用")}));
    EXPECT_EQ(pane.view->targetPicker()->currentIndex(), 0);

    // Edits enable both buttons; "还原" takes them back.
    pane.view->editor()->appendPlainText(QStringLiteral("  menu/page_size: 7"));
    EXPECT_TRUE(pane.view->saveButton()->isEnabled());
    EXPECT_TRUE(pane.view->revertButton()->isEnabled());
    QTest::mouseClick(pane.view->revertButton(), Qt::LeftButton);
    EXPECT_EQ(pane.text(), QStringLiteral("# default.custom.yaml\npatch:\n"));
    EXPECT_FALSE(pane.view->saveButton()->isEnabled());

    // Switching the target discards the edit; the frontend's layer is "tovi".
    writeFile(pane.imported("tovi"), "patch:\n  style/font_point: 16\n");
    pane.view->editor()->appendPlainText(QStringLiteral("unsaved"));
    pane.choose("tovi");
    EXPECT_EQ(pane.view->target(), "tovi");
    EXPECT_EQ(pane.text(), QStringLiteral("patch:\n  style/font_point: 16\n"));
    pane.choose("luna_pinyin");
    EXPECT_EQ(pane.text(), QStringLiteral("# luna_pinyin.custom.yaml\npatch:\n"));

    // A schema leaving the list stays the target; the refill loads nothing.
    pane.view->editor()->appendPlainText(QStringLiteral("kept"));
    const QString edited = pane.text();
    pane.model().setEnabledSchemas({"stroke"});
    QApplication::processEvents();
    // The three rows are default, stroke and tovi. luna_pinyin has none any more, so the index is
    // -1, while target() still names it and the unsaved text survives.
    EXPECT_EQ(pane.view->targetPicker()->count(), 3);
    EXPECT_EQ(pane.view->targetPicker()->currentIndex(), -1);
    EXPECT_EQ(pane.view->target(), "luna_pinyin");
    EXPECT_EQ(pane.text(), edited);
}

TEST(AdvancedViewTests, TextsThatCanNotBeWrittenStartNoTool) {
    AdvancedPane pane;
    const int revision = pane.model().revision();

    pane.save(QStringLiteral("patch: [1,\n"));
    std::string parserMessage;
    // The expected wording is taken from the parser itself, so the test checks that the pane
    // passes the message on without fixing what it says.
    try {
        ConfigValue::parse("patch: [1,\n");
    } catch (const YAMLError& error) {
        parserMessage = error.what();
    }
    ASSERT_FALSE(parserMessage.empty());
    EXPECT_EQ(pane.message(), QStringLiteral("YAML 语法错误：") + QString::fromStdString(parserMessage));
    EXPECT_EQ(pane.view->message()->color(), &Theme::warning);
    // A syntax error is caught before the model is asked to write, so the revision stands still.
    // The list-shaped patch below is valid YAML and does reach the model, which refuses it, sets
    // lastError and moves the revision by one.
    EXPECT_EQ(pane.model().revision(), revision);
    EXPECT_FALSE(pane.model().hasPendingChanges());
    EXPECT_FALSE(fs::exists(pane.imported()));

    pane.save(QStringLiteral("patch:\n  - menu/page_size: 7\n"));
    EXPECT_EQ(pane.message(), QStringLiteral("保存失败：default.custom.yaml 的 patch 不是映射（map）"));
    EXPECT_EQ(pane.view->message()->text(), pane.message());
    // The model's error is the bare reason; the pane puts "保存失败：" in front of it for its own
    // message.
    EXPECT_EQ(pane.model().lastError(), "default.custom.yaml 的 patch 不是映射（map）");
    EXPECT_EQ(pane.model().revision(), revision + 1);
    EXPECT_EQ(pane.model().autoDeployPauses(), 0);
    EXPECT_TRUE(pane.view->targetPicker()->isEnabled());
    EXPECT_TRUE(pane.workspace.toolRuns().empty());

    // An id that can't be a file name is never enabled, so it is never a target.
    pane.model().setEnabledSchemas({"../x"});
    QApplication::processEvents();
    EXPECT_EQ(pane.model().lastError(), "方案 ID 不能用作文件名（为空、含 / 或太长）：“../x”");
    EXPECT_LT(pane.view->targetPicker()->findData(QStringLiteral("../x")), 0);
    EXPECT_TRUE(pane.workspace.toolRuns().empty());
    EXPECT_EQ(pane.model().autoDeployPauses(), 0);
}

TEST(AdvancedViewTests, APassingDryRunIsAppliedByOneAutomaticDeploy) {
    AdvancedPane pane;
    pane.save(QStringLiteral("patch: ["));  // a message for the save to keep until it has its own
    const QString text = QStringLiteral("patch:\n  menu/page_size: 7\n");
    pane.startSave(text);
    EXPECT_TRUE(pane.view->isValidating());
    EXPECT_FALSE(pane.view->targetPicker()->isEnabled());
    EXPECT_FALSE(pane.view->saveButton()->isEnabled());
    EXPECT_TRUE(pane.view->saveButton()->text().isEmpty());
    EXPECT_TRUE(pane.message().startsWith(QStringLiteral("YAML 语法错误：")));
    // The pause keeps the layer, already on disk, from being deployed before the dry run has
    // judged it.
    EXPECT_EQ(pane.model().autoDeployPauses(), 1);
    // "还原" works during the save and the editor stays editable.
    QTest::mouseClick(pane.view->revertButton(), Qt::LeftButton);
    // The save has not passed yet, so reverting returns to the text loaded before it, here the
    // template. Once it has passed, the same button returns to the saved text.
    EXPECT_EQ(pane.text(), QStringLiteral("# default.custom.yaml\npatch:\n"));
    pane.view->editor()->setPlainText(text + QStringLiteral("# still typing\n"));

    ASSERT_TRUE(waitUntil([&] { return !pane.view->isValidating(); }));
    EXPECT_EQ(pane.message(), QStringLiteral("✓ 校验通过，正在自动应用"));
    EXPECT_EQ(pane.view->message()->color(), &Theme::success);
    EXPECT_EQ(pane.view->saveButton()->text(), QStringLiteral("校验并保存"));
    EXPECT_EQ(pane.model().autoDeployPauses(), 0);
    // What is stored is the text as it was at the click, without the "still typing" line entered
    // during the dry run.
    EXPECT_EQ(readFile(pane.imported()), text.toStdString());
    // The newer text stays in the editor; "还原" goes back to the saved one.
    QTest::mouseClick(pane.view->revertButton(), Qt::LeftButton);
    EXPECT_EQ(pane.text(), text);

    ASSERT_TRUE(waitUntil([&] {
        return pane.model().deployState().kind == SettingsModel::DeployState::Kind::succeeded;
    }));
    const std::string userDir = pane.workspace.userDir().string();
    // Exactly two runs, in this order: the dry run of the save, then one real deploy. A third
    // entry would mean that the save and the automatic deploy had both applied the layer.
    EXPECT_EQ(pane.workspace.toolRuns(),
              (std::vector<std::string>{"deploy --dry-run --user-dir " + userDir, "deploy --user-dir " + userDir}));
    const auto built = ConfigValue::load(pane.model().paths().builtConfig("default"));
    ASSERT_TRUE(built.valueAt("menu/page_size"));
    EXPECT_EQ(built.valueAt("menu/page_size")->stringValue(), "7");

    // An empty text is a valid layer.
    pane.save(QString());
    EXPECT_EQ(pane.message(), QStringLiteral("✓ 校验通过，正在自动应用"));
    EXPECT_EQ(readFile(pane.imported()), "");
}

// The layer edited in a text editor while the pane shows it: the pane follows
// when it has no edits, and never writes over the change unasked.
TEST(AdvancedViewTests, ALayerChangedElsewhereIsNotWrittenOver) {
    AdvancedPane pane;
    // Held for the whole test, so no automatic deploy runs between the writes made here.
    pane.model().pauseAutoDeploy();
    pane.save(QStringLiteral("patch:\n  menu/page_size: 7\n"));
    ASSERT_EQ(pane.message(), QStringLiteral("✓ 校验通过，正在自动应用"));

    const std::string outside = "# 手写\npatch:\n  menu/page_size: 8\n";
    writeFile(pane.imported(), outside);
    // Stands for the user coming back to the application, which is when the pane rereads its
    // layer. It has no edits at this point, so it takes over the new text.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(pane.text(), QString::fromStdString(outside));

    // Changed once more, this time without the activation signal: the pane still knows the
    // previous content, and the save itself has to notice the difference.
    writeFile(pane.imported(), outside + "  style/horizontal: true\n");
    const QString mine = QStringLiteral("patch:\n  menu/page_size: 9\n");
    pane.save(mine);
    EXPECT_EQ(pane.message(), QStringLiteral("这个文件在别处被修改过，未保存。按「还原」载入修改后的内容，或再按「校验并保存」用这里的内容替换它。"));
    EXPECT_EQ(readFile(pane.imported()), outside + "  style/horizontal: true\n");
    EXPECT_EQ(pane.text(), mine);
    EXPECT_TRUE(pane.view->saveButton()->isEnabled());
    QTest::mouseClick(pane.view->revertButton(), Qt::LeftButton);
    // Reverting reads the file again; going back to the pane's older copy would lose the
    // style/horizontal line added outside.
    EXPECT_EQ(pane.text(), QString::fromStdString(outside + "  style/horizontal: true\n"));

    // Asked a second time, the save replaces it.
    pane.save(mine);
    EXPECT_EQ(pane.message(), QStringLiteral("✓ 校验通过，正在自动应用"));
    EXPECT_EQ(readFile(pane.imported()), mine.toStdString());
}

// Tab leaves the editor for the buttons, typing nothing (YAML refuses tabs);
// Ctrl+S saves from the editor.
TEST(AdvancedViewTests, TheKeyboardLeavesTheEditorAndSaves) {
    AdvancedPane pane;
    pane.model().pauseAutoDeploy();
    pane.view->window()->activateWindow();
    // The focus checks below depend on this, as Qt reports a focus widget only while one of the
    // application's windows is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view.get()));
    QPlainTextEdit* editor = pane.view->editor();
    editor->setFocus(Qt::OtherFocusReason);
    // The template ends with a line break, so typing at its end puts the new entry on its own line
    // below "patch:" and the result is a valid layer.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("  menu/page_size: 6"));
    const QString typed = pane.text();
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(pane.text(), typed);
    EXPECT_EQ(QApplication::focusWidget(), pane.view->revertButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pane.view->saveButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), editor);

    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !pane.view->isValidating(); }));
    EXPECT_EQ(pane.message(), QStringLiteral("✓ 校验通过，正在自动应用"));
    EXPECT_EQ(readFile(pane.imported()), typed.toStdString());
}

TEST(AdvancedViewTests, AFailingDryRunPutsBackTheFilesAsTheyWere) {
    const std::string failing = "patch:\n  schema_list:\n    - schema: nosuch\n";
    // nullopt means the file does not exist. Each field serves twice, as the state set up before
    // the save and as the state expected after the rollback.
    struct Case {
        const char* name;
        std::optional<std::string> imported;  // the layer before the save
        std::optional<std::string> managed;   // default.custom.yaml before the save
    };
    const Case cases[] = {
        {"no layer", std::nullopt, std::nullopt},
        {"a layer", "# mine\npatch:\n  menu/page_size: 5\n", std::nullopt},
        {"a layer that is no YAML", "patch: [\n", std::nullopt},
        {"a layer whose patch is a list", "patch:\n  - 1\n", std::nullopt},
        // The write adopts it into the layer, and it is what fails.
        {"a hand-made patch file", std::nullopt, "patch:\n  schema_list:\n    - schema: nosuch\n# by hand\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdvancedPane pane;
        if (c.imported) writeFile(pane.imported(), *c.imported);
        if (c.managed) writeFile(pane.managed(), *c.managed);
        // Without this the pane would take the files just written for a change made elsewhere and
        // refuse the save before any dry run.
        emit qApp->applicationStateChanged(Qt::ApplicationActive);  // the pane reads what was written
        pane.save(QString::fromStdString(failing));
        EXPECT_TRUE(pane.message().startsWith(failurePrefix)) << pane.message().toStdString();
        EXPECT_TRUE(pane.message().contains(QStringLiteral("nosuch")));
        // The prefix ends with a line break of its own, so four breaks allow the heading and up to
        // four lines of detail.
        EXPECT_LE(pane.message().count(QLatin1Char('\n')), 4);
        const QStringList lines = pane.message().split(QLatin1Char('\n'));
        // With five lines the label shows the heading and three lines of detail, then "…"; with
        // four or fewer it shows the message unchanged.
        EXPECT_EQ(pane.view->message()->text(),
                  lines.size() <= 4 ? pane.message() : lines.mid(0, 4).join(QLatin1Char('\n')) + QStringLiteral("…"));
        // Compared byte for byte, because an earlier layer that does not parse must come back just
        // as it was, comments included.
        EXPECT_EQ(bytes(pane.imported()), c.imported);
        EXPECT_EQ(bytes(pane.managed()), c.managed);
        // A failed validation is reported by the pane's own message and leaves no error on the
        // model.
        EXPECT_EQ(pane.model().lastError(), std::nullopt);
        EXPECT_EQ(pane.model().autoDeployPauses(), 0);
        EXPECT_EQ(pane.text().toStdString(), failing);  // the editor keeps the text
        EXPECT_TRUE(pane.view->saveButton()->isEnabled());
    }
}

TEST(AdvancedViewTests, WithoutTheBundleTheSaveIsRolledBackWithTheNotFoundText) {
    AdvancedPane pane(false);
    pane.save(QStringLiteral("patch:\n  menu/page_size: 7\n"));
    // A tool that can't be found counts as a failed validation, so the layer written for the dry
    // run is taken back as well.
    EXPECT_EQ(pane.message(), failurePrefix + QString::fromUtf8(DeployService::notFoundText.data(),
                                                                 DeployService::notFoundText.size()));
    EXPECT_FALSE(fs::exists(pane.imported()));
    EXPECT_FALSE(fs::exists(pane.managed()));
}

TEST(AdvancedViewTests, APaneLeftDuringTheDryRunStillRollsBack) {
    AdvancedPane pane;
    pane.startSave(QStringLiteral("patch:\n  schema_list:\n    - schema: nosuch\n"));
    ASSERT_TRUE(pane.view->isValidating());
    // Shows that the layer is on disk while the dry run is going, so there is something to roll
    // back once the view is gone.
    ASSERT_TRUE(fs::exists(pane.imported()));
    pane.view.reset();
    // With the view gone there is no isValidating to ask. The pause held by the save ends with it,
    // so the count falling to 0 marks the end.
    ASSERT_TRUE(waitUntil([&] { return pane.model().autoDeployPauses() == 0; }));
    EXPECT_FALSE(fs::exists(pane.imported()));
    EXPECT_FALSE(fs::exists(pane.managed()));
    // The one run is the dry run; the rejected text led to no deploy.
    EXPECT_EQ(pane.workspace.toolRuns().size(), 1u);
}

TEST(AdvancedViewTests, FolderButtonsOpenOnlyFoldersThatExist) {
    AdvancedPane pane(false);
    OpenedUrls opened;
    const fs::path logs = pane.model().paths().logDir;
    fs::remove_all(logs);
    QTest::mouseClick(pane.view->logsButton(), Qt::LeftButton);
    EXPECT_TRUE(opened.urls.isEmpty());
    fs::create_directories(logs);
    fs::create_directories(pane.model().paths().userDataDir);
    QTest::mouseClick(pane.view->logsButton(), Qt::LeftButton);
    QTest::mouseClick(pane.view->userFolderButton(), Qt::LeftButton);
    // The list is in click order, and the first click on the logs button, made while the folder
    // was missing, has left no entry.
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(logs.string())),
                                        QUrl::fromLocalFile(QString::fromStdString(
                                            pane.model().paths().userDataDir.string()))}));
}

TEST(AdvancedViewTests, TheOnboardingButtonClearsTheCompletedFlagOnce) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(QStringLiteral("onboarding.completed"), true);
    RerunOnboardingButton button;
    EXPECT_EQ(button.text(), QStringLiteral("新手引导"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("重新运行首次启动的引导"));
    // Created after the flag was set, so that the set-up's own change is not counted.
    QSignalSpy changed(&defaults, &UserDefaults::changed);
    button.click();
    button.click();
    // Two clicks give one signal: the second finds the flag cleared already and changes nothing.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), QStringLiteral("onboarding.completed"));
    const QVariant stored = QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings"))
                                .value(QStringLiteral("onboarding.completed"));
    // A missing key would also read as false, so this makes sure that the button stored a value
    // and did not just remove the key.
    ASSERT_TRUE(stored.isValid());
    EXPECT_FALSE(stored.toBool());
}

} // namespace
} // namespace tovi::test

#include "AdvancedViewTests.moc"
