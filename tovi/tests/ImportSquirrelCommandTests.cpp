/*
 * Runs the import-squirrel command on made-up RIME folders and checks the printed plan, the
 * summary, the warnings and the resulting workspace. The command prints a plan, imports files and
 * custom layers, deploys, and then merges user dictionary snapshots; --dry-run ends it after the
 * plan and --no-deploy after the import. The first test follows the whole path down to the
 * candidates librime offers. The others stop it at one point each: a held lock, too many or broken
 * snapshots, odd file types and names, a signal during a copy, or no source folder given.
 */
#include "TOVICore/Maintenance/SquirrelImporter.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/tests/InProcessSession.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;
using test::firstPage;
using test::quoted;
using test::runTovi;
using test::workspaceArguments;

namespace {

// A schema list with a single schema keeps the deploys small and makes the "deploy: ok
// (luna_pinyin)" line predictable.
const std::string onlyLunaPinyin = "patch:\n  schema_list:\n    - schema: luna_pinyin\n";

// A user-dictionary snapshot in librime's text form: 擬豪 for "ni hao", a phrase
// the dictionary doesn't have, committed often.
std::string snapshot(const std::string& dictionary = "luna_pinyin") {
    return "# Rime user dictionary\n#@/db_name\t" + dictionary +
           "\n#@/db_type\tuserdb\n#@/tick\t100\nni hao \t擬豪\tc=50 d=50 t=100\n";
}

// A Squirrel user folder as a user would bring it.
fs::path makeSquirrelFolder(const fs::path& root) {
    // Every entry made here has its own line in planText below, so the two have to change
    // together.
    const fs::path source = root / "Rime";
    test::writeFile(source / "default.custom.yaml", onlyLunaPinyin);
    test::writeFile(source / "luna_pinyin.custom.yaml", "patch:\n  menu/page_size: 7\n");
    // The chosen color scheme is defined only in squirrel.yaml, which the import skips. The
    // definition of moss therefore has to be carried over separately, or the style would name an
    // unknown scheme.
    test::writeFile(source / "squirrel.custom.yaml", "patch:\n  style/color_scheme: moss\n");
    test::writeFile(source / "squirrel.yaml",
                    "preset_color_schemes:\n  moss:\n    name: Moss\n    back_color: 0xFF335533\n");
    test::writeFile(source / "custom_phrase.txt", "# Rime table\n#@/db_name\tcustom_phrase.txt\n托维输入法\ttovi\t100\n");
    test::writeFile(source / "sync/mac-1/luna_pinyin.userdb.txt", snapshot());
    test::writeFile(source / "README.md", "# my rime\n");
    test::writeFile(source / ".DS_Store", "Bud1");
    // Marked content: the import test checks at its end that this file didn't reach the new
    // workspace's build folder.
    test::writeFile(source / "build/default.yaml", "stale: true\n");
    test::writeFile(source / "luna_pinyin.userdb/CURRENT", "MANIFEST-000001\n");
    return source;
}

// Entries are listed by name in byte order, so ".DS_Store" and "README.md" come before the
// lowercase names, and the snapshots line comes last. squirrel.custom.yaml is the one layer that
// changes its name, to tovi.custom.yaml.
const std::string planText =
    "skip      .DS_Store — Finder metadata\n"
    "skip      README.md — repository file, not Rime data\n"
    "skip      build — compiled output; TOVI rebuilds it\n"
    "copy      custom_phrase.txt\n"
    "layer     default.custom.yaml → tovi/imported/default.custom.yaml\n"
    "layer     luna_pinyin.custom.yaml → tovi/imported/luna_pinyin.custom.yaml\n"
    "skip      luna_pinyin.userdb — live LevelDB; merged through sync snapshots instead\n"
    "layer     squirrel.custom.yaml → tovi/imported/tovi.custom.yaml\n"
    "skip      squirrel.yaml — Squirrel frontend defaults; TOVI ships tovi.yaml\n"
    "snapshots sync/*/*.userdb.txt → sync/ (merged after deploy)\n";

std::string importArguments(const fs::path& source, const fs::path& user) {
    // Paths are quoted because the arguments are a piece of shell text.
    return "import-squirrel --from " + quoted(source) + " " + workspaceArguments(user);
}

} // namespace

