/*
 * Drives the sync pane through real clicks and key presses, and checks its texts, the files it
 * leaves on disk and the tool runs it starts. The first tests call the static text and counting
 * helpers directly; the others build a SyncPane, whose view works on a temporary workspace. File
 * dialogs are replaced by assigning the FilePanels hooks before the click that opens them, and the
 * fixture's destructor puts the real ones back. Work that outlasts a click is awaited through the
 * model's state, then settled so that the widgets catch up before they are checked.
 */
#include "TOVI_Settings/App/Sync/BackupSection.h"
#include "TOVI_Settings/App/Sync/RestoreConfirmation.h"
#include "TOVI_Settings/App/Sync/SyncView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/Formats.h"
#include "TOVI_Settings/Kit/LabelButton.h"
#include "TOVI_Settings/Kit/StatusLabel.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/tests/ZipWriter.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;
using Kind = SettingsModel::DeployState::Kind;

TEST(SyncViewTests, LocationAndIdentifierTexts) {
    // Scalars are shown as their text, so the number 42 becomes "42" and true becomes "true".
    // Lists and maps have no such text: the location then falls back to the default wording and
    // the identifier to nullopt, the same as when the key is absent.
    const struct {
        const char* yaml;
        const char* location;
        std::optional<QString> identifier;
    } cases[] = {
        {"{}", "默认（用户目录/sync）", std::nullopt},
        {"sync_dir: /data/同步\ninstallation_id: abc-1", "/data/同步", QStringLiteral("abc-1")},
        {"sync_dir: 42\ninstallation_id: 7", "42", QStringLiteral("7")},
        {"sync_dir: true", "true", std::nullopt},
        {"sync_dir: [a, b]\ninstallation_id: {a: 1}", "默认（用户目录/sync）", std::nullopt},
        {"sync_dir: {path: x}", "默认（用户目录/sync）", std::nullopt},
    };
    for (const auto& c : cases) {
        const ConfigValue installation = ConfigValue::parse(c.yaml);
        EXPECT_EQ(SyncView::locationText(installation), QString::fromUtf8(c.location)) << c.yaml;
        EXPECT_EQ(SyncView::textValue(installation, "installation_id"), c.identifier) << c.yaml;
    }
}

TEST(SyncViewTests, ConfirmationRows) {
    BackupManager::Manifest manifest;
    manifest.created = std::chrono::system_clock::from_time_t(0);
    manifest.files = {{"rime/tovi/generated/default.custom.yaml", "0"}, {"rime/tovi/features.json", "0"},
                      {"rime/custom_phrase.txt", "0"}};
    const QString created = Formats::longDateShortTime(QDateTime::fromSecsSinceEpoch(0));
    using Rows = std::vector<std::pair<QString, QString>>;
    const auto row = [](const char* title, QString value) { return std::pair{QString::fromUtf8(title), value}; };
    const Rows plain = RestoreConfirmation::rows(manifest);
    // With no version set, its row is left out and five remain. Statistics keep their row even
    // when they are not included. The two settings files are default.custom.yaml and
    // features.json, counted together although they lie in different folders.
    EXPECT_EQ(plain, (Rows{row("备份时间", created), row("设置与订阅", QStringLiteral("2 个文件")),
                           row("短语表", QStringLiteral("1 个")), row("词频快照", QStringLiteral("无")),
                           row("输入统计", QStringLiteral("未包含"))}));

    manifest.appVersion = "0.1.12";
    manifest.includesStats = true;
    // The member's path puts it under statistics, so the settings count is not affected. The
    // version row enters at index 1 and pushes the statistics row from index 4 to 5.
    manifest.files["stats/2026-12-18.json"] = "0";
    const Rows full = RestoreConfirmation::rows(manifest);
    ASSERT_EQ(full.size(), 6u);
    EXPECT_EQ(full[1], row("来自版本", QStringLiteral("0.1.12")));
    EXPECT_EQ(full[5], row("输入统计", QStringLiteral("1 个文件")));
    // The clock time of the epoch depends on the machine's time zone, so it is computed here
    // instead of being written out.
    EXPECT_EQ(created, QStringLiteral("1970年1月1日 ") + QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("HH:mm")));

    // A system in another language still gets the date in Chinese, as every other text.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString inEnglishSystem = Formats::longDateShortTime(QDateTime::fromSecsSinceEpoch(0));
    // The default locale belongs to the whole process, so it is set to Chinese again before the
    // check, and later tests do not run in English.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    EXPECT_EQ(inEnglishSystem, created);
}

