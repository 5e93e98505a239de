/*
 * Runs the settings store against real files in temporary folders. The fixture tests lay down the
 * YAML that a build, a generated patch or a user leaves there, then compare what the store reads
 * back and what it writes. Steps inside a test build on one another, because files from earlier
 * steps stay in the folder and the store picks up outside changes to them. The last test needs no
 * fixture and runs the static list lookup over a table of small folders.
 */
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

using AppOption = SettingsStore::AppOption;
using Mode = AppOption::InitialMode;

class SettingsStoreWorkspaceTest : public testing::Test {
protected:
    test::TempDir user;
    // Members are initialised in the order they are declared, so the folder must stay above the
    // store that takes its path.
    SettingsStore store{TOVIPaths(user.path()), SettingCatalog()};

    // Bypasses the store and replaces the whole generated file. The text lands under "patch:" as
    // given, so callers indent it themselves.
    void writeGeneratedDefault(const std::string& patch) const {
        test::writeFile(user / "tovi/generated/default.yaml", "patch:\n" + patch);
    }
};

} // namespace

TEST_F(SettingsStoreWorkspaceTest, PendingSchemasPreferTheGeneratedList) {
    EXPECT_TRUE(store.pendingSchemas().empty());
    // Without a generated list the built one counts. Entries that aren't a map with a plain text
    // `schema` are dropped, which leaves one of these three.
    test::writeFile(user / "build/default.yaml", "schema_list:\n  - schema: built\n  - schema: [x]\n  - plain\n");
    EXPECT_EQ(store.pendingSchemas(), std::vector<std::string>{"built"});
    EXPECT_EQ(store.enabledSchemas(), std::vector<std::string>{"built"});

    // Once a generated list exists the build is ignored, and a repeated ID is kept twice instead
    // of merged.
    writeGeneratedDefault("  schema_list:\n    - schema: A\n    - plain\n    - schema: [x]\n    - schema: A\n");
    EXPECT_EQ(store.pendingSchemas(), (std::vector<std::string>{"A", "A"}));
    // A list of the wrong shape reads as empty; it doesn't bring back "built" from the build.
    writeGeneratedDefault("  schema_list: {schema: A}\n");
    EXPECT_TRUE(store.pendingSchemas().empty());

    // An empty selection is stored as an explicit empty list, which keeps the pending list from
    // falling back to the build. The enabled list still reads the build, which this call leaves as
    // it was.
    store.setEnabledSchemas({});
    EXPECT_EQ(store.layers().generatedValue(ConfigTarget::defaultConfig(), "schema_list"), ConfigValue(ConfigValue::List{}));
    EXPECT_TRUE(store.pendingSchemas().empty());
    EXPECT_EQ(store.enabledSchemas(), std::vector<std::string>{"built"});
}

// librime makes "<id>.schema.yaml" of every listed schema and stops the whole
// deploy at one it can't: such ids are refused when the list is written and
// left out when it is read.
TEST_F(SettingsStoreWorkspaceTest, SchemaIDsThatCanNotBeFileNamesAreRefusedAndSkipped) {
    // One character past the limit: the last step stores 235 without an error.
    const std::string tooLong(236, 'x');
    for (const std::string& id : {tooLong, std::string("a/b"), std::string(".."), std::string()}) {
        try {
            store.setEnabledSchemas({"luna_pinyin", id});
            ADD_FAILURE() << "accepted " << id;
        } catch (const ConfigLayers::LayerError& error) {
            EXPECT_EQ(error.description(), "方案 ID 不能用作文件名（为空、含 / 或太长）：“" + id + "”");
        }
    }
    // The valid ID passed along with each bad one hasn't been written either: a refused call
    // leaves no file behind.
    EXPECT_FALSE(fs::exists(user / "tovi/generated/default.yaml"));
    // Written straight to the file, past the check in setEnabledSchemas, so reading has to filter
    // by itself.
    writeGeneratedDefault("  schema_list:\n    - schema: " + tooLong + "\n    - schema: luna_pinyin\n");
    EXPECT_EQ(store.pendingSchemas(), std::vector<std::string>{"luna_pinyin"});
    store.setEnabledSchemas({std::string(235, 'x')});
}

TEST_F(SettingsStoreWorkspaceTest, AppOptionsRoundTripThroughTheFrontendLayer) {
    // Unset fields are left out of the map, but a chosen Chinese mode is written as `ascii_mode:
    // false`, which keeps it apart from no choice at all.
    EXPECT_EQ(AppOption({.bundleID = "a", .initialMode = Mode::Chinese, .noInline = true}).configValue(),
              ConfigValue::map({{"ascii_mode", false}, {"no_inline", true}}));
    EXPECT_EQ(AppOption({.bundleID = "a"}).configValue(), ConfigValue::map());

    const AppOption terminal{.bundleID = "org.gnu.Emacs", .initialMode = Mode::English, .vimMode = true};
    const AppOption editor{.bundleID = "com.example.editor", .asciiPunct = true};
    store.setAppOption(terminal);
    store.setAppOption(editor);
    EXPECT_EQ(store.appOptions(), (std::vector<AppOption>{terminal, editor}));
    EXPECT_TRUE(test::readFile(user / "tovi.custom.yaml").find("app_options/org.gnu.Emacs:") != std::string::npos);

    store.removeAppOption("org.gnu.Emacs");
    EXPECT_EQ(store.appOptions(), std::vector<AppOption>{editor});
    // Removal leaves an empty map under the app's key instead of deleting the key; reading skips
    // it just like `empty` in the build below.
    EXPECT_EQ(store.layers().generatedValue(ConfigTarget::frontend(), "app_options/org.gnu.Emacs"), ConfigValue::map());

    // Entries that aren't option maps are skipped; odd values read leniently.
    test::writeFile(user / "build/tovi.yaml", R"(app_options:
  scalar: 1
  list: [1]
  empty: {}
  odd: {ascii_mode: 1, no_inline: yes, vim_mode: true}
)");
    // The generated file still holds the editor entry, so it has to go for the result to come from
    // the build alone.
    fs::remove(user / "tovi/generated/tovi.yaml");
    // `1` and `yes` aren't taken as booleans, so both fields stay unset, while `vim_mode: true` is
    // kept.
    EXPECT_EQ(store.appOptions(), std::vector<AppOption>({{.bundleID = "odd", .vimMode = true}}));

    for (Mode mode : SettingsStore::allInitialModes)
        EXPECT_EQ(SettingsStore::initialModeFromRawValue(SettingsStore::rawValue(mode)), mode);
}

