#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "TOVICore/tests/SessionBus.h"
#include "tovi/Workspace.h"
#include "tovi/tests/ToviProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace tovi;
namespace fs = std::filesystem;
using test::quoted;
using test::runTovi;
using test::workspaceArguments;

namespace {

bool hasDryRunFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("tovi-dry-run-")) return true;
    return false;
}

// Nine levels of aliases, each ten of the level below: a billion nodes to a
// reader that copies them.
std::string aliasBomb() {
    std::string bomb = "installation_id: abc\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level < 10; ++level) {
        const auto previous = "*a" + std::to_string(level - 1);
        bomb += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
        for (int i = 0; i < 10; ++i) bomb += (i ? ", " : "") + previous;
        bomb += "]\n";
    }
    return bomb;
}

// A hand-written patch as a user of another RIME front end would leave it.
const char* kHandWrittenDefault = "patch:\n  menu/page_size: 8\n";

} // namespace

TEST(Deploy, CompilesTheWorkspaceAndAdoptsHandWrittenPatches) {
    test::TempDir user;
    test::writeFile(user / "default.custom.yaml", kHandWrittenDefault);

    const auto outcome = runTovi("deploy " + workspaceArguments(user.path()));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with("deploy: ok in ")) << outcome.out;
    EXPECT_NE(outcome.out.find(
                  "\nschemas: luna_pinyin_simp, double_pinyin_flypy, double_pinyin, pinyin_simp, luna_pinyin, stroke\n"),
              std::string::npos)
        << outcome.out;

    EXPECT_EQ(test::readFile(user / "tovi/imported/default.custom.yaml"), kHandWrittenDefault);
    EXPECT_TRUE(test::readFile(user / "default.custom.yaml").starts_with("# Managed by TOVI"));
    EXPECT_NE(test::readFile(user / "build/default.yaml").find("page_size: 8"), std::string::npos);
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty.deploying"));
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty"));

    // The same workspace given ahead of the subcommand name.
    const auto again = runTovi("--user-dir " + quoted(user.path()) + " deploy --shared-dir " +
                               quoted(test::sharedSupport()));
    EXPECT_EQ(again.status, 0) << again.err;
}

// librime keeps a built file while its sources carry the times it recorded,
// in whole seconds: a change written within the second of the previous build
// must still reach every schema, each of which takes in the default menu.
TEST(Deploy, AChangeWrittenInTheSecondOfThePreviousBuildReachesEverySchema) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    const auto recorded = ConfigValue::load(user / "build/luna_pinyin_simp.schema.yaml")
                              .valueAt("__build_info/timestamps/default.custom")
                              ->intValue();
    ASSERT_TRUE(recorded.has_value());

    ASSERT_EQ(runTovi("set menu.page_size 7 " + workspace).status, 0);
    fs::last_write_time(user / "default.custom.yaml",
                        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(*recorded))));
    const auto deployed = runTovi("deploy " + workspace);
    ASSERT_EQ(deployed.status, 0) << deployed.err;

    // stroke sets a page size of its own.
    for (const char* schema : {"luna_pinyin_simp", "luna_pinyin", "pinyin_simp", "double_pinyin", "double_pinyin_flypy"}) {
        const ConfigValue built = ConfigValue::load(user / "build" / (std::string(schema) + ".schema.yaml"));
        const ConfigValue* pageSize = built.valueAt("menu/page_size");
        EXPECT_EQ(pageSize ? pageSize->intValue() : std::nullopt, 7) << schema;
    }
}

