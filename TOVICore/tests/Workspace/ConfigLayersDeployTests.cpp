/*
 * Checks the work done just before a deploy: which configurations are reported as changed, how
 * that list passes from tovi/.dirty to tovi/.dirty.deploying, and how older settings layers are
 * migrated. Each test builds a temporary user folder, plants layer, list or build files in it,
 * calls ConfigLayers and reads the files back. A list handed over stays pending until markDeployed
 * removes it, so the order of prepareForDeploy and markDeployed decides what a later preparation
 * returns. Whole-folder snapshots show that a repeated run writes nothing.
 */
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// The callable holds a reference to the catalog and copies nothing, so the catalog must outlive
// each use of the returned source.
ConfigLayers::CatalogSource reading(const SettingCatalog& catalog) {
    return [&catalog]() -> const SettingCatalog& { return catalog; };
}

using Files = std::map<fs::path, std::pair<std::string, fs::file_time_type>>;

// Keeps the write time beside the text, so a file rewritten with the same bytes can still differ.
// Folders are not recorded.
Files snapshot(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path()] = {test::readFile(entry.path()), entry.last_write_time()};
    return files;
}

using Setting = SettingCatalog::Setting;

} // namespace

TEST(DeployPreparation, HandsTheChangedConfigurationsToTheDeploy) {
    test::TempDir user;
    const TOVIPaths paths(user.path(), std::nullopt, test::sharedSupport());
    const SettingsStore store(paths, SettingCatalog::bundled());
    const ConfigLayers layers(paths);
    const auto spelling = store.catalog().setting("spelling.n_l");
    // Stops the test here when the catalog lacks the setting, because the optional is dereferenced
    // further down.
    ASSERT_TRUE(spelling);

    // The first three belong to configurations that will change. The stroke build is the control:
    // nothing touches that schema, so its file must survive.
    for (const char* built : {"default.yaml", "luna_pinyin.schema.yaml", "tovi.yaml", "stroke.schema.yaml"})
        test::writeFile(user / "build" / built, "stale: true\n");
    store.setEnabledSchemas({"luna_pinyin"});
    store.set(7, *store.catalog().setting("menu.page_size"));
    store.set(true, *spelling, "luna_pinyin");

    // No setting is stored for the frontend here; its id joins the list because its managed file
    // is written for the first time.
    const auto ids = layers.prepareForDeploy({ConfigTarget::defaultConfig(), ConfigTarget::frontend()});
    EXPECT_EQ(ids, (std::vector<std::string>{"default", "luna_pinyin.schema", "tovi"}));
    // Ids are sorted and joined by newlines, with none after the last.
    EXPECT_EQ(test::readFile(user / "tovi/.dirty.deploying"), "default\nluna_pinyin.schema\ntovi");
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty"));
    EXPECT_TRUE(test::readFile(user / "tovi.custom.yaml").starts_with("# Managed by TOVI"));
    EXPECT_FALSE(fs::exists(user / "build/default.yaml"));
    EXPECT_FALSE(fs::exists(user / "build/luna_pinyin.schema.yaml"));
    EXPECT_FALSE(fs::exists(user / "build/tovi.yaml"));
    EXPECT_TRUE(fs::exists(user / "build/stroke.schema.yaml"));
    // The ids still count as dirty after the hand-over, since dirtyTargets reads both list files;
    // a deploy that never finishes loses nothing.
    EXPECT_EQ(layers.dirtyTargets(), (std::set<std::string>{"default", "luna_pinyin.schema", "tovi"}));

    layers.markDeployed();
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty.deploying"));
    // A second call finds no hand-over file and must accept that.
    EXPECT_NO_THROW(layers.markDeployed());

    // Nothing changed since: no ids, and only the (empty) hand-over is written.
    const Files before = snapshot(user.path());
    EXPECT_TRUE(layers.prepareForDeploy({ConfigTarget::defaultConfig(), ConfigTarget::frontend()}).empty());
    // Not const, because operator[] and erase below both need a mutable map.
    Files after = snapshot(user.path());
    EXPECT_EQ(after[user / "tovi/.dirty.deploying"].first, "");
    // The earlier snapshot was taken after markDeployed had removed this file, so it has to go
    // before the two maps can be equal.
    after.erase(user / "tovi/.dirty.deploying");
    EXPECT_EQ(after, before);
}

