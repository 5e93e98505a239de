/*
 * Runs `tovi sync` on temporary workspaces and checks its exit status, its messages and what it
 * leaves in the sync folder. The record installation.yaml steers it: sync_dir gives the place, and
 * installation_id names the folder for this installation's copies inside it. Some tests also run
 * librime in their own process, to teach a phrase or look at candidates; that engine must be
 * finalized before the tool opens the same user dictionaries, unless the conflict is what is
 * tested. The later tests hinder the writing with bad paths, file size limits and signals, and
 * then look for partial copies.
 */
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/tests/InProcessSession.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace tovi;
namespace fs = std::filesystem;
using test::firstPage;
using test::runTovi;
using test::workspaceArguments;

namespace {

// Needs a record that already has the key, so call it after a deploy or sync has written one. An
// id that isn't a string gives an empty result.
std::string installationID(const fs::path& userDir) {
    return ConfigValue::load(userDir / "installation.yaml")["installation_id"]->stringValue().value_or("");
}

} // namespace

// The phrase travels in two steps: the first workspace's sync writes a snapshot to the shared
// folder, then the second workspace's sync reads it from there. Swapping the two sync commands
// would leave the second workspace without the phrase.
TEST(Sync, CarriesALearnedPhraseToAnotherWorkspaceThroughTheSyncFolder) {
    test::TempDir first, second, syncFolder;
    for (const fs::path& user : {first.path(), second.path()}) {
        SettingsStore(TOVIPaths(user), SettingCatalog()).setSyncDir(syncFolder.path().string());
        ASSERT_EQ(runTovi("deploy " + workspaceArguments(user)).status, 0);
    }

    {
        // Picking 擬 and then 豪 for "nihao" teaches the phrase 擬豪, which the
        // dictionary doesn't have.
        auto session = test::sessionOn(first.path(), "luna_pinyin");
        test::type(*session, "nihao");
        // Indexes count from 0, so this is the fifth candidate. Picking it uses up "ni", and the
        // next list is for the remaining "hao". Both positions depend on the dictionary in the
        // shared data; if it changes, these checks stop the test before it teaches something else.
        ASSERT_EQ(session->context().candidates.at(4).text, "擬");
        ASSERT_TRUE(session->selectCandidate(4));
        ASSERT_EQ(session->context().candidates.at(3).text, "豪");
        ASSERT_TRUE(session->selectCandidate(3));
        ASSERT_EQ(session->consumeCommit(), "擬豪");
        // Closes the user dictionary, which the sync process below could not use while this
        // process holds it.
        RimeEngine::shared().finalize();
    }
    {
        auto session = test::sessionOn(second.path(), "luna_pinyin");
        // The starting point: without this check the phrase at the end might have been there all
        // along.
        ASSERT_NE(firstPage(*session, "nihao").front(), "擬豪");
        RimeEngine::shared().finalize();
    }

    const auto synced = runTovi("sync " + workspaceArguments(first.path()));
    ASSERT_EQ(synced.status, 0) << synced.err;
    const fs::path firstSnapshots = syncFolder / installationID(first.path());
    EXPECT_EQ(synced.out, "synced with " + firstSnapshots.string() + "\n");
    EXPECT_NE(test::readFile(firstSnapshots / "luna_pinyin.userdb.txt").find("擬豪"), std::string::npos);

    const auto pickedUp = runTovi("sync " + workspaceArguments(second.path()));
    ASSERT_EQ(pickedUp.status, 0) << pickedUp.err;
    EXPECT_EQ(pickedUp.out, "synced with " + (syncFolder / installationID(second.path())).string() + "\n");
    // With equal ids both workspaces would use one folder and overwrite each other's snapshots.
    EXPECT_NE(installationID(second.path()), installationID(first.path()));

    auto session = test::sessionOn(second.path(), "luna_pinyin");
    EXPECT_EQ(firstPage(*session, "nihao").front(), "擬豪");
}

