#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"
#include "TOVI_Settings/Model/tests/NotificationRecorder.h"

#include "TOVICore/Maintenance/WorkspaceAdoption.h"
#include "TOVICore/Support/Unicode.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Kind = SettingsModel::DeployState::Kind;

// The home starts without a bundle, so a test that needs the tool has to call installBundle()
// first, and useRecordingTool() only after that, as installing writes the tool's script again.
class SettingsModelFilesTests : public testing::Test {
protected:
    fs::path phraseFile() const { return home.userDir() / "custom_phrase.txt"; }
    // Keeps the table's order, so comparisons also check where an added phrase ends up.
    std::vector<std::string> texts(const CustomPhrases& phrases) {
        std::vector<std::string> result;
        for (const auto& phrase : phrases.phrases) result.push_back(phrase.text);
        return result;
    }
    // A tool that records its runs and ends with this status.
    void useRecordingTool(int status = 0) {
        // Appends one line a run, the form toolRuns() reads back. The real tool is not started, so
        // nothing is built or synced.
        home.setTool("printf '%s\\n' \"$*\" >> '" + home.toolLog().string() + "'\nexit " + std::to_string(status) + "\n");
    }
    // The end of the tool's command line in these tests, as "$*" joins it: single spaces and no
    // quotes.
    std::string userDirArguments() const { return "--user-dir " + home.userDir().string(); }

    SettingsHome home;
};

TEST_F(SettingsModelFilesTests, SavedPhrasesMakeTheNextDeployAFullOne) {
    home.installBundle();
    // Exists before the model does, so the deploy is requested over the bus instead of run through
    // the tool.
    StandInInputMethod inputMethod;
    inputMethod.succeedAfter(10ms);
    SettingsModel model;
    // No deploy is called for below; the save alone has to start one, and this short delay keeps
    // the wait small.
    model.autoDeployDelay = 50ms;
    model.setLastError("earlier");
    CustomPhrases phrases = model.phrases();
    phrases.add({"托维", "tw"});
    model.setPhrases(phrases);
    model.setPhrasesDirty(true);

    model.savePhrases();
    EXPECT_EQ(readFile(phraseFile()), phrases.serialized());
    EXPECT_FALSE(model.phrasesDirty());
    EXPECT_TRUE(model.hasPendingChanges());
    // Saving phrases leaves a change to deploy, but the revision stays where it was and the older
    // error is not cleared.
    EXPECT_EQ(model.revision(), 0);
    EXPECT_EQ(model.lastError(), "earlier");
    ASSERT_TRUE(waitUntil([&] { return !inputMethod.requests.empty(); }));
    EXPECT_EQ(inputMethod.requests.front().mode, "full");
}

TEST_F(SettingsModelFilesTests, PhrasesThatCantBeWrittenStayDirty) {
    fs::create_directories(phraseFile());  // a folder where the table belongs
    SettingsModel model;
    model.pauseAutoDeploy();
    model.setPhrasesDirty(true);
    model.savePhrases();
    EXPECT_TRUE(model.lastError());
    // The edits are still only in memory, so the flag has to stay set, and there is nothing new to
    // deploy.
    EXPECT_TRUE(model.phrasesDirty());
    EXPECT_FALSE(model.hasPendingChanges());
}

// A tmpfs on the folder (read-only if asked), unmounted again at the end.
class MountedDisk {
public:
    // The mount point has to exist first. The size is a tmpfs option such as "2m". Mounting needs
    // privileges, so a failure is kept in mounted_ for the test to ask about instead of being
    // thrown.
    MountedDisk(const fs::path& folder, const char* size, bool readOnly = false) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, (std::string("size=") + size).c_str()) == 0;
    }
    // Unmounts only what was mounted here. MNT_DETACH takes the folder out of the tree at once,
    // even if a file in it is still open, so the temporary home can be deleted afterwards.
    ~MountedDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// The banner and the deploy status say in Chinese what happened to which