TEST(Deploy, ASchemaThatCannotBeBuiltFailsTheDeploy) {
    test::TempDir user;
    test::writeFile(user / "default.custom.yaml",
                    "patch:\n  schema_list:\n    - schema: luna_pinyin\n    - schema: no_such_schema\n");

    const auto outcome = runTovi("deploy " + workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.starts_with("deploy: FAILED in ")) << outcome.out;
    EXPECT_NE(outcome.out.find("\nschemas: luna_pinyin, no_such_schema\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("schemas that failed to build: no_such_schema\nsee librime logs in " +
                               (user / "logs").string() + "\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(fs::exists(user / "tovi/.dirty.deploying"));
}

TEST(Deploy, AFailureLibrimeReportsFailsTheDeployAlthoughEverySchemaWasBuilt) {
    test::TempDir user;
    // The schema builds, its dictionary doesn't: only librime's answer tells.
    test::writeFile(user / "broken.schema.yaml",
                    "schema:\n  schema_id: broken\n  name: broken\nengine:\n  translators:\n    - script_translator\n"
                    "translator:\n  dictionary: no_such_dictionary\n");
    test::writeFile(user / "default.custom.yaml", "patch:\n  schema_list:\n    - schema: broken\n");

    const auto outcome = runTovi("deploy " + workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.starts_with("deploy: FAILED in ")) << outcome.out;
    EXPECT_EQ(outcome.err.find("schemas that failed to build"), std::string::npos) << outcome.err;
    // Nothing of a failed deploy takes the place of the build in use (here: none).
    EXPECT_FALSE(fs::exists(user / "build"));
    EXPECT_TRUE(fs::exists(user / "tovi/.dirty.deploying"));
}

TEST(Deploy, LockedWorkspaceRefusesWhileADryRunProceedsAndChangesNothing) {
    test::TempDir user, temporary;
    test::writeFile(user / "default.custom.yaml", kHandWrittenDefault);
    test::writeFile(user / "sync/x/marker", "kept out of the copy");
    const auto lock = WorkspaceLock::acquire(TOVIPaths(user.path()), false);
    ASSERT_TRUE(lock);

    const auto refused = runTovi("deploy " + workspaceArguments(user.path()));
    EXPECT_EQ(refused.status, 64);
    EXPECT_TRUE(refused.err.starts_with(
        "Error: 另一个部署/导入正在进行（输入法或其他 tovi 进程），请稍后重试。\n"))
        << refused.err;

    const auto dryRun = runTovi("deploy --dry-run " + workspaceArguments(user.path()),
                                "TMPDIR=" + quoted(temporary.path()));
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_TRUE(dryRun.out.starts_with("dry-run: ok in ")) << dryRun.out;
    EXPECT_FALSE(hasDryRunFolder(temporary.path()));
    // The real workspace is as it was: nothing adopted, nothing built.
    EXPECT_EQ(test::readFile(user / "default.custom.yaml"), kHandWrittenDefault);
    EXPECT_FALSE(fs::exists(user / "build"));
    EXPECT_FALSE(fs::exists(user / "tovi/imported"));
}

TEST(Deploy, ReloadIsPostedOnlyAfterADeployOfTheDefaultWorkspace) {
    test::TempDir home;
    test::PrivateSessionBus bus;
    const std::string shared = " --shared-dir " + quoted(test::sharedSupport());
    // No RIME frontend installed: the default workspace is TOVI's own, ~/.local/share/tovi/rime.
    const test::TempDir noData;
    const std::string environment = "-u TOVI_USER_DIR -u XDG_DATA_HOME -u XDG_STATE_HOME -u IBUS_COMPONENT_PATH XDG_DATA_DIRS=" +
                                    quoted(noData.path()) + " HOME=" + quoted(home.path());
    {
        test::NotificationObserver observer;
        const auto outcome = runTovi("deploy" + shared, environment);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(fs::exists(home / ".local/share/tovi/rime/build/default.yaml"));
        EXPECT_TRUE(fs::is_directory(home / ".local/state/tovi"));  // librime's logs
        EXPECT_FALSE(fs::exists(home / "Library"));
        EXPECT_EQ(observer.names(), std::vector<std::string>{"app.brelt.tovi.reload"});
    }
    {
        test::NotificationObserver observer;
        const auto outcome = runTovi("deploy --user-dir " + quoted(home / ".local/share/tovi/rime") + shared, environment);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const auto viaEnvironment = runTovi("deploy" + shared, environment + " TOVI_USER_DIR=");
        ASSERT_EQ(viaEnvironment.status, 0) << viaEnvironment.err;
        EXPECT_TRUE(observer.names().empty());
    }
}

// librime replaces a record it can't read or use: a new installation id, no
// "sync_dir", and a sync into "sync" of the working folder. Each of these stops
// deploy and sync before librime (or a frontend) sees it, wherever it is run
// from; a real run keeps a copy beside the record.
TEST(Deploy, AnInstallationRecordLibrimeCanNotUseStopsDeployAndSyncBeforeLibrime) {
    const std::string deep = std::string(600, '[') + std::string(600, ']');  // TOVI reads it, librime doesn't
    const std::string records[] = {
        "installation_id: abc\n  bad: [\nsync_dir: /somewhere\n",
        "- a list\n",
        "installation_id: abc\nsync_dir: /somewhere\nextra: {? [a, b] : 1}\n",
        "installation_id: abc\nsync_dir: /somewhere\nextra: " + deep + "\n",
        "installation_id: [abc]\nsync_dir: /somewhere\n",
        "installation_id: abc\nsync_dir: {at: /somewhere}\n",
        "installation_id: abc\nsync_dir: /somewhere\nextra: &p {k: 1, self: *p}\n",  // crashed librime's reader
        aliasBomb(),                                                                   // filled the memory
        "installation_id: &i abc\nsync_dir: /somewhere\nnote: *i\n",                  // harmless, but an alias
    };
    for (const std::string& record : records) {
        for (const std::string command : {"deploy", "deploy --dry-run", "sync"}) {
            test::TempDir user, standing;
            const fs::path file = user / "installation.yaml";
            test::writeFile(file, record);
            const auto outcome = runTovi(command + " " + workspaceArguments(user.path()),
                                         "-C " + quoted(standing.path()));
            const std::string what = command + " with " + record.substr(0, 60);
            EXPECT_EQ(outcome.status, 1) << what << ": " << outcome.out << outcome.err;
            const auto error = outcome.err.find("Error: 无法解析 " + file.string() + "：");
            ASSERT_NE(error, std::string::npos) << what << ": " << outcome.err;
            EXPECT_NE(outcome.err.find("请修正或删除 " + file.string() + " 后重试。\n", error), std::string::npos)
                << outcome.err;
            EXPECT_EQ(test::readFile(file), record) << what;
            const fs::path kept = user / "installation.yaml.unreadable";
            if (command.ends_with("--dry-run")) {
                EXPECT_FALSE(fs::exists(kept)) << what;
            } else {
                EXPECT_EQ(test::readFile(kept), record) << what;
                EXPECT_NE(outcome.err.find("另存了一份在 " + kept.string()), std::string::npos) << outcome.err;
            }
            EXPECT_TRUE(fs::is_empty(standing.path())) << what;  // no "sync" of librime's choosing
            EXPECT_FALSE(fs::exists(user / "build")) << what;
            EXPECT_FALSE(fs::exists(user / "sync")) << what;
        }
    }

    // A record both readers take syncs to the folder it names.
    test::TempDir user, standing, syncFolder;
    test::writeFile(user / "installation.yaml",
                    "installation_id: abc\nsync_dir: " + syncFolder.path().string() + "\nnote: \"*x\"\n");
    const auto synced = runTovi("sync " + workspaceArguments(user.path()), "-C " + quoted(standing.path()));
    EXPECT_EQ(synced.status, 0) << synced.err;
    EXPECT_EQ(synced.out, "synced with " + (syncFolder / "abc").string() + "\n");
    EXPECT_TRUE(fs::is_empty(standing.path()));
}

namespace {

// A tmpfs of the given size (read-only if asked), unmounted again at the end.
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, const std::string& size, bool readOnly = false) : folder_(folder) {
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool resize(const std::string& size) {
        return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

} // namespace

TEST(Deploy, AWorkspaceThatCannotBeWrittenIsReportedNotTakenForALock) {
    test::TempDir dir;
    test::writeFile(dir / "file", "a regular file");
    fs::create_directories(dir / "read-only");
    SmallDisk readOnly(dir / "read-only", "1m", true);
    struct Case {
        fs::path user;
        std::string says;
    };
    std::vector<Case> unwritable{
        {dir / "file/user", "「" + (dir / "file").string() + "」是一个文件，但这里需要的是文件夹：请把这个文件改名或移到别处"},
        {dir / std::string(300, 'n'), "的名字或路径太长，无法使用：请换一个短一些的名字或位置"},
    };
    if (readOnly.mounted())
        unwritable.push_back({dir / "read-only", "「" + (dir / "read-only/tovi/.lock").string() +
                                                     "」所在的磁盘是只读的，无法写入：请让这个磁盘可以写入"});
    for (const Case& c : unwritable) {
        for (const std::string command : {"deploy", "sync", "package uninstall mini"}) {
            const auto outcome = runTovi(command + " " + workspaceArguments(c.user));
            EXPECT_EQ(outcome.status, 1) << command << " " << c.user;
            EXPECT_TRUE(outcome.err.starts_with("Error: ")) << outcome.err;
            EXPECT_NE(outcome.err.find(c.says), std::string::npos) << command << ": " << outcome.err;
            EXPECT_EQ(outcome.err.find("Usage"), std::string::npos) << command << ": " << outcome.err;
        }
    }
}

TEST(Deploy, LibrimeLogsInTheWorkspaceLogFolderAndNotInTheTemporaryFolder) {
    test::TempDir user, temporary;
    test::writeFile(user / "default.custom.yaml", "patch:\n  schema_list:\n    - schema: no_such_schema\n");
    const auto outcome = runTovi("deploy --verbose " + workspaceArguments(user.path()),
                                 "TMPDIR=" + quoted(temporary.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("see librime logs in " + (user / "logs").string() + "\n"), std::string::npos);
    EXPECT_NE(outcome.err.find("registering core components"), std::string::npos);  // still on standard error
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(user / "logs")) logs.push_back(entry.path().filename());
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const auto& name) { return name.starts_with("rime.tovi."); }));
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}

