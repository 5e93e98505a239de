#include "TOVI_Settings/App/Input/AdvancedView.h"
#include "TOVI_Settings/App/Sync/BackupSection.h"
#include "TOVI_Settings/App/Phrases/PhrasesView.h"
#include "TOVI_Settings/App/Sync/RestoreConfirmation.h"
#include "TOVI_Settings/App/Input/SchemasView.h"
#include "TOVI_Settings/App/Sync/SyncView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

using Appearance = Theme::Appearance;

std::string suffix(Appearance appearance) { return appearance == Appearance::light ? "light" : "dark"; }

// Photographs a pane at the window's usual detail size.
void photograph(QWidget& pane, const std::string& name) {
    pane.resize(860, 680);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QApplication::processEvents();
    saveScreenshot(pane.grab().toImage(), name);
}

// Two enabled schemas (one of them the user's own, one without a file) over the
// schemas that can be enabled.
TEST(PaneScreenshotTests, Schemas) {
    ModelWorkspace workspace;
    writeFile(workspace.userDir() / "luna_pinyin.schema.yaml",
              "schema:\n  schema_id: luna_pinyin\n  name: 朙月拼音（自定）\n  author: 我\n");
    workspace.model().setEnabledSchemas({"luna_pinyin_simp", "luna_pinyin", "ghost"});
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        SchemasView view(workspace.model());
        photograph(view, "schemas-" + suffix(appearance));
    }
}

// The editor with a layer and the message of a failed check.
TEST(PaneScreenshotTests, Advanced) {
    ModelWorkspace workspace;
    workspace.installBundle();
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        AdvancedView view(workspace.model());
        view.show();
        view.editor()->setPlainText(QStringLiteral("patch:\n  menu/page_size: 7\n  schema_list:\n    - schema: nosuch\n"));
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !view.isValidating(); }));
        photograph(view, "advanced-" + suffix(appearance));
    }
}

// A table of phrases, one with a weight, a search, a selected row and the
// notice of an import.
TEST(PaneScreenshotTests, Phrases) {
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
    CustomPhrases phrases = model.phrases();
    for (const auto& [text, code] : std::vector<std::pair<std::string, std::string>>{
             {"someone@example.com", "yx"}, {"138 0000 0000", "sj"}, {"此致敬礼", "cz"}, {"托维输入法", "tw"}})
        phrases.add({text, code});
    phrases.add({"北京市海淀区中关村大街 1 号", "dz", 3});
    model.setPhrases(phrases);
    model.setPhrasesDirty(true);
    model.setPhraseNotice("已导入 2 条，跳过 1 条重复或无效");
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        PhrasesView view(model);
        view.textField()->setText(QStringLiteral("新词条"));
        view.table()->selectRow(2);
        photograph(view, "phrases-" + suffix(appearance));
    }
}

// A sync folder, this machine's identifier and a backup notice; then the
// confirmation sheet of a backup without statistics.
TEST(PaneScreenshotTests, SyncAndTheRestoreSheet) {
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
    writeFile(model.paths().userDataDir / "installation.yaml",
              "installation_id: 6f1c2d9e-0b7a-4c55-9a51-2e8f0c3d4b11\nsync_dir: /home/me/Nextcloud/TOVI/sync\n");
    model.setBackupNotice("已备份 23 个文件到 托维输入法备份 2026-12-16 14.03.00.tovibackup");
    BackupManager::Manifest manifest;
    manifest.created = std::chrono::system_clock::now();
    manifest.appVersion = "0.1.12";
    manifest.files = {{"TOVI Backup/default.custom.yaml", "0"}, {"TOVI Backup/custom_phrase.txt", "0"},
                      {"TOVI Backup/sync/a/luna_pinyin.userdb.txt", "0"}};
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        SyncView view(model);
        photograph(view, "sync-" + suffix(appearance));
        RestoreConfirmation sheet(manifest);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        saveScreenshot(sheet.grab().toImage(), "restore-sheet-" + suffix(appearance));
    }
}

} // namespace
} // namespace tovi::test