// folder and what to do; nothing of the tool's or the library's English.
TEST_F(SettingsModelFilesTests, AFullDiskAndAReadOnlyWorkspaceAreToldInChinese) {
    home.installBundle();
    // The search is case-sensitive, hence both spellings of "error".
    const auto english = [](const std::string& text) {
        for (const char* word : {"Error", "error", "denied", "Read-only", "not enough", "open "})
            if (text.find(word) != std::string::npos) return true;
        return false;
    };
    {
        // Declared before the model, so the model is destroyed first and the disk is unmounted
        // after it. Two megabytes are too few for the build, which makes the deploy fail for lack
        // of space.
        MountedDisk disk(home.userDir(), "2m");
        // The skip leaves the whole test, so the second block can insist that its own mount works.
        if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        SettingsModel model;
        model.pauseAutoDeploy();
        await(model.deploy(false), 120s);
        ASSERT_EQ(model.deployState().kind, Kind::failed);
        const std::string& message = model.deployState().message;
        EXPECT_TRUE(message.starts_with("磁盘空间不足，无法部署：「" + (home.userDir() / "build").string() + "」需要约 "))
            << message;
        EXPECT_NE(message.find("请删除这个磁盘上不需要的文件"), std::string::npos) << message;
        EXPECT_FALSE(english(message)) << message;
    }
    {
        // The program's folder is there, but nothing can be written into it.
        MountedDisk disk(home.userDir() / "tovi", "1m", true);
        ASSERT_TRUE(disk.mounted());
        SettingsModel model;
        model.pauseAutoDeploy();
        // Changing a setting writes below "tovi", which is read-only here, while the workspace
        // around it can still be written.
        model.set(ConfigValue(7), *model.store().catalog().setting("menu.page_size"));
        ASSERT_TRUE(model.lastError());
        EXPECT_NE(model.lastError()->find("所在的磁盘是只读的，无法写入：请让这个磁盘可以写入"), std::string::npos)
            << *model.lastError();
        // The path named is that of the lock file, not of a settings file.
        EXPECT_NE(model.lastError()->find("「" + (home.userDir() / "tovi/.generated.lock").string() + "」"),
                  std::string::npos)
            << *model.lastError();
        EXPECT_FALSE(english(*model.lastError())) << *model.lastError();
    }
}

TEST_F(SettingsModelFilesTests, ImportingSavesPendingEditsFirst) {
    SettingsModel model;
    model.pauseAutoDeploy();
    CustomPhrases phrases = model.phrases();
    phrases.add({"托维", "tw"});
    model.setPhrases(phrases);
    model.setPhrasesDirty(true);
    // The second row is the phrase still waiting to be saved. As the edits are saved first, it
    // counts as a duplicate: one row imported, one skipped. The saved phrase also stays ahead of
    // the new one.
    writeFile(home.path() / "more.txt", "输入法\tsrf\n托维\ttw\n");

    model.importPhrases(home.path() / "more.txt");
    EXPECT_EQ(model.phraseNotice(), "已导入 1 条，跳过 1 条重复或无效");
    EXPECT_EQ(texts(model.phrases()), (std::vector<std::string>{"托维", "输入法"}));
    EXPECT_EQ(texts(CustomPhrases::load(phraseFile())), (std::vector<std::string>{"托维", "输入法"}));
    EXPECT_FALSE(model.phrasesDirty());
    EXPECT_EQ(model.revision(), 1);
}

// The merge would reload the table over edits that could not be saved.
TEST_F(SettingsModelFilesTests, AnImportStopsWhenPendingEditsCantBeSaved) {
    SettingsModel model;
    model.pauseAutoDeploy();
    model.setPhraseNotice("earlier");
    CustomPhrases phrases = model.phrases();
    phrases.add({"托维", "tw"});
    model.setPhrases(phrases);
    model.setPhrasesDirty(true);
    // Made only after the model has loaded, so that the save inside the import fails and not the
    // loading.
    fs::create_directories(phraseFile());  // a folder where the table belongs
    writeFile(home.path() / "more.txt", "输入法\tsrf\n");

    model.importPhrases(home.path() / "more.txt");
    EXPECT_TRUE(model.lastError());
    EXPECT_TRUE(model.phrasesDirty());
    // The unsaved phrase is still there, nothing from the other file joined it, and the earlier
    // notice stands because there is no import to tell of.
    EXPECT_EQ(texts(model.phrases()), std::vector<std::string>{"托维"});
    EXPECT_EQ(model.phraseNotice(), "earlier");
    EXPECT_TRUE(fs::is_directory(phraseFile()));
    EXPECT_FALSE(model.hasPendingChanges());
    // The import moves the revision even when it stops early; whether there is something to deploy
    // is told by hasPendingChanges().
    EXPECT_EQ(model.revision(), 1);
}