TEST(ImportSquirrel, ImportsASquirrelFolderDeploysItAndMergesItsSnapshots) {
    test::TempDir root;
    const fs::path source = makeSquirrelFolder(root.path());
    // The folder isn't created here, so the check after the dry run can tell whether planning
    // alone wrote anything.
    const fs::path user = root / "TOVI";

    const auto dryRun = runTovi(importArguments(source, user) + " --dry-run");
    ASSERT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_EQ(dryRun.out, planText);
    EXPECT_FALSE(fs::exists(user));

    const auto outcome = runTovi(importArguments(source, user));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The real run repeats the dry run's plan word for word. The counts follow from it:
    // custom_phrase.txt is the one entry, the three "layer" lines are the layers, and the file
    // under sync/mac-1 is the snapshot.
    EXPECT_EQ(outcome.out, planText +
                               "imported 1 entries, 3 custom layers, 1 snapshots\n"
                               "carried over color schemes: moss\n"
                               "kept the imported schema list: luna_pinyin\n"
                               "deploy: ok (luna_pinyin)\n"
                               "merged user dictionary snapshots: 1/1\n");
    EXPECT_EQ(outcome.err.find("warning:"), std::string::npos) << outcome.err;

    {
        // Each check covers another part of the import: "tovi" the phrase table, the seven
        // candidates the luna_pinyin layer, and 擬豪 in first place the merged snapshot, since the
        // dictionary lacks that phrase.
        auto session = test::sessionOn(user, "luna_pinyin");
        EXPECT_EQ(firstPage(*session, "tovi").front(), "托维输入法");
        const auto page = firstPage(*session, "nihao");
        EXPECT_EQ(page.size(), 7u);
        EXPECT_EQ(page.front(), "擬豪");
        RimeEngine::shared().finalize();
    }

    const ConfigValue built = ConfigValue::load(user / "build/tovi.yaml");
    // Asserted, because the two lines below dereference both values.
    ASSERT_TRUE(built.valueAt("style/color_scheme") && built.valueAt("preset_color_schemes/moss/name"));
    EXPECT_EQ(built.valueAt("style/color_scheme")->stringValue(), "moss");
    EXPECT_EQ(built.valueAt("preset_color_schemes/moss/name")->stringValue(), "Moss");

    const auto report = nlohmann::json::parse(test::readFile(user / "tovi/import-report.json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Snapshots are reported relative to the sync folder, with the device's folder name in front.
    EXPECT_EQ(report["snapshots"], nlohmann::json::array({"mac-1/luna_pinyin.userdb.txt"}));
    for (const char* skipped : {"README.md", ".DS_Store", "squirrel.yaml"}) EXPECT_FALSE(fs::exists(user / skipped));
    EXPECT_NE(test::readFile(user / "build/default.yaml"), "stale: true\n");
}

TEST(ImportSquirrel, RefusesWhileTheWorkspaceIsLockedButStillShowsThePlan) {
    test::TempDir root;
    const fs::path source = makeSquirrelFolder(root.path());
    const fs::path user = root / "TOVI";
    // Held until the test ends, so both runs below meet a locked workspace.
    const auto lock = WorkspaceLock::acquire(TOVIPaths(user), false);
    ASSERT_TRUE(lock);

    const auto refused = runTovi(importArguments(source, user));
    EXPECT_EQ(refused.status, 64);
    // Not even the plan is printed: the lock is refused before any output, while a dry run needs
    // no lock.
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.starts_with("Error: 另一个部署/导入正在进行（输入法或其他 tovi 进程），请稍后重试。\n"))
        << refused.err;

    const auto dryRun = runTovi(importArguments(source, user) + " --dry-run");
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_EQ(dryRun.out, planText);
    EXPECT_FALSE(fs::exists(user / "tovi/import-report.json"));
}

TEST(ImportSquirrel, NoDeployStopsAfterTheSummaryAndASecondImportMergesIntoTheFirst) {
    test::TempDir root;
    const fs::path source = root / "Rime";
    test::writeFile(source / "custom_phrase.txt", "# Rime table\n一\tyi\n");
    const fs::path user = root / "TOVI";

    const auto first = runTovi(importArguments(source, user) + " --no-deploy");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "copy      custom_phrase.txt\nimported 1 entries, 0 custom layers, 0 snapshots\n");
    // A missing sync folder is only a warning on standard error; the status stays 0.
    EXPECT_EQ(first.err, "warning: 导入源没有 sync 目录，学习到的词频不会迁移。\n");
    EXPECT_FALSE(fs::exists(user / "build"));

    // A second folder that was once a TOVI workspace itself.
    const fs::path second = root / "Old";
    // 一 is already in the workspace and 二 is new, so a correct merge adds exactly one row.
    test::writeFile(second / "custom_phrase.txt", "# Rime table\n一\tyi\n二\ter\n");
    test::writeFile(second / "tovi/features.json", "{\"old\": true}");
    // Differs from the source's features.json, so the check below can tell whether the workspace's
    // own file was kept.
    test::writeFile(user / "tovi/features.json", "{}");
    // Replaces the imported table with one a user has edited by hand, with a blank line and a
    // comment that the merge has to preserve.
    test::writeFile(user / "custom_phrase.txt", "# Rime table\n一\tyi\n\n# 手写的注释\n");
    const auto again = runTovi(importArguments(second, user) + " --no-deploy");
    ASSERT_EQ(again.status, 0) << again.err;
    // The plan says "copy" for a merged file too; only the report tells the two apart.
    EXPECT_EQ(again.out,
              "copy      custom_phrase.txt\n"
              "skip      tovi — TOVI workspace folder; kept as it is\n"
              "imported 1 entries, 0 custom layers, 0 snapshots\n");
    EXPECT_EQ(test::readFile(user / "tovi/features.json"), "{}");
    // The merge keeps the comment and the blank line where they stood, and
    // writes librime's marker under the last comment, which lacks it.
    EXPECT_EQ(test::readFile(user / "custom_phrase.txt"), "# Rime table\n一\tyi\n\n# 手写的注释\n# no comment\n二\ter\n");
    // "+1" counts the rows that were added: 二 alone, because 一 was there before.
    EXPECT_EQ(SquirrelImporter::Report::load(TOVIPaths(user))->copied,
              std::vector<std::string>{"custom_phrase.txt (merged +1)"});
}