// A log folder that can't be made (a file in its place, as with an
// XDG_STATE_HOME that is a file) stops no deploy; it is said once.
TEST(Deploy, ALogFolderThatCanNotBeMadeStopsNoDeploy) {
    test::TempDir user;
    test::writeFile(user / "logs", "not a folder");
    for (const std::string command : {"deploy", "deploy --dry-run", "set menu.page_size 4 --deploy"}) {
        const auto outcome = runTovi(command + " " + workspaceArguments(user.path()));
        EXPECT_EQ(outcome.status, 0) << command << ": " << outcome.err;
        const std::string notice = "注意：无法使用日志文件夹。";
        const auto said = outcome.err.find(notice);
        EXPECT_NE(said, std::string::npos) << command << ": " << outcome.err;
        EXPECT_EQ(outcome.err.find(notice, said + 1), std::string::npos) << command << ": " << outcome.err;
    }
    EXPECT_EQ(test::readFile(user / "logs"), "not a folder");

    // A read-only one alike.
    test::TempDir other;
    fs::create_directory(other / "logs");
    test::ReadOnlyFolder readOnly(other / "logs");
    if (!readOnly.done()) GTEST_SKIP() << "can't make a folder read-only here";
    const auto outcome = runTovi("deploy " + workspaceArguments(other.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("注意：无法使用日志文件夹。"), std::string::npos) << outcome.err;
}

TEST(Deploy, RemovesOldLogFilesAsLibrimesCleanUpDoes) {
    test::TempDir user;
    const fs::path logs = user / "logs";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y%m%d", &local);
    const std::string old = "rime.tovi.host.me.log.WARNING.20200101-101010.42";
    const std::string current = std::string("rime.tovi.host.me.log.WARNING.") + today + "-101010.43";
    for (const std::string& name : {old, current, std::string("rime.tovi.host.me.log.INFO.20200101-101010.42"),
                                    std::string("notes.20200101.txt")})
        test::writeFile(logs / name, "log\n");
    fs::create_symlink(logs / old, logs / "rime.tovi.WARNING");  // a link stays, even to an old file

    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user.path())).status, 0);
    EXPECT_FALSE(fs::exists(logs / old));
    EXPECT_FALSE(fs::exists(logs / "rime.tovi.host.me.log.INFO.20200101-101010.42"));
    EXPECT_TRUE(fs::exists(logs / current));
    EXPECT_TRUE(fs::exists(logs / "notes.20200101.txt"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(logs / "rime.tovi.WARNING")));
}