// The archive of a whole RIME folder taken over: every file counted once, by kind.
TEST(SyncViewTests, AWholeFoldersArchiveIsCountedByKind) {
    BackupManager::Manifest manifest;
    manifest.contents = BackupManager::Contents::wholeFolder;
    for (const char* member : {"rime/default.custom.yaml", "rime/luna_pinyin.custom.yaml", "rime/user.yaml",
                               "rime/installation.yaml", "rime/rime_ice.schema.yaml", "rime/rime_ice.dict.yaml",
                               "rime/cn_dicts/8105.dict.yaml", "rime/lua/date.lua", "rime/custom_phrase.txt",
                               "rime/sync/abc/luna_pinyin.userdb.txt", "rime/tovi/snippets.json"})
        manifest.files[member] = "0";
    // The eleven members split into 5 + 1 + 1 + 0 + 4. Settings are the two custom.yaml files,
    // user.yaml, installation.yaml and tovi/snippets.json; the others are the schema, the two
    // dictionaries and the Lua script. The userdb.txt snapshot counts as a frequency file, not as
    // a phrase table, although both end in .txt.
    EXPECT_EQ(RestoreConfirmation::counts(manifest),
              (RestoreConfirmation::Counts{.settings = 5, .phrases = 1, .frequencies = 1, .stats = 0, .others = 4}));
    const auto rows = RestoreConfirmation::rows(manifest);
    // No version is set, so the sixth row is the one for other files, which comes last.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], std::pair(QStringLiteral("设置与订阅"), QStringLiteral("5 个文件")));
    EXPECT_EQ(rows[5], std::pair(QStringLiteral("方案、词典与其他"), QStringLiteral("4 个文件")));
}

// A shown SyncView on a workspace of its own, with helpers that find widgets by their text or
// object name and act on them as a user would. The view is declared after the workspace and so is
// destroyed first, while the model it refers to still exists. Tests may also reset the view early
// to act out leaving the pane.
struct SyncPane {
    ModelWorkspace workspace;
    std::unique_ptr<SyncView> view;

    // Without the bundle the word frequency export of a backup fails, which BackingUp uses for its
    // failure case.
    explicit SyncPane(bool bundle = true) {
        if (bundle) workspace.installBundle();
        view = std::make_unique<SyncView>(model());
        view->resize(860, 900);
        view->show();
    }
    // The hooks are shared by all tests and often capture a test's local variables by reference,
    // so they must not stay installed after it.
    ~SyncPane() { FilePanels::resetToDialogs(); }
    SettingsModel& model() { return workspace.model(); }
    BackupSection& backup() { return *view->backupSection(); }
    void settle() {
        QApplication::processEvents();
        // processEvents does not by itself deliver deleteLater requests made outside an event
        // loop, so they are sent explicitly. Without this, replaced rows and closed sheets would
        // still be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T>
    T* named(const char* name) {
        return view->folderSection()->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* button(const QString& text) {
        // isHidden is true only for a widget hidden itself, so a button inside a hidden parent
        // still matches. The first match wins, and null means that the pane does not offer the
        // button.
        for (auto* button : view->findChildren<QPushButton*>())
            if (button->text() == text && !button->isHidden()) return button;
        return nullptr;
    }
    void click(const QString& text) {
        QPushButton* found = button(text);
        // A failed assertion returns from this helper only; the calling test goes on. A disabled
        // button is found as well, but the click on it has no effect.
        ASSERT_NE(found, nullptr) << text.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
        settle();
    }
    // Reads the backup section's status row in whichever form it has: no row gives an empty
    // string, a finished notice is a StatusLabel, and otherwise the row must hold a label named
    // "activity" with the progress text.
    QString status() {
        QWidget* row = backup().statusRow();
        if (!row) return {};
        if (auto* notice = dynamic_cast<StatusLabel*>(row)) return notice->text();
        return row->findChild<QLabel*>(QStringLiteral("activity"))->text();
    }
    void waitForBackupToEnd() {
        // The activity clearing marks the end of a backup or restore in the model; the settle
        // after it lets the section swap its progress row for the notice.
        ASSERT_TRUE(waitUntil([&] { return !model().backupActivity(); }));
        settle();
    }
};

// The app started on a frontend's folder it never wrote into: the backup
// section names the archive its files went to, beside the button that opens
// that archive's folder. Pictured at the pane's widths in the window's default
// and minimum sizes.
TEST(SyncViewTests, TheBackupOfAFrontendsFolderIsNamedInTheBackupSection) {
    ModelWorkspace workspace;  // HOME and its data and configuration folders
    const fs::path folder = workspace.home() / ".config/ibus/rime";
    writeFile(folder / "installation.yaml", "installation_id: \"abc\"\n");
    writeFile(folder / "custom_phrase.txt", "你好\tnh\t1\n");
    // Must be set before the model is made, which is why this test constructs its own
    // SettingsModel instead of using the workspace's.
    const ScopedEnv userDir("TOVI_USER_DIR", folder.string());
    SettingsModel model;
    model.pauseAutoDeploy();
    // The notice does not have to be there when the constructor returns, so the test waits for it
    // before building a view.
    ASSERT_TRUE(waitUntil([&] { return model.backupNotice().has_value(); }));
    const QString notice = QString::fromStdString(*model.backupNotice());
    EXPECT_TRUE(notice.contains(QString::fromStdString((workspace.home() / ".local/share/tovi/backups").string())));

    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        // Made anew inside the forced appearance, so that the whole view is built with that
        // appearance's colours.
        SyncView view(model);
        view.show();
        for (const auto& [width, size] : {std::pair{860, "default"}, {680, "minimum"}}) {
            view.resize(width, 900);
            QTest::qWait(50);
            auto* status = dynamic_cast<StatusLabel*>(view.backupSection()->statusRow());
            ASSERT_TRUE(status);
            EXPECT_EQ(status->text(), notice);
            EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("backup"))->isVisible());
            saveScreenshot(view.grab().toImage(), std::string("sync-takeover-") + size + "-" +
                                                      (appearance == Theme::Appearance::light ? "light" : "dark"));
        }
    }
}

