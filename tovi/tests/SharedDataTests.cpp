// librime compiles a workspace with the data the desktop's RIME frontend
// compiles with, so that every schema it serves deploys through tovi and
// neither rebuilds what the other built.

#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "TOVICore/Workspace/TOVIPaths.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;
using test::runTovi;
using test::workspaceArguments;

namespace {

// What a rewrite of a built file changes: its inode (librime writes a new
// file) or its modification time.
using Snapshot = std::map<std::string, std::pair<ino_t, int64_t>>;

Snapshot snapshot(const fs::path& folder) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0)
            files[fs::relative(entry.path(), folder).string()] = {
                status.st_ino, int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    }
    return files;
}

std::vector<std::string> rewritten(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> names;
    for (const auto& [name, stamp] : after) {
        const auto old = before.find(name);
        if (old == before.end() || old->second != stamp) names.push_back(name);
    }
    return names;
}

// A full-check deploy as fcitx5-rime and ibus-rime start it: the system's RIME
// data as the shared folder, librime's own default prebuilt folder.
void deployAsTheFrontend(const fs::path& userDir, const fs::path& logDir) {
    RimeEngine& engine = RimeEngine::shared();
    engine.initialize(RimeTraits{
        .sharedDataDir = TOVIPaths::rimeDataDir(),
        .userDataDir = userDir,
        .logDir = logDir,
        .stagingDir = std::nullopt,
        .prebuiltDataDir = std::nullopt,
        .appName = "rime.fcitx-rime",
        .distributionName = "Rime",
        .distributionCodeName = "fcitx-rime",
        .distributionVersion = "5.0.15",
        .minLogLevel = 2,
    });
    engine.deployAndWait(true);
    engine.finalize();
    MainQueue::shared().drain();
}

const char* kFrontendUsersList = "patch:\n"
                                 "  schema_list:\n"
                                 "    - schema: luna_pinyin_simp\n"
                                 "    - schema: cangjie5\n"
                                 "    - schema: wubi86\n"
                                 "    - schema: terra_pinyin\n"
                                 "    - schema: bopomofo\n";

} // namespace

TEST(SharedData, EverySchemaOfTheSystemsRimeDataDeploysFromTheUsersOwnList) {
    test::TempDir user;
    test::writeFile(user / "default.custom.yaml", kFrontendUsersList);
    // These come with the schema catalogue: the assembled shared data leaves them out.
    for (const char* schema : {"cangjie5", "wubi86", "terra_pinyin", "bopomofo"})
        ASSERT_FALSE(fs::exists(test::sharedSupport() / (std::string(schema) + ".schema.yaml"))) << schema;

    const auto outcome = runTovi("deploy " + workspaceArguments(user.path()));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("\nschemas: luna_pinyin_simp, cangjie5, wubi86, terra_pinyin, bopomofo\n"),
              std::string::npos)
        << outcome.out;
    for (const char* schema : {"luna_pinyin_simp", "cangjie5", "wubi86", "terra_pinyin", "bopomofo"})
        EXPECT_TRUE(fs::exists(user / "build" / (std::string(schema) + ".schema.yaml"))) << schema;
    // The shipped frontend configuration is compiled from the user folder.
    EXPECT_EQ(test::readFile(user / "tovi.yaml"), test::readFile(test::sharedSupport() / "tovi.yaml"));
    EXPECT_TRUE(fs::exists(user / "build/tovi.yaml"));
}

TEST(SharedData, TheFrontendAndToviRebuildNothingAfterEachOther) {
    test::TempDir dir;
    const fs::path user = dir / "user";
    test::writeFile(user / "default.custom.yaml", kFrontendUsersList);
    fs::create_directories(dir / "logs");

    // The frontend's folder as the user left it, then taken over by tovi.
    deployAsTheFrontend(user, dir / "logs");
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user)).status, 0);
    // A second deploy settles what the first one changed (the managed patch
    // files replace the user's own).
    const auto settled = runTovi("deploy " + workspaceArguments(user));
    ASSERT_EQ(settled.status, 0) << settled.err;
    const Snapshot afterTovi = snapshot(user / "build");
    ASSERT_TRUE(afterTovi.contains("cangjie5.table.bin"));

    deployAsTheFrontend(user, dir / "logs");
    const Snapshot afterFrontend = snapshot(user / "build");
    EXPECT_EQ(rewritten(afterTovi, afterFrontend), std::vector<std::string>{});

    const auto again = runTovi("deploy " + workspaceArguments(user));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(rewritten(afterFrontend, snapshot(user / "build")), std::vector<std::string>{});
}

TEST(SharedData, TheShippedFrontendConfigurationInTheUserFolderIsKeptCurrent) {
    test::TempDir user;
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user.path())).status, 0);
    const Snapshot first = snapshot(user.path());

    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user.path())).status, 0);
    // Unchanged, it is left as it was, so librime has nothing to rebuild.
    EXPECT_EQ(snapshot(user.path()).at("tovi.yaml"), first.at("tovi.yaml"));

    test::writeFile(user / "tovi.yaml", "config_version: \"0.1\"\n");
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user.path())).status, 0);
    EXPECT_EQ(test::readFile(user / "tovi.yaml"), test::readFile(test::sharedSupport() / "tovi.yaml"));
    EXPECT_NE(test::readFile(user / "build/tovi.yaml").find("color_scheme: tovi_light"), std::string::npos);
}