TEST_F(SettingsModelFilesTests, AnImportThatAddsNothingIsNoChange) {
    writeFile(phraseFile(), "托维\ttw\n输入法\tsrf\n");
    SettingsModel model;
    model.pauseAutoDeploy();
    // The same two rows in the other order: duplicates are found wherever they stand in the table,
    // so 0 are imported and 2 skipped.
    writeFile(home.path() / "same.txt", "输入法\tsrf\n托维\ttw\n");
    model.importPhrases(home.path() / "same.txt");
    EXPECT_EQ(model.phraseNotice(), "已导入 0 条，跳过 2 条重复或无效");
    EXPECT_FALSE(model.hasPendingChanges());
    EXPECT_EQ(model.changeCount(), 0);
    // The two counters part here: the revision moves with the import, while the change count stays
    // at 0 because the table is the same.
    EXPECT_EQ(model.revision(), 1);
}

TEST_F(SettingsModelFilesTests, ATableInAnotherEncodingIsKeptAndTheNoticeSaysWhere) {
    // 你好, 世界 and 早上好 in GBK
    const std::string gbk = "\xc4\xe3\xba\xc3\tnh\n\xca\xc0\xbd\xe7\tsj\n\xd4\xe7\xc9\xcf\xba\xc3\tzsh\n";
    // The bytes are not valid UTF-8, so the model can't read the table and starts with an empty
    // one. Saving that would lose the user's phrases, which is why a copy is put aside under
    // another name.
    writeFile(phraseFile(), gbk);
    const fs::path kept = home.userDir() / "custom_phrase.txt.unreadable";
    SettingsModel model;
    model.pauseAutoDeploy();
    EXPECT_TRUE(model.phrases().phrases.empty());
    ASSERT_TRUE(model.phraseNotice());
    EXPECT_TRUE(model.phraseNoticeIsWarning());
    EXPECT_NE(model.phraseNotice()->find("不是 UTF-8 编码"), std::string::npos) << *model.phraseNotice();
    EXPECT_NE(model.phraseNotice()->find(kept.string()), std::string::npos) << *model.phraseNotice();
    // Compared byte for byte: the copy is not converted, so it can still be read in its own
    // encoding.
    EXPECT_EQ(readFile(kept), gbk);

    CustomPhrases phrases = model.phrases();
    phrases.add({"托维", "tw"});
    model.setPhrases(phrases);
    model.setPhrasesDirty(true);
    // This save replaces the table with the new phrase alone; the copy has to survive it.
    model.savePhrases();
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_EQ(texts(CustomPhrases::load(phraseFile())), std::vector<std::string>{"托维"});
    EXPECT_EQ(readFile(kept), gbk);

    // The same bytes as an import are refused with an error that names the file, and the table on
    // disk stays as it was.
    writeFile(home.path() / "gbk.txt", gbk);
    model.importPhrases(home.path() / "gbk.txt");
    ASSERT_TRUE(model.lastError());
    EXPECT_NE(model.lastError()->find("gbk.txt 不是 UTF-8 编码"), std::string::npos) << *model.lastError();
    EXPECT_EQ(texts(CustomPhrases::load(phraseFile())), std::vector<std::string>{"托维"});

    // The warning mark belongs to the notice about the encoding and goes when another notice takes
    // its place.
    model.setPhraseNotice("已导入");
    EXPECT_FALSE(model.phraseNoticeIsWarning());
}

TEST_F(SettingsModelFilesTests, TheSyncFolderIsAPendingChange) {
    SettingsModel model;
    model.pauseAutoDeploy();
    model.setSyncDir("/tmp/somewhere");
    EXPECT_EQ(model.store().syncDir(), "/tmp/somewhere");
    // Taking the folder away is a change like setting it, so both counters reach 2.
    model.setSyncDir(std::nullopt);
    EXPECT_EQ(model.store().syncDir(), std::nullopt);
    EXPECT_EQ(model.changeCount(), 2);
    EXPECT_EQ(model.revision(), 2);
}