TEST_F(SettingsStoreWorkspaceTest, SyncDirKeepsTheRestOfTheInstallationRecord) {
    const fs::path file = user / "installation.yaml";
    EXPECT_EQ(store.installationInfo(), ConfigValue::map());
    // Clearing the directory with no record present still creates one, holding an empty map.
    store.setSyncDir(std::nullopt);
    EXPECT_EQ(test::readFile(file), "{}\n");

    test::writeFile(file, "# engine record\ninstallation_id: \"abc-123\"\nrime_version: 1.8.5\n");
    store.setSyncDir("/home/同步");
    // The other keys and their order survive the rewrite; the comment and the quotes don't.
    EXPECT_EQ(test::readFile(file), "installation_id: abc-123\nrime_version: 1.8.5\nsync_dir: /home/同步\n");
    EXPECT_EQ(store.syncDir(), "/home/同步");
    store.setSyncDir(std::nullopt);
    EXPECT_EQ(store.syncDir(), std::nullopt);
    EXPECT_EQ(store.installationInfo()["installation_id"]->stringValue(), "abc-123");

    // A record that exists but can't be read as a map is reported, never replaced.
    for (const std::string broken : {"installation_id: abc\n  bad: [\n", "- a list\n", "extra: {? [a, b] : 1}\n",
                                     "installation_id: [abc]\n", "sync_dir: {a: 1}\n"}) {
        test::writeFile(file, broken);
        EXPECT_THROW(store.setSyncDir("/x"), ConfigLayers::LayerError) << broken;
        EXPECT_EQ(test::readFile(file), broken);
    }
    // The last broken record is still on disk: reading it gives no directory, where writing threw.
    EXPECT_EQ(store.syncDir(), std::nullopt);
}

// The list a RIME folder already has is the user's: its own default.yaml,
// else its build when that holds a list of the user's, with a hand-written
// patch laid over either; a folder whose only list is the distribution's
// (built from it) has none.
TEST(SettingsStoreExistingSchemaList, IsTheListTheFolderBuildsFrom) {
    std::string distribution;
    for (const std::string& id : SettingsStore(TOVIPaths(TOVIPaths::rimeDataDir()), SettingCatalog()).pendingSchemas())
        distribution += "  - schema: " + id + "\n";
    const auto list = [](std::initializer_list<const char*> ids) {
        std::string text = "schema_list:\n";
        for (const char* id : ids) text += std::string("  - schema: ") + id + "\n";
        return text;
    };
    // Files are paths and texts inside the folder. In the addition case, [t9, ice] is added to
    // [ice] and gives ice, t9: an ID already listed isn't repeated.
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"own default.yaml", {{"default.yaml", list({"ice", "t9"})}}, {"ice", "t9"}},
        {"own default.yaml over a build", {{"default.yaml", list({"ice"})}, {"build/default.yaml", list({"old"})}}, {"ice"}},
        {"a build of the user's list", {{"build/default.yaml", list({"mine", "t9"})}}, {"mine", "t9"}},
        {"a build of the distribution's list", {{"build/default.yaml", "schema_list:\n" + distribution}}, {}},
        {"a hand-written list", {{"default.custom.yaml", "patch:\n  schema_list: [{schema: a}, {schema: b}]\n"}}, {"a", "b"}},
        {"a hand-written list replaces the own one",
         {{"default.yaml", list({"ice"})}, {"default.custom.yaml", "patch:\n  schema_list: [{schema: a}, {schema: b}]\n"}},
         {"a", "b"}},
        {"a hand-written addition",
         {{"default.yaml", list({"ice"})}, {"default.custom.yaml", "patch:\n  schema_list/+: [{schema: t9}, {schema: ice}]\n"}},
         {"ice", "t9"}},
        {"an unreadable patch adds nothing", {{"default.yaml", list({"ice"})}, {"default.custom.yaml", "patch: [\n"}}, {"ice"}},
        {"no list but other settings", {{"default.yaml", "menu:\n  page_size: 7\n"}}, {}},
    };
    for (const auto& [name, files, expected] : cases) {
        SCOPED_TRACE(name);
        test::TempDir folder;
        for (const auto& [file, text] : files) test::writeFile(folder / file, text);
        EXPECT_EQ(SettingsStore::existingSchemaList(folder.path()), expected);
    }
}