TEST(Deploy, DryRunCopyIsPrivateAndRemovedWhenInterrupted) {
    for (const int signal : {SIGINT, SIGTERM}) {
        test::TempDir user, temporary;
        test::writeFile(user / "custom_phrase.txt", "私人短语\tsr\t1\n");
        test::BackgroundRun run(test::toviCommand("deploy --dry-run " + workspaceArguments(user.path()),
                                                  "TMPDIR=" + quoted(temporary.path())));
        fs::path copy;
        for (int tries = 0; copy.empty() && tries < 2000; ++tries) {
            for (const auto& entry : fs::directory_iterator(temporary.path())) copy = entry.path();
            if (copy.empty()) usleep(1000);
        }
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_all);
        ::kill(run.pid, signal);
        EXPECT_EQ(run.wait(), 128 + signal) << run.out << run.err();
        EXPECT_TRUE(fs::is_empty(temporary.path()));
    }
}

// Stopped by Ctrl-C or SIGTERM at moments spread over its run, a deploy (or a
// set that deploys) finishes, or stops before it touches the build: the built
// configuration is complete every time, and no written value is lost.
TEST(Deploy, AnInterruptedDeployLeavesACompleteBuildAtEveryMoment) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    ASSERT_EQ(runTovi("set menu.page_size 3 " + workspace).status, 0);
    const auto span = test::runningTime(test::toviCommand("deploy " + workspace));

    constexpr int moments = 24;
    int stopped = 0;
    for (int moment = 0; moment < moments; ++moment) {
        const int signal = moment % 2 ? SIGTERM : SIGINT;
        const std::string pageSize = std::to_string(moment % 9 + 1);
        std::string command = "set menu.page_size " + pageSize + " --deploy ";
        if (moment % 4 >= 2) {
            ASSERT_EQ(runTovi("set menu.page_size " + pageSize + " " + workspace).status, 0);
            command = "deploy ";
        }
        const int status = test::interruptAfter(test::toviCommand(command + workspace), span * moment / moments, signal);
        EXPECT_TRUE(status == 0 || status == 128 + signal) << command << "at moment " << moment << ": " << status;
        if (status != 0) ++stopped;
        const auto built = ConfigValue::loadIfReadable(user / "build/default.yaml");
        const ConfigValue* schemas = built ? built->valueAt("schema_list") : nullptr;
        EXPECT_TRUE(schemas && schemas->listValue() && !schemas->listValue()->empty())
            << command << "at moment " << moment << ": " << test::readFile(user / "build/default.yaml");
    }
    EXPECT_GT(stopped, 0);

    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    const auto built = ConfigValue::load(user / "build/default.yaml");
    EXPECT_EQ(built.valueAt("menu/page_size")->intValue(), (moments - 1) % 9 + 1);
}