TEST_F(SettingsModelFilesTests, ASyncWithoutTheInputMethodBundleFails) {
    SettingsModel model;
    // Set by hand to show that a sync clears it, even one that fails.
    model.setJustImported(true);
    EXPECT_FALSE(await(model.syncNow()));
    EXPECT_EQ(model.deployState(), SettingsModel::DeployState::failed(std::string(DeployService::notFoundText)));
    EXPECT_FALSE(model.justImported());
    EXPECT_EQ(model.revision(), 1);
}

TEST_F(SettingsModelFilesTests, ABackupSyncsFirstAndCountsItsFiles) {
    home.installBundle();
    useRecordingTool();
    writeFile(phraseFile(), "托维\ttw\n");
    SettingsModel model;
    std::vector<std::optional<std::string>> activity;
    QObject::connect(&model, &SettingsModel::backupActivityChanged, [&] { activity.push_back(model.backupActivity()); });
    const fs::path archive = home.path() / "mine.tovibackup";

    // The sync comes before the packing, so that the archive holds the latest word frequencies.
    // The activity changes three times: syncing, packing, none.
    await(model.createBackup(archive, false));
    EXPECT_EQ(activity, (std::vector<std::optional<std::string>>{"正在导出词频快照…", "正在打包…", std::nullopt}));
    EXPECT_EQ(home.toolRuns(), std::vector<std::string>{"sync " + userDirArguments()});
    const auto opened = model.openBackup(archive);
    ASSERT_TRUE(opened);
    // The number is taken from the archive's own manifest, so the test does not depend on which
    // files a backup holds.
    EXPECT_EQ(model.backupNotice(),
              "已备份 " + std::to_string(opened->manifest.files.size()) + " 个文件到 mine.tovibackup");
    BackupManager::close(*opened);

    // Now the tool ends with status 1. The sync fails and the deploy state says so, but the
    // packing goes on and the notice tells what the archive lacks.
    useRecordingTool(1);
    await(model.createBackup(archive, false));
    EXPECT_EQ(model.deployState().kind, Kind::failed);
    EXPECT_TRUE(model.backupNotice()->ends_with(" 个文件到 mine.tovibackup，但词频同步失败，备份未包含最新词频"));
    EXPECT_TRUE(fs::exists(archive));
}

// Fcitx 5's RIME folder in the test's home, as its own deploys and the user left
// it; the programs never wrote into it.
class SettingsModelTakeoverTests : public SettingsModelFilesTests {
protected:
    // Runs after the members below are initialised, so the folder's path and the table of files
    // are ready.
    SettingsModelTakeoverTests() {
        for (const auto& [name, text] : userFiles) writeFile(folder / name, text);
    }

    // The error code keeps a missing backups folder, or a file in its place, from throwing: the
    // loop ends at once and the list is empty.
    std::vector<fs::path> archives() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(backups, error), end; !error && it != end; it.increment(error))
            found.push_back(it->path());
        return found;
    }

    void expectUserFilesUnchanged() const {
        for (const auto& [name, text] : userFiles) EXPECT_EQ(readFile(folder / name), text) << name;
    }

    // Lies in the home of the base class, which is built first; the variable below is in turn
    // built from this path, so the order of the members matters.
    const fs::path folder = home.path() / ".local/share/fcitx5/rime";
    const fs::path backups = home.path() / ".local/share/tovi/backups";
    const std::map<std::string, std::string> userFiles{
        {"default.custom.yaml", "patch:\n  menu/page_size: 9\n"},
        {"installation.yaml", "installation_id: \"abc\"\n"},
        {"my.dict.yaml", "---\nname: my\nversion: \"1\"\n...\n你好\tni hao\n"},
        {"sync/abc/luna_pinyin.userdb.txt", "# Rime user dictionary\n"},
        {"custom_phrase.txt", "你好\tnh\t1\n"},
    };
    // Overrides the unset variable of SettingsHome and makes Fcitx 5's folder the workspace. It is
    // destroyed before the base class, so the variables are put back in reverse order.
    const ScopedEnv userDir{"TOVI_USER_DIR", folder.string()};
};