TEST(ImportSquirrel, RefusesToMergeMoreThan256SnapshotsAfterImportingThem) {
    test::TempDir root;
    const fs::path source = root / "Rime";
    test::writeFile(source / "default.custom.yaml", onlyLunaPinyin);
    // One more than the limit of 256. The files are spread over three device folders, at most 86
    // in each, so the limit must count all devices together. The number in each file name keeps
    // files of the same device apart.
    for (int i = 0; i < 257; ++i)
        test::writeFile(source / "sync" / ("device-" + std::to_string(i % 3)) /
                            ("luna_pinyin" + std::to_string(i) + ".userdb.txt"),
                        snapshot());
    const fs::path user = root / "TOVI";

    const auto outcome = runTovi(importArguments(source, user));
    EXPECT_EQ(outcome.status, 64);
    // The limit stops only the merge. All 257 snapshots have been imported and the deploy has
    // succeeded by then, yet the command ends with 64.
    EXPECT_NE(outcome.out.find("imported 0 entries, 1 custom layers, 257 snapshots\n"), std::string::npos);
    EXPECT_TRUE(outcome.out.ends_with("deploy: ok (luna_pinyin)\n")) << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with("Error: 词频快照超过单次导入上限 256 份，请分批导入。\n")) << outcome.err;
}