// The workspace is empty and was never deployed; the sync itself creates installation.yaml. That
// is why the id is read only after the command.
TEST(Sync, UsesTheSyncFolderInsideTheWorkspaceByDefault) {
    test::TempDir user;
    const auto outcome = runTovi("sync " + workspaceArguments(user.path()));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const fs::path snapshots = user / "sync" / installationID(user.path());
    EXPECT_EQ(outcome.out, "synced with " + snapshots.string() + "\n");
    EXPECT_TRUE(fs::exists(snapshots / "installation.yaml"));
}

TEST(Sync, RefusesWhileAnotherProcessHoldsTheWorkspaceLock) {
    test::TempDir user;
    // The lock belongs to this variable and has to stay in scope while the tool runs.
    const auto lock = WorkspaceLock::acquire(TOVIPaths(user.path()), false);
    ASSERT_TRUE(lock);

    // Another program's lock is no usage mistake: no usage text, status 1.
    const auto outcome = runTovi("sync " + workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Error: 另一个部署/导入正在进行（输入法或其他 tovi 进程），请稍后重试。\n");
    // librime was never started on the workspace.
    EXPECT_FALSE(fs::exists(user / "installation.yaml"));
}

// Unlike in the first test the engine is deliberately not finalized before the sync, so the
// dictionary is still held by this process when the tool wants it.
TEST(Sync, FailsWhileAUserDictionaryIsOpenElsewhere) {
    test::TempDir user;
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user.path())).status, 0);
    // This process's session keeps luna_pinyin's user dictionary open.
    auto session = test::sessionOn(user.path(), "luna_pinyin");
    firstPage(*session, "nihao");

    const auto outcome = runTovi("sync " + workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    // Named with the program holding it (this one), and no usage text.
    std::string program = test::readFile("/proc/self/comm");
    // The kernel ends the name with a newline, which the message doesn't have.
    program.pop_back();
    EXPECT_EQ(outcome.err, "Error: sync failed: the user dictionary luna_pinyin.userdb is in use by another program (" +
                               program + ", pid " + std::to_string(::getpid()) + "); quit it, or let it sync\n");
}

// Each sync_dir here is empty or relative; "~" counts as relative too, since it is not expanded to
// the home folder. The command refuses before creating anything, and the record keeps its text.
TEST(Sync, RefusesASyncFolderOrInstallationIdThatWouldWriteElsewhere) {
    struct Case {
        std::string record;
        std::string message;
    };
    const Case cases[] = {
        {"sync_dir: \"\"\n", "sync_dir in %s must be an absolute path, not \"\""},
        {"sync_dir: rel\n", "sync_dir in %s must be an absolute path, not \"rel\""},
        {"sync_dir: \"~/s\"\n", "sync_dir in %s must be an absolute path, not \"~/s\""},
    };
    for (const Case& c : cases) {
        test::TempDir user, work;
        const fs::path record = user / "installation.yaml";
        test::writeFile(record, c.record);
        // Started from an empty folder, so that a relative path taken at its word would leave
        // something there to be found.
        const auto outcome = test::runShell("cd " + test::quoted(work.path()) + " && " + TOVI_EXECUTABLE + " sync " +
                                            workspaceArguments(user.path()) + " 2>&1");
        EXPECT_EQ(outcome.status, 64) << c.record;
        std::string message = c.message;
        // The path differs for each temporary workspace, so it is filled in for the placeholder at
        // run time.
        message.replace(message.find("%s"), 2, record.string());
        EXPECT_TRUE(outcome.out.starts_with("Error: " + message + "\n")) << outcome.out;
        EXPECT_TRUE(fs::is_empty(work.path())) << c.record;
        EXPECT_EQ(test::readFile(record), c.record);
        EXPECT_FALSE(fs::exists(user / "sync"));
    }
}