TEST(Deploy, AFullDiskIsRefusedBeforeLibrimeAndAKilledDeployLeavesTheWorkspaceDeployable) {
    test::TempDir dir;
    const fs::path user = dir / "user";
    fs::create_directories(user);
    SmallDisk disk(user, "2m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root (CAP_SYS_ADMIN)";
    ASSERT_EQ(runTovi("set menu.page_size 7 " + workspaceArguments(user)).status, 0);

    const auto refused = runTovi("deploy " + workspaceArguments(user));
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_TRUE(refused.err.starts_with("Error: 磁盘空间不足，无法部署：「" + (user / "build").string() + "」需要约 32 MB，只有 "))
        << refused.err;
    EXPECT_EQ(test::readFile(user / "tovi/.dirty"), "default");  // still pending
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty.deploying"));

    // A deploy that dies anyway (here: killed at some point of its work) leaves
    // a workspace that the next deploy builds.
    ASSERT_TRUE(disk.resize("64m"));
    {
        test::BackgroundRun killed(test::toviCommand("deploy " + workspaceArguments(user)));
        usleep(300 * 1000);
        ::kill(killed.pid, SIGKILL);
        killed.wait();
    }
    const auto deployed = runTovi("deploy " + workspaceArguments(user));
    EXPECT_EQ(deployed.status, 0) << deployed.out << deployed.err;
    EXPECT_NE(test::readFile(user / "build/default.yaml").find("page_size: 7"), std::string::npos);
}

// Free space is told in a unit that keeps it true: what is needed rounded up,
// what is free rounded down, below 1 MB in KB.
TEST(Deploy, TheSpaceMessageNeverTellsMoreFreeSpaceThanThereIs) {
    const struct {
        uintmax_t needed;
        uintmax_t available;
        std::string sizes;
    } cases[] = {
        {32ull << 20, 64ull << 10, "需要约 32 MB，只有 64 KB 可用"},
        {(32ull << 20) + 1, (3ull << 19), "需要约 33 MB，只有 1 MB 可用"},
        {(1ull << 20) - 1, (1ull << 20) - 1, "需要约 1024 KB，只有 1023 KB 可用"},
        {500, 0, "需要约 1 KB，只有 0 KB 可用"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeployError::insufficientSpace("/w/build", c.needed, c.available).description(),
                  "磁盘空间不足，无法部署：「/w/build」" + c.sizes + "。请删除这个磁盘上不需要的文件，腾出一些空间，然后再试一次。");
}

// On a full disk each command that writes names the disk and the folder, never
// a library's "No space left on device", "Input/output error" or "Write error".
TEST(Deploy, AFullDiskIsNamedAsSuchByEveryCommandThatWrites) {
    test::TempDir dir;
    const fs::path user = dir / "user";
    fs::create_directories(user);
    SmallDisk disk(user, "64m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root (CAP_SYS_ADMIN)";
    const std::string workspace = workspaceArguments(user);
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    test::writeFile(dir / "words.txt", "鲸码云\n幂等性\n");
    test::runShell("dd if=/dev/zero of=" + quoted(user / "filler") + " bs=1M 2>/dev/null; dd if=/dev/zero of=" +
                   quoted(user / "filler-small") + " bs=4k 2>/dev/null");

    const std::vector<std::string> commands{
        "set menu.page_size 7", "subscribe add " + quoted(fs::path("file://" + (dir / "words.txt").string())),
        "diagnostics --output " + quoted(user / "diagnostics.zip"), "sync", "package install cangjie5"};
    for (const std::string& command : commands) {
        const auto outcome = runTovi(command + " " + workspace, "TMPDIR=" + quoted(user));
        EXPECT_EQ(outcome.status, 1) << command << ": " << outcome.err;  // no usage error: the arguments were right
        EXPECT_EQ(outcome.err.find("Usage:"), std::string::npos) << command << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("磁盘空间不足：" + user.string()), std::string::npos) << command << ": " << outcome.err;
        for (const char* english : {"No space left", "Input/output error", "Write error"})
            EXPECT_EQ(outcome.err.find(english), std::string::npos) << command << ": " << outcome.err;
    }
}

TEST(Deploy, AHandEditOfAManagedPatchFileIsKeptInTheBackupFolderAndReported) {
    test::TempDir user;
    const std::string arguments = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("deploy " + arguments).status, 0);
    const fs::path shim = user / "default.custom.yaml";
    const std::string generated = test::readFile(shim);
    ASSERT_TRUE(generated.ends_with("  - schema: stroke\n")) << generated;  // the last entry under "patch:"
    const std::string edited = generated + "  menu/page_size: 9\n";
    test::writeFile(shim, edited);
    const auto backups = [&] {
        std::vector<fs::path> files;
        if (fs::exists(user / "tovi/backup"))
            for (const auto& entry : fs::recursive_directory_iterator(user / "tovi/backup"))
                if (entry.is_regular_file()) files.push_back(entry.path());
        return files;
    };

    const auto redeployed = runTovi("deploy " + arguments);
    ASSERT_EQ(redeployed.status, 0) << redeployed.err;
    const auto saved = backups();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].filename(), "default.custom.yaml");
    EXPECT_EQ(saved[0].parent_path().parent_path(), user / "tovi/backup");
    EXPECT_EQ(test::readFile(saved[0]), edited);
    EXPECT_EQ(redeployed.err, shim.string() + " 有手工修改，已移到 " + saved[0].string() +
                                  " 后重新生成；手写的补丁请放在 " +
                                  (user / "tovi/imported/default.custom.yaml").string() + "\n");
    EXPECT_EQ(test::readFile(shim), generated);

    // Nothing edited, or only through tovi: nothing is backed up or reported.
    const auto unchanged = runTovi("deploy " + arguments);
    const auto set = runTovi("set menu.page_size 7 " + arguments);
    const auto afterSet = runTovi("deploy " + arguments);
    for (const auto& outcome : {unchanged, set, afterSet}) {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_EQ(backups().size(), 1u);
}

namespace {

std::string builtDefault(const fs::path& user) { return test::readFile(user / "build/default.yaml"); }

} // namespace

// librime only logs "error building config" when it can't write the build
// folder, and the build keeps the old values: deploy and set --deploy fail
// naming the folder, and the change stays pending for the next deploy.
TEST(Deploy, ABuildFolderThatCanNotBeWrittenFailsTheDeployNamingIt) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("set menu.page_size 3 --deploy " + workspace).status, 0);
    const std::string before = builtDefault(user.path());
    {
        test::ReadOnlyFolder readOnly(user / "build");
        if (!readOnly.done()) GTEST_SKIP() << "can't make a folder read-only here";
        for (const std::string command : {"set menu.page_size 4 --deploy ", "deploy "}) {
            const auto outcome = runTovi(command + workspace);
            EXPECT_EQ(outcome.status, 1) << command << outcome.out;
            EXPECT_EQ(outcome.out.find("deploy: ok"), std::string::npos) << outcome.out;
            EXPECT_NE(outcome.err.find("Error: 无法写入构建目录 " + (user / "build").string() + "，部署没有进行，原有的构建未动。"),
                      std::string::npos)
                << command << outcome.err;
            EXPECT_EQ(builtDefault(user.path()), before);
        }
    }
    const auto doctor = runTovi("doctor " + workspace);
    EXPECT_NE(doctor.out.find("deployed schemas: luna_pinyin_simp"), std::string::npos) << doctor.out;
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    EXPECT_EQ(ConfigValue::load(user / "build/default.yaml").valueAt("menu/page_size")->intValue(), 4);
}

