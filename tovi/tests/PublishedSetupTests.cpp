// A published RIME setup in the frontend's folder (its own default.yaml and
// schema list, its own double-pinyin schemas, dictionaries in subfolders):
// taking it over keeps what the user types, backs up everything it builds
// from, and a deploy with nothing changed leaves it as it is.

#include "RimeKit/RimeEngine.h"
#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "tovi/tests/InProcessSession.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> setupSchemas{"ice_pinyin",          "double_pinyin",         "double_pinyin_abc",
                                            "double_pinyin_mspy",  "double_pinyin_sogou",   "double_pinyin_flypy",
                                            "double_pinyin_ziguang", "double_pinyin_jiajia", "t9"};

fs::path fixture() { return fs::path(TOVI_TEST_SOURCE_DIR) / "TOVICore/tests/Fixtures/PublishedSetup"; }

std::vector<std::string> builtSchemaList(const fs::path& folder) {
    std::vector<std::string> ids;
    const auto built = ConfigValue::loadIfReadable(folder / "build/default.yaml");
    const ConfigValue* list = built ? built->valueAt("schema_list") : nullptr;
    if (list && list->listValue())
        for (const ConfigValue& item : *list->listValue())
            if (const ConfigValue* id = item["schema"]) ids.push_back(id->stringValue().value_or(""));
    return ids;
}

// The file names of the build.
std::vector<std::string> builtFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "build")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Inode and modification time of every file below the folder: a file written
// again, even with the same bytes, differs in one of them.
std::map<std::string, std::pair<ino_t, int64_t>> fileIdentities(const fs::path& folder) {
    std::map<std::string, std::pair<ino_t, int64_t>> identities;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &info) != 0) continue;
        identities[entry.path().lexically_relative(folder).string()] = {
            info.st_ino, int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
    }
    return identities;
}

// A home whose Fcitx 5 RIME folder holds the published setup; no input method
// runs, so the tool's default workspace is that folder.
class PublishedSetup : public testing::Test {
protected:
    void SetUp() override {
        const auto installed = RimeFrontend::installed();
        if (!installed || installed->kind != RimeFrontend::Kind::fcitx5) GTEST_SKIP() << "needs fcitx5-rime installed";
        fs::create_directories(rime());
        fs::copy(fixture(), rime(), fs::copy_options::recursive);
    }

    fs::path rime() const { return home_ / ".local/share/fcitx5/rime"; }
    fs::path backups() const { return home_ / ".local/share/tovi/backups"; }
    const fs::path& home() const { return home_.path(); }

    test::ToviOutcome run(const std::string& arguments, const std::string& extraEnvironment = "") const {
        const std::string& home = home_.path().string();
        const std::string environment = "-u TOVI_USER_DIR HOME='" + home + "' XDG_DATA_HOME='" + home +
                                        "/.local/share' XDG_CONFIG_HOME='" + home + "/.config' XDG_STATE_HOME='" +
                                        home + "/.local/state' DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent " +
                                        extraEnvironment;
        return test::runTovi(arguments + " --shared-dir " + test::quoted(test::sharedSupport()), environment);
    }

private:
    test::TempDir home_;
};

} // namespace

TEST_F(PublishedSetup, TakingItOverKeepsItsSchemaListAndItsOwnSwitches) {
    const auto first = run("set menu.page_size 8 --deploy");
    ASSERT_EQ(first.status, 0) << first.err;
    std::string said;
    for (const std::string& id : setupSchemas) said += (said.empty() ? "" : "、") + id;
    EXPECT_NE(first.err.find("\n保留了这个文件夹原有的输入方案列表（9 个）：" + said + "\n"), std::string::npos) << first.err;

    EXPECT_EQ(builtSchemaList(rime()), setupSchemas);
    const std::vector<std::string> built = builtFiles(rime());
    for (const std::string& id : setupSchemas) EXPECT_TRUE(test::contains(built, id + ".schema.yaml")) << id;
    EXPECT_TRUE(test::contains(built, "melt_eng.table.bin"));  // the English words, from en_dicts/
    // The setup's own default configuration, with the change laid over it.
    const auto defaults = ConfigValue::load(rime() / "build/default.yaml");
    EXPECT_EQ(defaults.valueAt("menu/page_size")->intValue(), 8);
    EXPECT_EQ(defaults.valueAt("switcher/caption")->stringValue(), "「方案选单」");

    // The double-pinyin schemas of these ids keep typing Simplified
    // characters: their third switch is the setup's "traditionalization".
    for (const std::string& id : {"double_pinyin", "double_pinyin_flypy"}) {
        SCOPED_TRACE(id);
        const auto schema = ConfigValue::load(rime() / ("build/" + id + ".schema.yaml"));
        EXPECT_EQ(schema.valueAt("switches/@2/name")->stringValue(), "traditionalization");
        const ConfigValue* reset = schema.valueAt("switches/@2/reset");
        EXPECT_TRUE(!reset || reset->intValue() == 0) << reset->yamlString();
        const auto session = test::sessionOn(rime(), id);
        const auto page = test::firstPage(*session, "vsgo");
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page.front(), "中国");
    }
    RimeEngine::shared().finalize();
}