TEST_F(SettingsModelTakeoverTests, TheFirstChangeComesAfterOneBackupOfWhatTheFolderHeld) {
    home.installBundle();
    SettingsModel model;
    model.autoDeployDelay = 10ms;
    CustomPhrases phrases = model.phrases();
    phrases.add({"托维", "tw"});
    model.setPhrases(phrases);
    model.setPhrasesDirty(true);
    // The first write into the folder. The backup has to be taken before it, which the archive
    // shows below by holding the old phrase table and not the one saved here.
    model.savePhrases();
    ASSERT_FALSE(model.lastError()) << *model.lastError();
    EXPECT_EQ(readFile(folder / "custom_phrase.txt"), phrases.serialized());

    const std::vector<fs::path> taken = archives();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].filename().string().starts_with("接管前自动备份 ")) << taken[0];
    EXPECT_EQ(model.backupNotice(), WorkspaceAdoption::notice(model.paths(), taken[0]));
    // What the backup format keeps of the folder, as it was before the save.
    const auto opened = model.openBackup(taken[0]);
    ASSERT_TRUE(opened);
    for (const char* name : {"custom_phrase.txt", "my.dict.yaml", "sync/abc/luna_pinyin.userdb.txt"})
        EXPECT_EQ(readFile(opened->content / "rime" / name), userFiles.at(name)) << name;
    BackupManager::close(*opened);

    // The tool deploys the change and finds the folder backed up: no second archive.
    ASSERT_TRUE(waitUntil([&] { return model.deployState().kind == Kind::succeeded; }, 120s))
        << model.deployState().message;
    EXPECT_EQ(home.toolRuns(), std::vector<std::string>{"deploy --user-dir " + folder.string()});
    model.pauseAutoDeploy();
    // A second change, after the deploy, has to leave the list of archives as it was.
    model.set(ConfigValue(7), *model.catalog().setting("menu.page_size"));
    ASSERT_FALSE(model.lastError()) << *model.lastError();
    EXPECT_EQ(archives(), taken);
    // The user's own patch is adopted, as in any workspace.
    EXPECT_EQ(readFile(folder / "tovi/imported/default.custom.yaml"), userFiles.at("default.custom.yaml"));
}

TEST_F(SettingsModelTakeoverTests, NothingIsWrittenIntoAFolderThatCouldNotBeBackedUp) {
    // A file in the folder's place means that no archive can be created below it, even by root.
    writeFile(backups, "a file where the backups belong\n");
    SettingsModel model;
    model.pauseAutoDeploy();
    const std::string refused = "没能备份 " + folder.string() + " 中原有的文件";
    // Nothing has been changed yet. The model reports the failed backup by itself, perhaps only
    // once the event loop runs, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return model.lastError().has_value(); }));
    EXPECT_TRUE(model.lastError()->starts_with(refused)) << *model.lastError();

    // Cleared so that the error checked next can only come from the refused change.
    model.dismissError();
    model.set(ConfigValue(7), *model.catalog().setting("menu.page_size"));
    ASSERT_TRUE(model.lastError());
    EXPECT_TRUE(model.lastError()->starts_with(refused)) << *model.lastError();
    EXPECT_FALSE(model.hasPendingChanges());
    // The refused change moves the revision but leaves nothing to deploy.
    EXPECT_EQ(model.revision(), 1);
    model.setPhrasesDirty(true);
    model.savePhrases();
    EXPECT_TRUE(model.phrasesDirty());
    // A sync is refused like the setting and the phrases before it, as it would also work in this
    // folder.
    EXPECT_FALSE(await(model.syncNow()));
    expectUserFilesUnchanged();
    // Not even the program's own folder may appear beside the user's files.
    EXPECT_FALSE(fs::exists(folder / "tovi"));

    // Once the backup can be written, the next change follows it.
    fs::remove(backups);
    // The failure is not remembered: the same call tries the backup again, succeeds, and only then
    // writes.
    model.set(ConfigValue(7), *model.catalog().setting("menu.page_size"));
    EXPECT_FALSE(model.lastError());
    EXPECT_TRUE(model.hasPendingChanges());
    ASSERT_EQ(archives().size(), 1u);
    EXPECT_EQ(model.backupNotice(), WorkspaceAdoption::notice(model.paths(), archives()[0]));
}