// A file where the build folder belongs is told as such, not as a permission.
TEST(Deploy, AFileInPlaceOfTheBuildFolderIsNamedAsSuch) {
    test::TempDir user;
    test::writeFile(user / "build", "not a folder");
    const auto outcome = runTovi("deploy " + workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.err.starts_with("Error: 构建目录 " + (user / "build").string() + " 是一个文件，不是文件夹，部署没有进行。"))
        << outcome.err;
    EXPECT_EQ(outcome.err.find("权限"), std::string::npos) << outcome.err;
    EXPECT_EQ(test::readFile(user / "build"), "not a folder");
}

namespace {

// The process and its children, as /proc tells them now.
std::vector<pid_t> withChildren(pid_t parent) {
    std::vector<pid_t> pids{parent};
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    for (pid_t child; children >> child;) pids.push_back(child);
    return pids;
}

} // namespace

// A disk that fills while librime builds is named as the cause, not the
// schemas it happened to be building.
TEST(Deploy, ADiskThatFillsDuringTheBuildIsNamedAsTheCause) {
    test::TempDir dir;
    const fs::path user = dir / "user";
    fs::create_directories(user);
    SmallDisk disk(user, "40m");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root (CAP_SYS_ADMIN)";
    const std::string workspace = workspaceArguments(user);
    {
        test::BackgroundRun run(test::toviCommand("deploy " + workspace));
        // The room was checked once the new build's folder exists; librime has yet to write.
        const auto start = std::chrono::steady_clock::now();
        while (!fs::exists(user / ".build.next") && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            ::usleep(1000);
        ASSERT_TRUE(fs::exists(user / ".build.next"));
        // Held still while the disk fills, however fast the machine: the tool
        // and the builder it may have forked by now.
        const std::vector<pid_t> held = withChildren(run.pid);
        for (const pid_t pid : held) ::kill(pid, SIGSTOP);
        {
            std::ofstream filler(user / "filler", std::ios::binary);
            const std::string block(1 << 16, 'x');
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
        }
        for (const pid_t pid : held) ::kill(pid, SIGCONT);
        EXPECT_EQ(run.wait(), 1) << run.out << run.err();
        // The workspace's folder when TOVI's own writes came first, else the build's.
        EXPECT_NE(run.err().find("磁盘空间不足：" + user.string()), std::string::npos) << run.out << run.err();
        EXPECT_EQ(run.err().find("schemas that failed to build"), std::string::npos) << run.err();
    }
    fs::remove(user / "filler");
    const auto deployed = runTovi("deploy " + workspace);
    EXPECT_EQ(deployed.status, 0) << deployed.err;
}

// A patch librime refuses fails the deploy and leaves the previous build
// whole: the input method keeps a built configuration until the layer is mended.
TEST(Deploy, ARefusedPatchLeavesThePreviousBuildInPlace) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("set menu.page_size 3 --deploy " + workspace).status, 0);
    const std::string before = builtDefault(user.path());

    // "switcher" made a number, then patched beneath: librime refuses the whole patch.
    test::writeFile(user / "tovi/imported/default.custom.yaml", "patch:\n  switcher: 1\n  switcher/caption: 新\n");
    const auto refused = runTovi("deploy " + workspace);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.starts_with("deploy: FAILED in ")) << refused.out;
    // Named with the files it is made of, each with its folder.
    EXPECT_NE(refused.err.find("RIME 拒绝了配置 default（没有生成 default.yaml），原有的构建未动。"), std::string::npos)
        << refused.err;
    for (const fs::path& file : {user / "default.custom.yaml", user / "tovi/imported/default.custom.yaml",
                                 user / "tovi/generated/default.yaml"})
        EXPECT_NE(refused.err.find("\n  " + file.string() + "\n"), std::string::npos) << file << refused.err;
    EXPECT_EQ(builtDefault(user.path()), before);
    EXPECT_TRUE(fs::exists(user / "build/luna_pinyin_simp.schema.yaml"));
    EXPECT_FALSE(fs::exists(user / ".build.next"));
    const auto doctor = runTovi("doctor " + workspace);
    EXPECT_NE(doctor.out.find("deployed schemas: luna_pinyin_simp, "), std::string::npos) << doctor.out;

    test::writeFile(user / "tovi/imported/default.custom.yaml", "patch:\n  switcher/caption: 新\n");
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    EXPECT_EQ(ConfigValue::load(user / "build/default.yaml").valueAt("switcher/caption")->stringValue(), "新");
}