TEST_F(PublishedSetup, ADeployWithNothingChangedWritesNothing) {
    ASSERT_EQ(run("deploy").status, 0);
    const auto settled = run("deploy");
    ASSERT_EQ(settled.status, 0) << settled.err;
    auto before = fileIdentities(rime());
    const auto again = run("deploy");
    ASSERT_EQ(again.status, 0) << again.err;
    auto after = fileIdentities(rime());
    // librime notes the time of every deploy in its state file; nothing else changes.
    before.erase("user.yaml");
    after.erase("user.yaml");
    EXPECT_EQ(after, before);
}

TEST_F(PublishedSetup, ABackupRestoredIntoAFreshHomeDeploysTheSameSchemas) {
    ASSERT_EQ(run("deploy").status, 0);
    const fs::path archive = home() / "setup.tovibackup";
    const BackupManager source(TOVIPaths(rime()), home() / "stats", backups());
    const auto manifest = source.create(archive, false, std::nullopt, std::chrono::system_clock::now());
    for (const char* member : {"rime/default.yaml", "rime/cn_dicts/base.dict.yaml", "rime/cn_dicts/ext.dict.yaml",
                               "rime/en_dicts/en.dict.yaml", "rime/symbols_v.yaml", "rime/symbols_caps_v.yaml",
                               "rime/recipe.yaml", "rime/lua/date_translator.lua", "rime/opencc/emoji.json",
                               "rime/tovi/generated/default.yaml"})
        EXPECT_TRUE(manifest.files.contains(member)) << member;

    const test::TempDir fresh;
    const fs::path restored = fresh / "rime";
    fs::create_directories(restored);
    const BackupManager target(TOVIPaths(restored), fresh / "stats", fresh / "backups");
    target.restore(target.open(archive), std::chrono::system_clock::now());
    const auto deployed = run("deploy --user-dir " + test::quoted(restored));
    ASSERT_EQ(deployed.status, 0) << deployed.err;
    EXPECT_EQ(builtSchemaList(restored), setupSchemas);
    EXPECT_EQ(builtFiles(restored), builtFiles(rime()));
}

TEST_F(PublishedSetup, AFolderTooLargeToBackUpIsNotTakenOver) {
    // Past what a backup can hold: one sparse file, nothing of it on disk.
    test::writeFile(rime() / "big.dict.yaml", "");
    fs::resize_file(rime() / "big.dict.yaml", BackupManager::maximumBytes + 1);
    const auto before = fileIdentities(rime());

    const auto refused = run("set menu.page_size 8");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("备份超过限制（最多 20000 个成员、展开后最多 512 MB）"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("没有写入任何文件"), std::string::npos) << refused.err;
    EXPECT_EQ(fileIdentities(rime()), before);
    EXPECT_FALSE(fs::exists(rime() / "tovi"));
    EXPECT_TRUE(!fs::exists(backups()) || fs::is_empty(backups()));
}

// A workspace named on an old place of earlier versions stays where it is,
// with the user's own patch.
TEST_F(PublishedSetup, AWorkspaceNamedOnAnOldPlaceKeepsItsFiles) {
    const fs::path old = home() / "Library/TOVI/Rime";
    test::writeFile(old / "default.custom.yaml", "patch:\n  menu/page_size: 7\n");
    const auto deployed = run("deploy", "TOVI_USER_DIR=" + test::quoted(old));
    ASSERT_EQ(deployed.status, 0) << deployed.err;
    EXPECT_EQ(ConfigValue::load(old / "build/default.yaml").valueAt("menu/page_size")->intValue(), 7);
    EXPECT_FALSE(fs::exists(home() / ".local/share/tovi/rime"));
}
