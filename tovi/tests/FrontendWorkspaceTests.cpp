// Without a user folder, tovi works on the RIME folder of the desktop's running
// frontend: the real fcitx5-rime makes and deploys it first, tovi backs it up
// once before its first write, keeps what is the user's, and the two deploy
// after each other without rebuilding anything.

#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// librime has finished every maintenance started so far, at least `atLeast`
// of them.
bool maintenanceDone(const test::RunningFramework& framework, size_t atLeast) {
    return framework.maintenancesEnded() >= atLeast && framework.maintenanceIdle();
}

// Asks the framework to deploy and waits until librime has done it. A
// framework still busy with the maintenance it started with may not answer
// in time: it is asked again.
bool deployAndWait(const test::RunningFramework& framework) {
    if (!test::eventually([&] { return maintenanceDone(framework, 0); }, 120s)) return false;
    const size_t before = framework.maintenancesEnded();
    const bool asked = test::eventually(
        [&] {
            try {
                framework.frontend().deploy();
                return true;
            } catch (const FrontendError&) {
                return false;
            }
        },
        120s);
    return asked && test::eventually([&] { return maintenanceDone(framework, before + 1); }, 120s);
}

// Inode and modification time of every built file: what a rebuild changes.
std::map<std::string, std::pair<ino_t, int64_t>> builtFiles(const fs::path& folder) {
    std::map<std::string, std::pair<ino_t, int64_t>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0)
            files[entry.path().filename().string()] = {
                status.st_ino, int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    }
    return files;
}

std::string installationID(const fs::path& folder) {
    const ConfigValue record = ConfigValue::load(folder / "installation.yaml");
    const ConfigValue* id = record["installation_id"];
    return id ? id->stringValue().value_or("") : "";
}

} // namespace

TEST(FrontendWorkspace, ToviTakesOverTheRunningFcitx5sFolderAfterABackupAndNeitherRebuildsForTheOther) {
    test::DesktopSession session;
    test::writeFcitxProfile(true);
    const fs::path rime = RimeFrontend{RimeFrontend::Kind::fcitx5}.userDataDir();
    // An fcitx5-rime user's own setup: their schema list (cangjie5 comes with
    // the schema catalogue in TOVI) and a page size.
    const std::string ownPatch =
        "patch:\n  schema_list:\n    - schema: luna_pinyin\n    - schema: cangjie5\n  menu/page_size: 7\n";
    test::writeFile(rime / "default.custom.yaml", ownPatch);
    test::writeFile(rime / "custom_phrase.txt", "托维\ttw\t1\n");

    test::RunningFramework fcitx(RimeFrontend::Kind::fcitx5);
    ASSERT_TRUE(deployAndWait(fcitx)) << fcitx.log();
    ASSERT_TRUE(fs::exists(rime / "build/cangjie5.schema.yaml")) << fcitx.log();
    const std::string id = installationID(rime);
    ASSERT_FALSE(id.empty());

    const std::string shared = "--shared-dir " + test::quoted(test::sharedSupport());
    const auto first = test::runTovi("deploy " + shared);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("\nschemas: luna_pinyin, cangjie5\n"), std::string::npos) << first.out;
    // One line says where the backup of the folder as it was went.
    const std::string notice = "首次写入 " + rime.string() + " 前，已把其中原有的文件备份到 ";
    const size_t said = first.err.find(notice);
    ASSERT_NE(said, std::string::npos) << first.err;
    const size_t from = said + notice.size();
    const fs::path archive = first.err.substr(from, first.err.find('\n', from) - from);
    // Kept with TOVI's data, not in the frontend's folder.
    EXPECT_EQ(archive.parent_path(), rime.parent_path().parent_path() / "tovi/backups");
    EXPECT_TRUE(fs::is_regular_file(archive)) << archive;

    // Nothing of the user's is lost.
    EXPECT_EQ(test::readFile(rime / "tovi/imported/default.custom.yaml"), ownPatch);
    EXPECT_NE(test::readFile(rime / "build/default.yaml").find("page_size: 7"), std::string::npos);
    EXPECT_EQ(test::readFile(rime / "custom_phrase.txt"), "托维\ttw\t1\n");
    EXPECT_EQ(installationID(rime), id);

    const auto second = test::runTovi("deploy " + shared);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("首次写入"), std::string::npos) << second.err;

    const auto afterTovi = builtFiles(rime / "build");
    ASSERT_TRUE(deployAndWait(fcitx)) << fcitx.log();
    const auto afterFcitx = builtFiles(rime / "build");
    // The frontend adds its own configuration, and rebuilds nothing of tovi's.
    for (const auto& [name, stamp] : afterTovi) EXPECT_EQ(afterFcitx.at(name), stamp) << name;

    ASSERT_EQ(test::runTovi("deploy " + shared).status, 0);
    EXPECT_EQ(builtFiles(rime / "build"), afterFcitx);
}