namespace {

// Every name under the folder, hidden ones included.
std::vector<std::string> namesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A build folder that is a symbolic link to a folder elsewhere stays a link:
// each new build takes the place of the folder it points at, and a refused or
// killed deploy leaves the previous complete build there, nothing beside it.
TEST(Deploy, ABuildFolderThatIsALinkKeepsThePreviousBuildAndStaysALink) {
    test::TempDir user, elsewhere;
    const fs::path target = elsewhere / "rime-build";
    fs::create_directory(target);
    fs::create_directory_symlink(target, user / "build");
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("set menu.page_size 3 --deploy " + workspace).status, 0);
    const std::vector<std::string> firstBuild = namesUnder(target);
    ASSERT_EQ(runTovi("set menu.page_size 4 --deploy " + workspace).status, 0);
    EXPECT_TRUE(fs::is_symlink(user / "build"));
    EXPECT_EQ(namesUnder(target), firstBuild);  // no "*.old" links left behind
    EXPECT_EQ(namesUnder(elsewhere.path()).size(), firstBuild.size() + 1);
    const std::string before = test::readFile(target / "default.yaml");
    ASSERT_NE(before.find("page_size: 4"), std::string::npos) << before;

    test::writeFile(user / "tovi/imported/default.custom.yaml", "patch:\n  switcher: 1\n  switcher/caption: 新\n");
    const auto refused = runTovi("deploy " + workspace);
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_EQ(test::readFile(target / "default.yaml"), before);
    EXPECT_EQ(namesUnder(target), firstBuild);

    test::writeFile(user / "tovi/imported/default.custom.yaml", "patch:\n  switcher/caption: 新\n");
    const auto span = test::runningTime(test::toviCommand("deploy " + workspace));
    constexpr int moments = 8;
    for (int moment = 0; moment < moments; ++moment) {
        ASSERT_EQ(runTovi("set menu.page_size " + std::to_string(moment + 1) + " " + workspace).status, 0);
        test::interruptAfter(test::toviCommand("deploy " + workspace), span * moment / moments, SIGKILL);
        const auto built = ConfigValue::loadIfReadable(target / "default.yaml");
        const ConfigValue* schemas = built ? built->valueAt("schema_list") : nullptr;
        EXPECT_TRUE(schemas && schemas->listValue() && !schemas->listValue()->empty()) << "killed at moment " << moment;
        EXPECT_TRUE(fs::is_symlink(user / "build"));
    }
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    EXPECT_EQ(namesUnder(target), firstBuild);
    EXPECT_EQ(namesUnder(elsewhere.path()).size(), firstBuild.size() + 1);
    EXPECT_EQ(ConfigValue::load(user / "build/default.yaml").valueAt("switcher/caption")->stringValue(), "新");
}

// librime's deploy crashes on a file of the user's own with an alias that
// names its own collection, and fills the memory with nested ones: such a
// file is refused before librime reads it, named with its line, and the
// previous build stays. Harmless aliases deploy.
TEST(Deploy, AliasesLibrimeCanNotReadStopTheDeployBeforeItNamingTheFile) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    test::writeFile(user / "default.custom.yaml",
                    "patch:\n  schema_list:\n    - schema: luna_pinyin\n  menu/page_size: &size 7\n  custom/size: *size\n");
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    const std::string before = builtDefault(user.path());
    EXPECT_NE(before.find("page_size: 7"), std::string::npos);

    std::string bomb = "schema:\n  schema_id: bomb\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level < 10; ++level) {
        bomb += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
        for (int i = 0; i < 10; ++i) bomb += (i ? ", *a" : "*a") + std::to_string(level - 1);
        bomb += "]\n";
    }
    struct Case {
        std::string text;
        std::string problem;
    };
    for (const Case& c : std::vector<Case>{
             {"schema:\n  schema_id: loop\nextra: &p {k: 1, self: *p}\n", ":3:24: error: composer: found undefined alias"},
             {bomb, ":7:40: error: composer: found too many nodes copied through aliases"},
         }) {
        test::writeFile(user / "loop.schema.yaml", c.text);
        for (const std::string command : {"deploy", "deploy --dry-run"}) {
            const auto outcome = runTovi(command + " " + workspace);
            EXPECT_EQ(outcome.status, 1) << command;
            EXPECT_TRUE(outcome.err.starts_with("Error: 部署没有进行，原有的构建未动：这些文件里的 YAML 别名（*名称）会让 "
                                                "librime 崩溃或耗尽内存，请改正后重试：\n  " +
                                                (user / "loop.schema.yaml").string() + c.problem))
                << command << ": " << outcome.err;
            EXPECT_EQ(outcome.out, "") << command;
            EXPECT_TRUE(builtDefault(user.path()) == before);
        }
    }
}