TEST_F(SettingsModelFilesTests, ADamagedArchiveCantBeOpened) {
    // The content is no archive at all, so opening has to give nothing and set an error, not
    // throw.
    writeFile(home.path() / "broken.tovibackup", "not a zip at all");
    SettingsModel model;
    EXPECT_FALSE(model.openBackup(home.path() / "broken.tovibackup"));
    ASSERT_TRUE(model.lastError());
    EXPECT_TRUE(model.lastError()->starts_with("无法读取备份：")) << *model.lastError();
}

TEST_F(SettingsModelFilesTests, ARestoreDeploysInFullThenSyncs) {
    home.installBundle();
    useRecordingTool();
    writeFile(phraseFile(), "托维\ttw\n");
    const fs::path archive = home.path() / "mine.tovibackup";
    {
        SettingsModel model;
        await(model.createBackup(archive, false));
    }
    // Differs from the archived table, so the phrases read after the restore show which one is in
    // place.
    writeFile(phraseFile(), "别的\tbd\n");

    NotificationRecorder recorder;
    StandInInputMethod inputMethod;
    SettingsModel model;
    std::vector<std::optional<std::string>> activityAtRequests;
    inputMethod.onRequest = [&](const StandInInputMethod::Request& request) {
        activityAtRequests.push_back(model.backupActivity());
        // Answers from the event loop and not from within the request, as a real deploy would take
        // time. The request is captured by value because the reference ends with this call.
        QTimer::singleShot(10ms, &inputMethod, [&inputMethod, request] { inputMethod.succeed(request); });
    };
    const auto opened = model.openBackup(archive);
    ASSERT_TRUE(opened);

    const QFuture<void> restore = model.restoreBackup(*opened);
    // Checked before waiting: the files are back, the phrases reloaded and the notice set when the
    // call returns. Only the deploy and the sync are still to come.
    ASSERT_TRUE(model.backupNotice());
    EXPECT_TRUE(model.backupNotice()->starts_with("已恢复。恢复前的配置已自动备份为「")) << *model.backupNotice();
    EXPECT_TRUE(model.backupNotice()->ends_with(".tovibackup」"));
    EXPECT_EQ(texts(model.phrases()), std::vector<std::string>{"托维"});
    EXPECT_EQ(model.backupActivity(), "正在恢复…");
    await(restore);

    ASSERT_EQ(inputMethod.requests.size(), 2u);
    // The restored files are deployed in full first, then the sync follows; the activity reads
    // "restoring" through both.
    EXPECT_EQ(inputMethod.requests[0].mode, "full");
    EXPECT_EQ(inputMethod.requests[1].mode, "sync");
    EXPECT_EQ(activityAtRequests, (std::vector<std::optional<std::string>>{"正在恢复…", "正在恢复…"}));
    EXPECT_EQ(model.backupActivity(), std::nullopt);
    EXPECT_EQ(model.deployState().kind, Kind::succeeded);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("app.brelt.tovi.features") > 0; }));
    // The first notification has arrived; this leaves time for a second one, or for a further
    // deploy request, to show up.
    pump(200ms);
    EXPECT_EQ(recorder.count("app.brelt.tovi.features"), 1u);
    EXPECT_EQ(inputMethod.requests.size(), 2u);  // the pending change was the restore's own deploy
}

TEST_F(SettingsModelFilesTests, AFailedRestoreDeploysNothing) {
    home.installBundle();
    useRecordingTool();
    const fs::path archive = home.path() / "mine.tovibackup";
    SettingsModel model;
    await(model.createBackup(archive, false));
    const auto opened = model.openBackup(archive);
    ASSERT_TRUE(opened);
    BackupManager::close(*opened);  // its unpacked files are gone
    // The backup has already logged its sync, so the check below compares with this count and not
    // with zero.
    const size_t runs = home.toolRuns().size();

    await(model.restoreBackup(*opened));
    ASSERT_TRUE(model.lastError());
    EXPECT_TRUE(model.lastError()->starts_with("恢复失败：")) << *model.lastError();
    EXPECT_EQ(model.backupActivity(), std::nullopt);
    // Gives a delayed automatic deploy time to start, which would add a line to the tool's log.
    pump(800ms);
    EXPECT_EQ(home.toolRuns().size(), runs);
}