TEST(SyncViewTests, TheSyncFolder) {
    SyncPane pane;
    ASSERT_NE(pane.named<ElidedLabel>("location"), nullptr);
    EXPECT_EQ(pane.named<ElidedLabel>("location")->text(), QStringLiteral("默认（用户目录/sync）"));
    EXPECT_FALSE(pane.button(QStringLiteral("恢复默认"))->isEnabled());
    EXPECT_EQ(pane.named<QLabel>("machineID"), nullptr);

    // Twenty repeats add 80 characters, far more than the label can show. Its text() must still
    // return the full path, not the elided one.
    const QString chosen = QStringLiteral("/srv/一个很长的同步文件夹/") + QString(QStringLiteral("子目录/")).repeated(20);
    QString prompt;
    FilePanels::chooseFolder = [&](QWidget*, const QString&, const QString& asked, const QString&) {
        prompt = asked;
        return std::optional<QString>(chosen);
    };
    pane.click(QStringLiteral("选择文件夹…"));
    EXPECT_EQ(prompt, QStringLiteral("选择"));
    // The choice must reach the stored installation info as well as the label.
    EXPECT_EQ(pane.model().store().installationInfo()["sync_dir"]->stringValue(), chosen.toStdString());
    EXPECT_EQ(pane.named<ElidedLabel>("location")->text(), chosen);
    EXPECT_TRUE(pane.button(QStringLiteral("恢复默认"))->isEnabled());

    // Only a home folder with an iCloud Drive folder offers it.
    EXPECT_EQ(pane.button(QStringLiteral("使用 iCloud Drive")), nullptr);
    fs::create_directories(pane.workspace.home() / "Library/Mobile Documents/com~apple~CloudDocs");
    // The folder was created behind the model's back; raising the revision makes the view look
    // again and offer the button.
    pane.model().setRevision(pane.model().revision() + 1);
    pane.settle();
    pane.click(QStringLiteral("使用 iCloud Drive"));
    const fs::path iCloud = pane.workspace.home() / "Library/Mobile Documents/com~apple~CloudDocs/TOVI/sync";
    // Only the iCloud Drive folder existed before the click, so the TOVI/sync folders below it
    // were created by choosing this location.
    EXPECT_TRUE(fs::is_directory(iCloud));
    EXPECT_EQ(pane.named<ElidedLabel>("location")->text(), QString::fromStdString(iCloud.string()));

    pane.click(QStringLiteral("恢复默认"));
    // Going back to the default removes the key instead of storing the default path.
    EXPECT_EQ(pane.model().store().installationInfo()["sync_dir"], nullptr);
    EXPECT_EQ(pane.named<ElidedLabel>("location")->text(), QStringLiteral("默认（用户目录/sync）"));

    // Written straight to disk, so this too needs a new revision before the identifier's label
    // appears.
    writeFile(pane.model().paths().userDataDir / "installation.yaml", "installation_id: \"4f1c-本机\"\n");
    pane.model().setRevision(pane.model().revision() + 1);
    pane.settle();
    ASSERT_NE(pane.named<QLabel>("machineID"), nullptr);
    EXPECT_EQ(pane.named<QLabel>("machineID")->text(), QStringLiteral("4f1c-本机"));
}