// A list as a key in a hand-written layer is refused naming the file and the
// line; nothing is composed of it and the previous build stays.
TEST(Deploy, AHandWrittenLayerWithAListAsAKeyIsRefusedNamingTheLine) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    const std::string before = builtDefault(user.path());
    test::writeFile(user / "default.custom.yaml", "patch:\n  menu/page_size: 6\n  ? [a, b]\n  : 1\n");
    const auto outcome = runTovi("deploy " + workspace);
    EXPECT_EQ(outcome.status, 1);
    const std::string file = (user / "default.custom.yaml").string();
    EXPECT_TRUE(outcome.err.starts_with("Error: 无法接管 " + file + "：它不是有效的 YAML（第 3 行第 5 列）"))
        << outcome.err;
    EXPECT_NE(outcome.err.find("\n" + file + ":3:5: error: composer: found a list or a map as a key"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(builtDefault(user.path()), before);
    EXPECT_EQ(test::readFile(user / "default.custom.yaml").find("''"), std::string::npos);
    // The rest of the workspace still answers.
    const auto get = runTovi("get menu.page_size " + workspace);
    EXPECT_EQ(get.status, 0) << get.err;
}

// An empty key makes librime refuse the whole patch: it is refused where the
// layer is read, naming the file with its folder, and nothing is taken in.
TEST(Deploy, AnEmptyKeyInAHandWrittenLayerIsRefusedNamingTheFile) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    const std::string before = builtDefault(user.path());
    const std::string emptyKey = "patch 中有一个空的键（\"\"），RIME 会因此拒绝整个补丁";

    test::writeFile(user / "default.custom.yaml", "patch:\n  menu/page_size: 6\n  \"\": x\n");
    const auto foreign = runTovi("deploy " + workspace);
    EXPECT_EQ(foreign.status, 1);
    EXPECT_TRUE(foreign.err.starts_with("Error: 无法接管 " + (user / "default.custom.yaml").string() + "：" + emptyKey))
        << foreign.err;
    EXPECT_FALSE(fs::exists(user / "tovi/imported/default.custom.yaml"));
    EXPECT_TRUE(builtDefault(user.path()) == before);

    fs::remove(user / "default.custom.yaml");
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    const std::string deployed = builtDefault(user.path());
    test::writeFile(user / "tovi/imported/default.custom.yaml", "patch:\n  \"\": x\n");
    const auto imported = runTovi("deploy " + workspace);
    EXPECT_EQ(imported.status, 1);
    EXPECT_TRUE(imported.err.starts_with("Error: 无法解析 " + (user / "tovi/imported/default.custom.yaml").string() +
                                         "：" + emptyKey))
        << imported.err;
    EXPECT_TRUE(builtDefault(user.path()) == deployed);

    // An import with such a layer takes in nothing at all.
    test::TempDir source, fresh;
    test::writeFile(source / "default.custom.yaml", "patch:\n  \"\": x\n");
    test::writeFile(source / "custom_phrase.txt", "你好\tnh\t1\n");
    const auto import = runTovi("import-squirrel --from " + quoted(source.path()) + " --no-deploy " +
                                workspaceArguments(fresh.path()));
    EXPECT_EQ(import.status, 1) << import.out << import.err;
    EXPECT_NE(import.err.find(emptyKey), std::string::npos) << import.err;
    EXPECT_FALSE(fs::exists(fresh / "custom_phrase.txt"));
    EXPECT_FALSE(fs::exists(fresh / "tovi/imported/default.custom.yaml"));
}

// An imported schema list naming a schema whose id can't be a file name:
// the id is named in Chinese and the rest deploys.
TEST(Deploy, ASchemaIDThatCanNotBeAFileNameIsLeftOutAndTheRestDeploys) {
    test::TempDir user;
    const std::string tooLong(300, 'x');
    test::writeFile(user / "default.custom.yaml",
                    "patch:\n  schema_list:\n    - schema: luna_pinyin\n    - schema: " + tooLong + "\n");
    const auto outcome = runTovi("deploy " + workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("\nschemas: luna_pinyin\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("方案 ID 不能用作文件名：“" + tooLong + "”，已从方案列表中略去"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("File name too long"), std::string::npos) << outcome.err;
}

// librime takes tens of seconds for ten thousand patch keys: the layer is
// named in a warning, and Ctrl-C or SIGTERM stops the deploy within a second,
// leaving the previous build.
TEST(Deploy, ALongDeployStopsWithinASecondOfAnInterruptionLeavingThePreviousBuild) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("set menu.page_size 3 --deploy " + workspace).status, 0);
    const std::string before = builtDefault(user.path());
    std::string layer = "patch:\n";
    for (int key = 0; key < 10000; ++key) layer += "  custom/k" + std::to_string(key) + ": " + std::to_string(key) + "\n";
    test::writeFile(user / "tovi/imported/default.custom.yaml", layer);

    for (const int signal : {SIGINT, SIGTERM}) {
        test::BackgroundRun run(test::toviCommand("deploy " + workspace));
        ::usleep(2'000'000);  // well inside librime's work on the patch
        const auto sent = std::chrono::steady_clock::now();
        ::kill(run.pid, signal);
        EXPECT_EQ(run.wait(), 128 + signal) << run.out << run.err();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
        EXPECT_NE(run.err().find("注意：tovi/imported/default.custom.yaml 有 10000 个补丁键"), std::string::npos)
            << run.err();
        EXPECT_EQ(builtDefault(user.path()), before);
        EXPECT_FALSE(fs::exists(user / ".build.next"));
    }

    // Killed outright, the tool takes librime's work with it: nothing holds
    // the workspace lock for the rest of that deploy.
    {
        test::BackgroundRun run(test::toviCommand("deploy " + workspace));
        ::usleep(2'000'000);
        const auto sent = std::chrono::steady_clock::now();
        ::kill(run.pid, SIGKILL);
        run.wait();  // until standard output closes: every process of the run has ended
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    }
    EXPECT_TRUE(WorkspaceLock::acquire(TOVIPaths(user.path()), false));
    EXPECT_EQ(builtDefault(user.path()), before);
}