// A Squirrel user folder as a user would bring it.
fs::path squirrelFolder(const fs::path& root) {
    // One schema and one phrase, each easy to find again: the schema as a built file in the
    // workspace, the phrase in the model's table.
    writeFile(root / "Rime/default.custom.yaml", "patch:\n  schema_list:\n    - schema: luna_pinyin\n");
    writeFile(root / "Rime/custom_phrase.txt", "# Rime table\n托维输入法\ttovi\t100\n");
    return root / "Rime";
}

TEST_F(SettingsModelFilesTests, TheToolImportsAndDeploysWithoutTheInputMethod) {
    home.installBundle();
    const fs::path source = squirrelFolder(home.path());
    SettingsModel model;
    EXPECT_FALSE(model.hasImported());

    // The state changes before the call returns, so the import shows as running from the start.
    const QFuture<void> import = model.importSquirrel(source);
    EXPECT_EQ(model.deployState().kind, Kind::deploying);
    await(import, 120s);
    EXPECT_EQ(model.deployState().kind, Kind::succeeded) << model.deployState().message;
    // One run does both steps: without "--no-deploy" the tool deploys what it imported, and no
    // second call follows.
    EXPECT_EQ(home.toolRuns(), std::vector<std::string>{"import-squirrel --from " + source.string() + " " +
                                                        userDirArguments()});
    EXPECT_TRUE(model.justImported());
    EXPECT_TRUE(model.hasImported());
    EXPECT_EQ(texts(model.phrases()), std::vector<std::string>{"托维输入法"});
    // The script of installBundle() passes on to the real tool, so this file shows that the
    // imported schema list was built.
    EXPECT_TRUE(fs::exists(home.userDir() / "build/luna_pinyin.schema.yaml"));
    EXPECT_FALSE(model.hasPendingChanges());
}

TEST_F(SettingsModelFilesTests, TheRunningInputMethodDeploysTheImport) {
    home.installBundle();
    const fs::path source = squirrelFolder(home.path());
    StandInInputMethod inputMethod;
    inputMethod.succeedAfter(10ms);
    SettingsModel model;

    await(model.importSquirrel(source), 120s);
    EXPECT_EQ(model.deployState().kind, Kind::succeeded) << model.deployState().message;
    // With an input method running, the work is split: the tool only copies the files, and the
    // deploy is asked of the input method in mode "import".
    EXPECT_EQ(home.toolRuns(), std::vector<std::string>{"import-squirrel --from " + source.string() + " --no-deploy " +
                                                        userDirArguments()});
    ASSERT_EQ(inputMethod.requests.size(), 1u);
    EXPECT_EQ(inputMethod.requests[0].mode, "import");
    EXPECT_FALSE(fs::exists(home.userDir() / "build/luna_pinyin.schema.yaml"));  // the tool deployed nothing
    EXPECT_TRUE(model.justImported());
}

TEST_F(SettingsModelFilesTests, AFailedImportShowsTheEndOfTheToolsOutput) {
    home.installBundle();
    writeFile(phraseFile(), "托维\ttw\n");
    std::string output;
    for (int i = 0; i < 80; ++i) output += "第" + std::to_string(i) + "行出错了\n";
    writeFile(home.path() / "output.txt", output);
    // The script ignores its arguments, so the folder to import from need not exist.
    home.setTool("cat '" + (home.path() / "output.txt").string() + "'\nexit 3\n");
    SettingsModel model;
    // Empties the table in the model but not on disk, so that finding the phrase again proves a
    // reload.
    model.setPhrases(CustomPhrases(CustomPhrases::defaultHeader(), {}));
    model.pauseAutoDeploy();
    model.setHasPendingChanges(true);

    await(model.importSquirrel(home.path() / "nowhere"));
    ASSERT_GT(graphemeCount(output), 400u);
    // The cut counts whole characters, not bytes; these are three bytes each in UTF-8, and a cut
    // by bytes could split one.
    EXPECT_EQ(model.deployState(), SettingsModel::DeployState::failed(std::string(suffixOfGraphemes(output, 400))));
    EXPECT_EQ(graphemeCount(model.deployState().message), 400u);
    EXPECT_TRUE(model.justImported());
    EXPECT_EQ(texts(model.phrases()), std::vector<std::string>{"托维"});  // reloaded all the same
    // A failed import deploys nothing, so the change that was waiting before it still waits.
    EXPECT_TRUE(model.hasPendingChanges());
}

} // namespace
} // namespace tovi