TEST(SyncViewTests, SyncRunsTheToolAndWaitsForIt) {
    SyncPane pane;
    QTest::mouseClick(pane.view->syncButton(), Qt::LeftButton);
    pane.settle();
    // The click returns while the tool is still running. The button stays disabled until the run
    // ends, so a second sync cannot be started from it meanwhile.
    EXPECT_EQ(pane.model().deployState().kind, Kind::deploying);
    EXPECT_FALSE(pane.view->syncButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return pane.model().deployState().kind != Kind::deploying; }));
    pane.settle();
    EXPECT_EQ(pane.model().deployState().kind, Kind::succeeded);
    EXPECT_TRUE(pane.view->syncButton()->isEnabled());
    // Exactly one run, and no deploy before it.
    EXPECT_EQ(pane.workspace.toolRuns(),
              std::vector<std::string>{"sync --user-dir " + pane.workspace.userDir().string()});
}

TEST(SyncViewTests, BackingUp) {
    for (const bool bundle : {false, true}) {
        SCOPED_TRACE(bundle ? "the flush succeeds" : "the flush fails");
        SyncPane pane(bundle);
        writeFile(pane.model().paths().userDataDir / "custom_phrase.txt", "托维\ttw\n");
        const fs::path archive = pane.workspace.home() / "mine.tovibackup";
        QStringList asked;
        FilePanels::saveFile = [&](QWidget*, const QString& name, const QString& filter, const QString&) {
            asked << name << filter;
            return std::optional<QString>(QString::fromStdString(archive.string()));
        };
        pane.backup().includeStatsBox()->setChecked(true);
        // The hook answers at once, so the click returns with the backup already under way and its
        // first stage, the frequency export, in the status row.
        pane.click(QStringLiteral("备份…"));
        // The box as the dialog closed counts, not a later change.
        pane.backup().includeStatsBox()->setChecked(false);
        EXPECT_EQ(pane.status(), QStringLiteral("正在导出词频快照…"));
        EXPECT_FALSE(pane.backup().backupButton()->isEnabled());
        EXPECT_FALSE(pane.backup().restoreButton()->isEnabled());
        pane.waitForBackupToEnd();

        // Each call of the hook adds two entries, so two means that the panel was asked for once.
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("托维输入法备份 ")));
        EXPECT_TRUE(asked[0].endsWith(QStringLiteral(".tovibackup")));
        EXPECT_EQ(asked[1], QStringLiteral("*.tovibackup"));
        // The archive is opened again to prove that it is readable and to take the file count for
        // the expected notice. Whatever open() returns has to be handed to close().
        const BackupManager::Opened opened = BackupManager(pane.model().paths(), pane.model().statsStore().directory)
                                                 .open(archive);
        EXPECT_TRUE(opened.manifest.includesStats);
        BackupManager::close(opened);
        const QString notice = QStringLiteral("已备份 ") + QString::number(opened.manifest.files.size()) +
                               QStringLiteral(" 个文件到 mine.tovibackup");
        // A failed export does not stop the backup: the archive is still written, and the notice
        // gains a clause saying that the latest frequencies are missing.
        EXPECT_EQ(pane.status(), bundle ? notice : notice + QStringLiteral("，但词频同步失败，备份未包含最新词频"));
        EXPECT_TRUE(pane.backup().backupButton()->isEnabled());
        EXPECT_FALSE(pane.backup().includeStatsBox()->isChecked());
    }
}