TEST(ImportSquirrel, ReportsSnapshotsThatCanNotBeMerged) {
    test::TempDir root;
    const fs::path source = root / "Rime";
    test::writeFile(source / "default.custom.yaml", onlyLunaPinyin);
    // Two good snapshots and a broken one, in two device folders: the broken one mustn't keep the
    // others from being merged, hence 2/3.
    test::writeFile(source / "sync/a/luna_pinyin.userdb.txt", snapshot());
    test::writeFile(source / "sync/b/broken.userdb.txt", "not a snapshot\n");
    test::writeFile(source / "sync/b/luna_pinyin.userdb.txt", snapshot());
    const fs::path user = root / "TOVI";

    const auto outcome = runTovi(importArguments(source, user));
    EXPECT_EQ(outcome.status, 64);
    EXPECT_TRUE(outcome.out.ends_with("merged user dictionary snapshots: 2/3\n")) << outcome.out;
    // librime logs its own complaint about the broken file first.
    EXPECT_NE(outcome.err.find("Error: 词频快照合并失败 1 份（b/broken.userdb.txt），配置已导入。\n"), std::string::npos)
        << outcome.err;
    // The failure is also saved in the report, so it can still be read after the command's output
    // is gone.
    EXPECT_EQ(SquirrelImporter::Report::load(TOVIPaths(user))->warnings,
              std::vector<std::string>{SquirrelImporter::Report::mergeFailed(1)});
}

TEST(ImportSquirrel, ImportsWhatItCanAndSaysWhyItLeftTheRest) {
    test::TempDir root;
    const fs::path source = root / "Rime";
    test::writeFile(root / "dotfiles/default.custom.yaml", onlyLunaPinyin);
    // The symbolic links need an existing parent folder, and no file has been written to the
    // source yet.
    fs::create_directories(source);
    fs::create_symlink(root / "dotfiles/default.custom.yaml", source / "default.custom.yaml");
    fs::create_symlink(root / "dotfiles", source / "opencc");
    // Opening a FIFO for reading blocks until a writer appears, so the import would hang here if
    // it didn't look at the file type first.
    ASSERT_EQ(::mkfifo((source / "pipe.txt").c_str(), 0600), 0);
    // Ends in ".custom.yaml" like a layer, but its leading dot counts first and it is skipped as
    // hidden.
    test::writeFile(source / "..custom.yaml", "patch: {}\n");
    test::writeFile(source / "custom_phrase.txt", "# Rime table\n一\tyi\n");
    const fs::path user = root / "TOVI";

    const auto outcome = runTovi(importArguments(source, user) + " --no-deploy");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "skip      ..custom.yaml — hidden file or folder, not Rime data\n"
              "copy      custom_phrase.txt\n"
              "layer     default.custom.yaml → tovi/imported/default.custom.yaml\n"
              "skip      opencc — symbolic link to a folder; not followed\n"
              "skip      pipe.txt — special file (FIFO, socket or device), not Rime data\n"
              "imported 1 entries, 1 custom layers, 0 snapshots\n"
              "kept the imported schema list: luna_pinyin\n");
    // symlink_status doesn't follow links, so this fails if the import recreated the link instead
    // of copying the content it points to.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user / "tovi/imported/default.custom.yaml")));
    EXPECT_EQ(test::readFile(user / "tovi/imported/default.custom.yaml"), onlyLunaPinyin);
}

TEST(ImportSquirrel, PrintsNamesWithTheirControlCharactersEscaped) {
    test::TempDir root;
    const fs::path source = root / "Rime";
    // The line break in this name would print a second, invented plan line if it weren't escaped.
    test::writeFile(source / "a.txt\nskip      sync — forged", "x\n");
    // ESC [2J is the terminal sequence that clears the screen.
    test::writeFile(source / "b\x1b[2J.txt", "x\n");
    // The file holds a backslash and an r inside YAML double quotes, which the parser turns into a
    // carriage return. The expected output has the two characters again, this time as the tool's
    // own escape.
    test::writeFile(source / "installation.yaml", "sync_dir: \"" + (root / "Sync").string() + "\\rX\"\n");

    const auto outcome = runTovi(importArguments(source, root / "TOVI") + " --no-deploy");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "copy      a.txt\\nskip      sync — forged\n"
              "copy      b\\u{1B}[2J.txt\n"
              "skip      installation.yaml — per-installation identity\n"
              "snapshots " + (root / "Sync\\rX").string() + "/*/*.userdb.txt → sync/ (merged after deploy)\n"
              "imported 2 entries, 0 custom layers, 0 snapshots\n");
    EXPECT_EQ(outcome.err, "warning: " + std::string(SquirrelImporter::syncUnreadableWarning) +
                               (root / "Sync\\rX").string() + "\nwarning: " + SquirrelImporter::noSnapshotsWarning("") + "\n");
}