// The new hand-over is the union of both lists: {b.schema, tovi} left by the earlier deploy and
// {a.schema, b.schema} pending give a.schema, b.schema, tovi, with the duplicate b.schema listed
// once.
TEST(DeployPreparation, UnfinishedDeploysAreHandedOverAgain) {
    test::TempDir user;
    const ConfigLayers layers{TOVIPaths(user.path())};
    test::writeFile(user / "tovi/.dirty.deploying", "b.schema\ntovi");
    test::writeFile(user / "tovi/.dirty", "a.schema\nb.schema");
    test::writeFile(user / "build/a.schema.yaml", "x: 1\n");
    test::writeFile(user / "build/b.schema.yaml", "x: 1\n");

    // With no targets passed, the ids can come only from the two list files.
    EXPECT_EQ(layers.prepareForDeploy({}), (std::vector<std::string>{"a.schema", "b.schema", "tovi"}));
    EXPECT_FALSE(fs::exists(user / "build/a.schema.yaml"));
    EXPECT_FALSE(fs::exists(user / "build/b.schema.yaml"));
    EXPECT_EQ(test::readFile(user / "tovi/.dirty.deploying"), "a.schema\nb.schema\ntovi");
}

TEST(DeployPreparation, AFailedHandOverKeepsThePendingList) {
    test::TempDir user;
    const ConfigLayers layers{TOVIPaths(user.path())};
    test::writeFile(user / "tovi/.dirty", "default");
    test::writeFile(user / "tovi/.dirty.deploying/blocker", "");  // a folder can't be replaced by the list

    // The ids are returned even though the hand-over file can't be written, so the deploy can
    // still go ahead.
    EXPECT_EQ(layers.prepareForDeploy({}), std::vector<std::string>{"default"});
    // The pending list must stay, or the next preparation would no longer know about this change.
    EXPECT_EQ(test::readFile(user / "tovi/.dirty"), "default");
}

TEST(DeployPreparation, TheFirstFailingTargetEndsThePreparation) {
    test::TempDir user;
    const ConfigLayers layers{TOVIPaths(user.path())};
    // The two layers fail differently, which shows whose error arrives: a list as the patch is
    // NotAPatch, while the unclosed text in a.yaml is Unreadable.
    test::writeFile(user / "tovi/generated/b.yaml", "patch: [1]\n");
    test::writeFile(user / "tovi/generated/a.yaml", "patch: {x: [\n");
    test::writeFile(user / "tovi/.dirty", "default");
    try {
        // Schema b is passed first, yet the error expected is the one for a: targets are not
        // worked through in the caller's order.
        layers.prepareForDeploy({ConfigTarget::schema("b"), ConfigTarget::schema("a"), ConfigTarget::defaultConfig()});
        ADD_FAILURE();
    } catch (const ConfigLayers::LayerError& error) {
        EXPECT_EQ(error.kind(), ConfigLayers::LayerError::Kind::Unreadable);
        EXPECT_EQ(error.file().filename(), "a.yaml");
    }
    // The list is handed over only after the targets have succeeded, so a failure leaves no
    // hand-over behind.
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty.deploying"));
    EXPECT_EQ(test::readFile(user / "tovi/.dirty"), "default");
}

TEST(DeployPreparation, VocabularyTablesJoinBeforeTheListIsTakenAndTheirFailureIsOnlyLogged) {
    test::TempDir user;
    const TOVIPaths paths(user.path());
    const ConfigLayers layers(paths);
    const SubscriptionManager subscriptions(paths);
    test::writeFile(user / "default.yaml", "schema_list:\n  - schema: luna_pinyin\n");
    test::writeFile(user / "luna_pinyin.schema.yaml", "schema:\n  schema_id: luna_pinyin\n");
    subscriptions.save({{.id = "news", .name = "news", .url = *Url::parse("https://example.com/news.txt"),
                         .addedAt = std::chrono::system_clock::now()}});
    test::writeFile(user / "tovi/subscriptions/news.txt", "幂等\n");
    // No target is passed and no list file exists, so this id shows that building the vocabulary
    // table marked the enabled schema before the list was read.
    EXPECT_EQ(layers.prepareForDeploy({}), std::vector<std::string>{"luna_pinyin.schema"});
    EXPECT_TRUE(fs::exists(user / "tovi_online.txt"));

    // Changed text makes the table out of date, so the next preparation has to try writing it
    // again.
    test::writeFile(user / "tovi/subscriptions/news.txt", "熔断\n");
    fs::remove(user / "tovi_online.txt");
    fs::create_directories(user / "tovi_online.txt");  // the table can't be written
    testing::internal::CaptureStderr();
    // markDeployed was not called in between, so luna_pinyin.schema returns from the earlier
    // hand-over although the table fails this time.
    EXPECT_EQ(layers.prepareForDeploy({ConfigTarget::frontend()}),
              (std::vector<std::string>{"luna_pinyin.schema", "tovi"}));
    const auto logged = testing::internal::GetCapturedStderr();
    // The message is looked for on stderr only where there is no systemd journal socket.
    if (!fs::exists("/run/systemd/journal/socket")) {
        EXPECT_TRUE(logged.starts_with("app.brelt.tovi[vocabulary] error: vocabulary tables: ")) << logged;
    }
}