// Every command reads the record alike: an id that names no folder of its
// own, or two ids, stop deploy, dry run and sync the same way, and the record
// stays as it is.
TEST(Sync, EveryCommandRefusesAnInstallationIdThatNamesNoFolderOfItsOwn) {
    struct Case {
        std::string record;
        std::string shown;
    };
    // The second field is how the message shows the value: text in quotation marks, so that an
    // empty string stays visible, and 空值 for null, which YAML writes as "~" or as nothing at all.
    const Case cases[] = {
        {"installation_id: ../../../x\n", "“../../../x”"},
        {"installation_id: \"..\"\n", "“..”"},
        {"installation_id: \"\"\n", "“”"},
        {"installation_id: ~\n", "空值"},
        {"installation_id:\n", "空值"},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"sync", "deploy", "deploy --dry-run"}) {
            // A new workspace for every pair of command and record, so that a folder created by
            // one command can't be blamed on another.
            test::TempDir user;
            const fs::path record = user / "installation.yaml";
            test::writeFile(record, c.record);
            const auto outcome = runTovi(command + " " + workspaceArguments(user.path()));
            EXPECT_EQ(outcome.status, 1) << command << " " << c.record;
            EXPECT_TRUE(outcome.err.starts_with("Error: " + record.string() + " 中的 installation_id 是 " + c.shown +
                                                "：它必须是一个普通的名称"))
                << command << ": " << outcome.err;
            EXPECT_EQ(outcome.err.find("Usage"), std::string::npos) << outcome.err;
            EXPECT_EQ(test::readFile(record), c.record);
            EXPECT_FALSE(fs::exists(user / "build")) << command;
            EXPECT_FALSE(fs::exists(user / "sync")) << command;
        }
    }

    // Two ids: librime would take the last one; TOVI refuses to guess.
    test::TempDir user;
    // The repeated key makes the record count as unreadable, so the message speaks of parsing and
    // not of a bad name.
    test::writeFile(user / "installation.yaml", "installation_id: first\ninstallation_id: second\n");
    for (const std::string command : {"sync", "deploy"}) {
        const auto outcome = runTovi(command + " " + workspaceArguments(user.path()));
        EXPECT_EQ(outcome.status, 1) << command;
        EXPECT_TRUE(outcome.err.starts_with("Error: 无法解析 " + (user / "installation.yaml").string() + "：")) << command << ": " << outcome.err;
        EXPECT_FALSE(fs::exists(user / "sync"));
    }
}

// A folder written by hand is the user's text: its control characters are
// shown, not handed to the terminal.
TEST(Sync, ShowsTheSyncFolderWithoutItsControlCharacters) {
    // The folder name holds a real escape character. The record spells it "\e" inside double
    // quotes, which YAML turns into the byte 1B, so both describe the same folder. On disk the
    // name must keep that byte; only the printed line replaces it.
    test::TempDir user, place;
    const fs::path folder = place / "a\x1b[31mb";
    test::writeFile(user / "installation.yaml",
                    "installation_id: abc\nsync_dir: \"" + (place.path().string() + "/a\\e[31mb") + "\"\n");
    const auto outcome = runTovi("sync " + workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out, "synced with " + escapingControlCharacters((folder / "abc").string()) + "\n");
    EXPECT_TRUE(fs::is_directory(folder / "abc"));
}

TEST(Sync, ASyncFolderThatCanNotBeWrittenFailsAtOnceNamingIt) {
    test::TempDir user, place;
    test::writeFile(place / "file", "a file where a folder should be");
    // The first path runs through a regular file, so no folder can be created there. The second is
    // an existing folder in which the kernel lets nobody create files.
    for (const fs::path& folder : {place / "file/sync", fs::path("/proc")}) {
        SettingsStore(TOVIPaths(user.path()), SettingCatalog()).setSyncDir(folder.string());
        const auto outcome = runTovi("sync " + workspaceArguments(user.path()));
        EXPECT_EQ(outcome.status, 64) << folder;
        EXPECT_TRUE(outcome.err.starts_with("Error: cannot write the sync folder " + folder.string() + ": "))
            << outcome.err;
    }

    // A full disk: no file may grow (and the signal that would end the program is ignored).
    SettingsStore(TOVIPaths(user.path()), SettingCatalog()).setSyncDir((place / "sync").string());
    // An ignored signal stays ignored across exec, so in the tool a write beyond the limit returns
    // an error that it can report, where the default action of SIGXFSZ would kill it.
    const auto full = test::runShell("bash -c \"trap '' XFSZ; ulimit -f 0; exec " + std::string(TOVI_EXECUTABLE) +
                                     " sync " + workspaceArguments(user.path()) + " 2>&1\"");
    EXPECT_EQ(full.status, 64);
    EXPECT_TRUE(full.out.starts_with("Error: cannot write the sync folder " + (place / "sync").string() + ": "))
        << full.out;
}