TEST(ImportSquirrel, AnInterruptedCopyLeavesNoPartialFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        test::TempDir root;
        const fs::path source = root / "Rime";
        const fs::path user = root / "TOVI";
        test::writeFile(source / "big.bin", "");
        // Sets the size to 512 MiB without writing the content, so the test itself spends little
        // time on it.
        fs::resize_file(source / "big.bin", 512ull << 20);  // long enough to copy for a signal to land

        test::BackgroundRun run(test::toviCommand(importArguments(source, user) + " --no-deploy"));
        // Looks for an entry whose name starts with ".tovi-", the sign of a copy in progress. The
        // error code overloads matter: the user folder may not exist yet, or may change during the
        // iteration, and either case must give false instead of an exception.
        const auto partial = [&] {
            std::error_code error;
            for (fs::directory_iterator it(user, error), end; !error && it != end; it.increment(error))
                if (it->path().filename().string().starts_with(".tovi-")) return true;
            return false;
        };
        // Polls about once a millisecond, for 10000 tries or roughly ten seconds at least, so a
        // command that never starts copying fails the assertion below instead of hanging the test.
        for (int tries = 0; !partial() && tries < 10000; ++tries) usleep(1000);
        ASSERT_TRUE(partial());
        ::kill(run.pid, signal);
        // A stopped run ends with 128 plus the signal: 130 for SIGINT and 143 for SIGTERM.
        EXPECT_EQ(run.wait(), 128 + signal) << run.out << run.err();
        EXPECT_FALSE(partial());
        // The final name must not appear for an unfinished copy, or a truncated file would look
        // like an imported one.
        EXPECT_FALSE(fs::exists(user / "big.bin"));
        EXPECT_FALSE(fs::exists(user / "tovi/import-report.json"));
    }
}

// Without "--from" the folder is the first of this machine's RIME folders that
// holds RIME data (here IBus's, Fcitx 5's holding only what its engine wrote);
// with none, the command says so and names no folder of another platform.
TEST(ImportSquirrel, WithoutAFolderItTakesTheFirstRimeFolderOfThisMachine) {
    test::TempDir home;
    const fs::path user = home / "Workspace";
    // These are arguments for env: -u removes a variable and HOME moves to the temporary folder.
    // Otherwise the search could find the RIME folder of whoever runs the tests.
    const std::string environment = "-u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME=" + quoted(home.path());
    const std::string arguments = "import-squirrel --dry-run " + workspaceArguments(user);

    const auto none = runTovi(arguments, environment);
    EXPECT_EQ(none.status, 64) << none.out << none.err;
    EXPECT_NE(none.err.find("这台电脑上没有找到可导入的 RIME 目录"), std::string::npos) << none.err;
    // "Library" would come from a macOS path, which is of no help on this machine.
    EXPECT_EQ(none.err.find("Library"), std::string::npos) << none.err;

    // installation.yaml alone is what the engine writes by itself, so this folder doesn't count as
    // holding data and the search goes on to the next one.
    test::writeFile(home / ".local/share/fcitx5/rime/installation.yaml", "installation_id: \"abc\"\n");
    test::writeFile(home / ".config/ibus/rime/default.custom.yaml", onlyLunaPinyin);
    const auto outcome = runTovi(arguments, environment);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The single line also proves which folder was taken: Fcitx 5's would have given a "skip" line
    // for installation.yaml.
    EXPECT_EQ(outcome.out, "layer     default.custom.yaml → tovi/imported/default.custom.yaml\n");
    EXPECT_FALSE(fs::exists(home / "Library"));
}