TEST(SyncViewTests, AFileThatIsNoBackupOpensNoSheet) {
    SyncPane pane(false);
    const fs::path zip = pane.workspace.home() / "other.zip";
    // A readable zip, but with nothing of a backup in it, so it gets past the file filter and has
    // to be refused on its content.
    writeZip(zip, {{"notes/readme.txt", "hello", "", 0}});
    QStringList asked;
    QString started;
    FilePanels::openFile = [&](QWidget*, const QString& start, const QStringList& filters, const QString& prompt,
                               const QString&) {
        // The filters and the prompt are kept from the first call only, while the start folder is
        // updated by every call, because the test clicks twice and compares the two folders.
        if (asked.isEmpty()) asked << filters.join(u'|') << prompt;
        started = start;
        return std::optional<QString>(QString::fromStdString(zip.string()));
    };
    pane.click(QStringLiteral("恢复…"));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("*.tovibackup *.zip"), QStringLiteral("检查备份")}));
    EXPECT_EQ(started, QString::fromStdString(BaseDirectories::home().string()));  // no automatic backups yet
    // Once there are automatic archives, the panel opens where they are.
    const fs::path backups = BackupManager::defaultSafetyDirectory();
    fs::create_directories(backups);
    pane.click(QStringLiteral("恢复…"));
    EXPECT_EQ(started, QString::fromStdString(backups.string()));
    ASSERT_TRUE(pane.model().lastError());
    EXPECT_TRUE(QString::fromStdString(*pane.model().lastError()).startsWith(QStringLiteral("无法读取备份：")));
    EXPECT_EQ(pane.backup().sheet(), nullptr);
}

// A SyncPane brought to the point where the restore sheet is open. The archive holds the old
// phrase table and the user folder the new one, so the file's content afterwards tells whether a
// restore took place. The order of the steps matters: the archive is made before the file is
// overwritten, and the hook is set before the click.
struct RestorePane : SyncPane {
    fs::path archive = workspace.home() / "old.tovibackup";

    RestorePane() {
        writeFile(model().paths().userDataDir / "custom_phrase.txt", "旧的\tjd\n");
        BackupManager(model().paths(), model().statsStore().directory)
            .create(archive, false, "0.1.12", std::chrono::system_clock::now());
        writeFile(model().paths().userDataDir / "custom_phrase.txt", "新的\txd\n");
        FilePanels::openFile = [this](auto&&...) { return std::optional<QString>(QString::fromStdString(archive.string())); };
        view->window()->activateWindow();
        click(QStringLiteral("恢复…"));
    }
};

TEST(SyncViewTests, EscapeDiscardsTheOpenedBackup) {
    RestorePane pane;
    RestoreConfirmation* sheet = pane.backup().sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->width(), 440);
    ASSERT_TRUE(pane.backup().pending());
    // Copied now, because pending() is empty once the sheet is dismissed and the path could no
    // longer be read from it.
    const fs::path staging = pane.backup().pending()->staging;
    ASSERT_TRUE(fs::exists(staging));
    QTest::keyClick(sheet, Qt::Key_Escape);
    pane.settle();
    EXPECT_EQ(pane.backup().sheet(), nullptr);
    EXPECT_FALSE(pane.backup().pending());
    EXPECT_FALSE(fs::exists(staging));
    // Opening and then dismissing a backup must leave the user's own file as it was.
    EXPECT_EQ(readFile(pane.model().paths().userDataDir / "custom_phrase.txt"), "新的\txd\n");
}

TEST(SyncViewTests, LeavingThePaneDiscardsTheOpenedBackup) {
    RestorePane pane;
    ASSERT_TRUE(pane.backup().pending());
    const fs::path staging = pane.backup().pending()->staging;
    // Destroys the view while the sheet is still open, so nobody answers it and the staged files
    // have to go with the view.
    pane.view.reset();
    EXPECT_FALSE(fs::exists(staging));
}

TEST(SyncViewTests, ReturnRestoresThenDeploysAndSyncs) {
    RestorePane pane;
    EXPECT_TRUE(pane.backup().safetyFolderButton()->isHidden());
    RestoreConfirmation* sheet = pane.backup().sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Return stands for the sheet's confirming button. The sheet closes at once, and the restore
    // then runs on as a backup activity.
    QTest::keyClick(sheet, Qt::Key_Return);
    pane.settle();
    EXPECT_EQ(pane.backup().sheet(), nullptr);
    pane.waitForBackupToEnd();

    EXPECT_EQ(readFile(pane.model().paths().userDataDir / "custom_phrase.txt"), "旧的\tjd\n");
    const std::string userDir = pane.workspace.userDir().string();
    // The order is part of the check: the restored configuration is deployed first, then synced,
    // each exactly once.
    EXPECT_EQ(pane.workspace.toolRuns(),
              (std::vector<std::string>{"deploy --user-dir " + userDir, "sync --user-dir " + userDir}));
    EXPECT_TRUE(pane.status().startsWith(QStringLiteral("已恢复。恢复前的配置已自动备份为「")));
    // The button was hidden before the restore and appears now that there is a safety archive to
    // show.
    EXPECT_FALSE(pane.backup().safetyFolderButton()->isHidden());
    EXPECT_FALSE(pane.model().lastError());
}

} // namespace
} // namespace tovi::test