TEST(DeployMigrations, StyleOverridesMoveToTheCatalogueKeyPaths) {
    test::TempDir user;
    const ConfigLayers layers{TOVIPaths(user.path())};
    // The third setting names the file "tovi" instead of "frontend", so its old key style/spacing
    // must not be moved.
    const SettingCatalog catalog(1, {},
                                 {{.id = "font", .file = "frontend", .keypath = "style/tovi/font_point"},
                                  {.id = "alpha", .file = "frontend", .keypath = "style/tovi/alpha"},
                                  {.id = "elsewhere", .file = "tovi", .keypath = "style/tovi/spacing"}});
    const ConfigTarget frontend = ConfigTarget::frontend();

    layers.migrateStyleOverrides(reading(catalog));  // no layer: nothing written
    EXPECT_FALSE(fs::exists(layers.generatedURL(frontend)));

    test::writeFile(layers.generatedURL(frontend), "patch:\n  style/font_point: 18\n  style/alpha: 0.5\n"
                                                   "  style/tovi/alpha: 0.9\n  style/spacing: 4\n  style: {font_point: 1}\n");
    layers.migrateStyleOverrides(reading(catalog));
    // font_point moves to the new path at the end with its value 18. For alpha the new path
    // already holds 0.9, so the old 0.5 is dropped. The "style" map stays whole, as the migration
    // matches full keys and does not look inside maps.
    EXPECT_EQ(layers.generatedPatch(frontend),
              (ConfigLayers::Entries{{"style/tovi/alpha", 0.9}, {"style/spacing", 4},
                                     {"style", ConfigValue::map({{"font_point", 1}})}, {"style/tovi/font_point", 18}}));
    // The managed file has to be regenerated too, since changing the generated layer alone would
    // not reach it.
    EXPECT_NE(test::readFile(user / "tovi.custom.yaml").find("style/tovi/font_point: 18"), std::string::npos);

    const Files before = snapshot(user.path());
    layers.migrateStyleOverrides(reading(catalog));
    EXPECT_EQ(snapshot(user.path()), before);
}

// Spelling rules run in order and xform replaces what it matches, so a derive rule placed after it
// may no longer find its spelling. Schema a therefore changes from xform, derive, abbrev to
// derive, xform, abbrev; the abbrev rule stays behind although the catalog lists it too.
TEST(DeployMigrations, SpellingVariantsMoveBeforeTheRewritingRules) {
    test::TempDir user;
    const ConfigLayers layers{TOVIPaths(user.path())};
    const SettingCatalog catalog(1, {},
                                 {{.id = "zh", .file = "schema", .keypath = "speller/algebra", .algebra = std::vector<std::string>{"derive/^zh/z/"}},
                                  {.id = "abbrev", .file = "schema", .keypath = "speller/algebra", .algebra = std::vector<std::string>{"abbrev/^(.).+$/$1/"}}});
    layers.setGenerated(ConfigTarget::schema("a"), "speller/algebra",
                        ConfigValue::List{"xform/^x/y/", "derive/^zh/z/", "abbrev/^(.).+$/$1/"});
    // A single rule stored as plain text instead of a list must come through unchanged.
    layers.setGenerated(ConfigTarget::schema("b"), "speller/algebra", "derive/^zh/z/");
    // Has the same wrong order as schema a, but the migration covers schema targets, so the
    // default configuration keeps it.
    layers.setGenerated(ConfigTarget::defaultConfig(), "speller/algebra", ConfigValue::List{"xform/^x/y/", "derive/^zh/z/"});

    layers.migrateSpellingVariants(reading(catalog));
    EXPECT_EQ(layers.generatedValue(ConfigTarget::schema("a"), "speller/algebra"),
              ConfigValue(ConfigValue::List{"derive/^zh/z/", "xform/^x/y/", "abbrev/^(.).+$/$1/"}));
    EXPECT_EQ(layers.generatedValue(ConfigTarget::schema("b"), "speller/algebra"), ConfigValue("derive/^zh/z/"));
    EXPECT_EQ(layers.generatedValue(ConfigTarget::defaultConfig(), "speller/algebra"),
              ConfigValue(ConfigValue::List{"xform/^x/y/", "derive/^zh/z/"}));
}