// A first sync without limits creates the folder and its good copies. The second one fails while
// copying a phrase file that the first never saw, so that file must be absent, and the earlier
// copies must not have been emptied.
TEST(Sync, AFailedSyncLeavesNoPartialCopyBehind) {
    test::TempDir user, place;
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user.path())).status, 0);
    SettingsStore(TOVIPaths(user.path()), SettingCatalog()).setSyncDir((place / "sync").string());
    ASSERT_EQ(runTovi("sync " + workspaceArguments(user.path())).status, 0);
    const fs::path snapshots = place / "sync" / installationID(user.path());

    // Files may grow to 1 KiB only: the copy of a larger phrase file stops half way.
    std::string phrases;
    while (phrases.size() < 8192) phrases += "你好\tnihao\t1\n";
    // A line is 15 bytes, so the loop stops at 547 lines or 8205 bytes, well over the limit of 1
    // KiB that bash's "ulimit -f 1" sets.
    test::writeFile(user / "custom_phrase.txt", phrases);
    const auto outcome = test::runShell("bash -c \"trap '' XFSZ; ulimit -f 1; exec " + std::string(TOVI_EXECUTABLE) +
                                        " sync " + workspaceArguments(user.path()) + " 2>&1\"");
    EXPECT_EQ(outcome.status, 64) << outcome.out;
    EXPECT_NE(outcome.out.find("Error: sync failed; "), std::string::npos) << outcome.out;
    for (const auto& entry : fs::directory_iterator(snapshots)) {
        EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
        EXPECT_NE(entry.path().filename(), "custom_phrase.txt");
    }
}

// Stopped by Ctrl-C or SIGTERM at moments spread over its run, a sync finishes
// or stops before librime copies anything: every copy in the sync folder is whole.
TEST(Sync, AnInterruptedSyncLeavesOnlyWholeCopies) {
    test::TempDir user, place;
    const std::string workspace = workspaceArguments(user.path());
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    SettingsStore(TOVIPaths(user.path()), SettingCatalog()).setSyncDir((place / "sync").string());
    // Versions of one size, each line naming its version.
    const auto phrases = [](int version) {
        // Adding 10 keeps the number at two digits for versions 0 to 12, so every version has the
        // same length. A copy mixed from two versions would pass a size check, but not the
        // comparison of the text. The 4 MiB give the interruption time to land inside the copying.
        std::string text;
        while (text.size() < (4u << 20)) text += "你好" + std::to_string(version + 10) + "\tnihao\t1\n";
        return text;
    };
    test::writeFile(user / "custom_phrase.txt", phrases(0));
    // The measured run also makes the first copy, version 0, so there is a whole file in the sync
    // folder before any interruption.
    const auto span = test::runningTime(test::toviCommand("sync " + workspace));
    const fs::path copy = place / "sync" / installationID(user.path()) / "custom_phrase.txt";
    ASSERT_EQ(test::readFile(copy), phrases(0));

    constexpr int moments = 12;
    // The delay goes from 1/12 of the measured time up to all of it, so the last runs may well
    // finish; both outcomes are accepted below.
    for (int moment = 1; moment <= moments; ++moment) {
        test::writeFile(user / "custom_phrase.txt", phrases(moment));
        const int signal = moment % 2 ? SIGTERM : SIGINT;
        const int status = test::interruptAfter(test::toviCommand("sync " + workspace), span * moment / moments, signal);
        EXPECT_TRUE(status == 0 || status == 128 + signal) << "at moment " << moment << ": " << status;
        for (const auto& entry : fs::directory_iterator(copy.parent_path()))
            EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path() << " at moment " << moment;
        const std::string synced = test::readFile(copy);
        // Reads the two digits after 你好 in the first line: "你好12" is version 2. A run stopped
        // early leaves the copy of an earlier version, so any version up to the current one is
        // accepted, provided the whole text matches it.
        const int version = std::stoi(synced.substr(std::string("你好").size(), 2)) - 10;
        EXPECT_TRUE(version <= moment && synced == phrases(version)) << "at moment " << moment;
    }
}
