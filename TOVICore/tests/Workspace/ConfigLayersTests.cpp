#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Support/FileLock.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <thread>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;
using Entries = ConfigLayers::Entries;
using LayerError = ConfigLayers::LayerError;

namespace {

Entries patchOf(std::string_view yaml) {
    const ConfigValue document = ConfigValue::parse(yaml);
    const ConfigValue* patch = document["patch"];
    return patch && patch->entries() ? *patch->entries() : Entries{};
}

// Inode and modification time: a file that was rewritten (even with the same
// bytes, through a temporary file) differs in at least one of them.
struct FileIdentity {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileIdentity identity(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return {info.st_ino, info.st_mtim};
}

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) files.push_back(item.path());
    }
    return files;
}

std::string header(const std::string& name) {
    return "# Managed by TOVI — do not edit by hand; regenerated before every deploy.\n"
           "# Layers, in order (later wins):\n"
           "#   defaults   tovi/defaults/" + name + ".yaml (shipped with TOVI)\n"
           "#   imported   tovi/imported/" + name + ".custom.yaml (edit this for hand-written patches)\n"
           "#   generated  tovi/generated/" + name + ".yaml (TOVI Settings)\n";
}

class ConfigLayersTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path user = dir / "user";
    fs::path shared = dir / "shared";
    ConfigLayers layers{TOVIPaths(user, std::nullopt, shared)};
    const ConfigTarget defaultTarget = ConfigTarget::defaultConfig();
};

} // namespace

// The composition table of the worked example, layer by layer.
TEST(ConfigLayersCompose, WorkedExample) {
    const Entries defaults = patchOf(R"(patch:
  style/font_point: 16
  preset_color_schemes: {a: A, b: B}
  schema_list/+: [x]
)");
    const Entries imported = patchOf(R"(patch:
  style: {font_point: 18}
  schema_list/+: [y]
)");
    const Entries generated = patchOf(R"(patch:
  style/font_point: 20
  preset_color_schemes: {b: B2, c: C}
)");
    EXPECT_EQ(ConfigLayers::compose({defaults}), patchOf(R"(patch:
  style/font_point: 16
  preset_color_schemes/a: A
  preset_color_schemes/b: B
  schema_list/+: [x]
)"));
    EXPECT_EQ(ConfigLayers::compose({defaults, imported}), patchOf(R"(patch:
  preset_color_schemes/a: A
  preset_color_schemes/b: B
  schema_list/+: [x, y]
  style: {font_point: 18}
)"));
    EXPECT_EQ(ConfigLayers::compose({defaults, imported, generated}), patchOf(R"(patch:
  preset_color_schemes/a: A
  schema_list/+: [x, y]
  style: {font_point: 18}
  style/font_point: 20
  preset_color_schemes/b: B2
  preset_color_schemes/c: C
)"));
}

TEST(ConfigLayersCompose, Rules) {
    const struct {
        const char* name;
        std::vector<const char*> layers;
        const char* expected;
    } cases[] = {
        {"a later entry replaces the same path and paths beneath, not neighbours",
         {"patch: {a/b: 1, a/b/c: 2, a/bc: 3, a/+: [1], x: 0}", "patch: {a/b: 9}"},
         "patch: {a/bc: 3, a/+: [1], x: 0, a/b: 9}"},
        {"an enclosing path replaces its own \"/=\" and \"/+\" forms",
         {"patch: {a/=: [1], a/+: [2], a/b: 3}", "patch: {a: 4}"},
         "patch: {a: 4}"},
        {"\"/=\" replaces the plain path",
         {"patch: {a: [1], a/b: 2}", "patch: {a/=: [3]}"},
         "patch: {a/=: [3]}"},
        {"\"/+\" extends a list under the base path or its \"/=\" form",
         {"patch: {a/=: [1], b: [1]}", "patch: {a/+: [2], b/+: [2]}", "patch: {a/+: [3]}"},
         "patch: {a/=: [1, 2, 3], b: [1, 2]}"},
        {"collection members replace one by one; directives come first",
         {"patch: {app_options: {x: 1, y: 2}}", "patch: {app_options: {y: 3, __include: 'a:/b'}}"},
         "patch: {app_options/x: 1, app_options/+: {__include: 'a:/b'}, app_options/y: 3}"},
        {"collection as empty text becomes null and removes every member",
         {"patch: {preset_color_schemes: {a: 1}, preset_color_schemes/b: 2}", "patch: {preset_color_schemes: ''}"},
         "patch: {preset_color_schemes: ~}"},
        {"collection as empty map replaces every member",
         {"patch: {app_options: {x: 1}}", "patch: {app_options: {}}"},
         "patch: {app_options: {}}"},
        {"keys compare by canonical equivalence",
         {"patch: {\"caf\\u00e9/x\": 1}", "patch: {\"cafe\\u0301\": 2}"},
         "patch: {\"cafe\\u0301\": 2}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entries> layers;
        for (const char* layer : c.layers) layers.push_back(patchOf(layer));
        EXPECT_EQ(ConfigLayers::compose(layers), patchOf(c.expected));
    }
    // "/+" that is not a pair of lists is kept for librime to merge.
    const ConfigValue k = ConfigValue::map({{"k", 1}});
    const ConfigValue m = ConfigValue::map({{"m", 2}});
    EXPECT_EQ(ConfigLayers::compose({{{"a", k}, {"b/+", k}}, {{"a/+", m}, {"b/+", m}}}),
              (Entries{{"a", k}, {"b/+", k}, {"a/+", m}, {"b/+", m}}));
    // Within one layer nothing is removed or concatenated.
    Entries oneLayer{{"a", ConfigValue(1)}, {"a", ConfigValue(2)}, {"l/+", ConfigValue(ConfigValue::List{1})},
                     {"l/+", ConfigValue(ConfigValue::List{2})}};
    EXPECT_EQ(ConfigLayers::compose({oneLayer}), oneLayer);
}

// The worked example end to end: shipped defaults, a hand-written patch file the
// user had before, and settings written by the programs.
TEST_F(ConfigLayersTest, HandWrittenPatchIsAdoptedAndSecondRunRewritesNothing) {
    test::writeFile(shared / "tovi/defaults/default.yaml", R"(patch:
  style/font_point: 16
  preset_color_schemes: {a: A, b: B}
  schema_list/+: [x]
)");
    const std::string handWritten = "# mine\npatch:\n  style: {font_point: 18}\n  schema_list/+: [y]\n";
    test::writeFile(user / "default.custom.yaml", handWritten);
    test::writeFile(user / "tovi/imported/default.custom.yaml", "patch: {old: 1}\n");
    EXPECT_TRUE(layers.hasForeignCustomFile(defaultTarget));
    EXPECT_TRUE(layers.managedTargets().empty());

    layers.updateGenerated(defaultTarget, [](Entries& entries) {
        entries.emplace_back("style/font_point", ConfigValue(20));
        entries.emplace_back("preset_color_schemes", ConfigValue::map({{"b", "B2"}, {"c", "C"}}));
    });

    EXPECT_EQ(test::readFile(user / "tovi/imported/default.custom.yaml"), handWritten);
    const auto backups = filesUnder(user / "tovi/backup");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].filename(), "default.custom.yaml");
    EXPECT_EQ(test::readFile(backups[0]), "patch: {old: 1}\n");
    EXPECT_TRUE(test::readFile(user / "tovi/generated/default.yaml")
                    .starts_with("# Generated by TOVI Settings. Safe to delete to reset visual settings.\npatch:\n"));

    const std::string shim = test::readFile(user / "default.custom.yaml");
    ASSERT_TRUE(shim.starts_with(header("default")));
    EXPECT_EQ(patchOf(shim), patchOf(R"(patch:
  preset_color_schemes/a: A
  schema_list/+: [x, y]
  style: {font_point: 18}
  style/font_point: 20
  preset_color_schemes/b: B2
  preset_color_schemes/c: C
)"));
    EXPECT_FALSE(layers.hasForeignCustomFile(defaultTarget));
    EXPECT_EQ(layers.managedTargets(), std::vector{defaultTarget});
    EXPECT_EQ(layers.dirtyTargets(), std::set<std::string>{"default"});
    EXPECT_EQ(test::readFile(user / "tovi/.dirty"), "default");

    // A deploy has taken the list; regenerating without a change touches nothing.
    fs::remove(user / "tovi/.dirty");
    const fs::path watched[] = {user / "default.custom.yaml", user / "tovi/imported/default.custom.yaml"};
    std::vector<FileIdentity> before;
    for (const auto& file : watched) before.push_back(identity(file));
    layers.installShim(defaultTarget);
    layers.setGenerated(defaultTarget, "style/font_point", ConfigValue(20));
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(identity(watched[i]), before[i]) << watched[i];
    EXPECT_FALSE(fs::exists(user / "tovi/.dirty"));
    EXPECT_EQ(filesUnder(user / "tovi/backup").size(), 1u);

    layers.setGenerated(defaultTarget, "style/font_point", ConfigValue(22));
    EXPECT_NE(identity(watched[0]), before[0]);
    EXPECT_EQ(layers.dirtyTargets(), std::set<std::string>{"default"});
}

TEST_F(ConfigLayersTest, EmptyTargetGetsHeaderAndEmptyPatch) {
    layers.installShim(ConfigTarget::frontend());
    EXPECT_EQ(test::readFile(user / "tovi.custom.yaml"), header("tovi") + "patch: {}\n");
    EXPECT_TRUE(fs::is_directory(user / "tovi/imported"));
    EXPECT_TRUE(fs::is_directory(user / "tovi/generated"));
    EXPECT_EQ(layers.dirtyTargets(), std::set<std::string>{"tovi"});

    layers.updateGenerated(ConfigTarget::frontend(), [](Entries&) {});
    EXPECT_EQ(test::readFile(user / "tovi/generated/tovi.yaml"),
              "# Generated by TOVI Settings. Safe to delete to reset visual settings.\npatch: {}\n");
}

TEST_F(ConfigLayersTest, LayerLocationsAndLookups) {
    const ConfigTarget luna = ConfigTarget::schema("luna_pinyin");
    EXPECT_EQ(layers.shimURL(luna), user / "luna_pinyin.custom.yaml");
    EXPECT_EQ(layers.importedURL(luna), user / "tovi/imported/luna_pinyin.custom.yaml");
    EXPECT_EQ(layers.generatedURL(luna), user / "tovi/generated/luna_pinyin.yaml");
    EXPECT_EQ(layers.defaultsURL(luna), std::nullopt);
    test::writeFile(shared / "tovi/defaults/luna_pinyin.yaml", "patch: {a: shared}\n");
    EXPECT_EQ(layers.defaultsURL(luna), shared / "tovi/defaults/luna_pinyin.yaml");
    test::writeFile(user / "tovi/defaults/luna_pinyin.yaml", "patch: {a: user}\n");
    EXPECT_EQ(layers.defaultsPatch(luna), patchOf("patch: {a: user}"));

    test::writeFile(user / "tovi/generated/luna_pinyin.yaml", "patch: {k: 1, k/x: 2}\n");
    EXPECT_EQ(layers.generatedValue(luna, "k"), ConfigValue(1));
    EXPECT_EQ(layers.generatedValue(luna, "k/x"), ConfigValue(2));
    EXPECT_EQ(layers.generatedValue(luna, "/k"), std::nullopt);  // exact keys, no navigation
    layers.setGenerated(luna, "k", std::nullopt);
    EXPECT_EQ(layers.generatedPatch(luna), patchOf("patch: {k/x: 2}"));
    layers.setGenerated(luna, "k", ConfigValue("v"));
    layers.setGenerated(luna, "k/x", ConfigValue(5));
    layers.setGenerated(luna, "missing", std::nullopt);
    EXPECT_EQ(layers.generatedPatch(luna), patchOf("patch: {k/x: 5, k: v}"));

    test::writeFile(user / "tovi/generated/luna_pinyin.yaml", "patch: [1]\n");
    EXPECT_EQ(layers.generatedValue(luna, "k"), std::nullopt);
    for (const char* noPatch : {"other: 1\n", "patch:\n", "# only a comment\n", "[1, 2]\n"}) {
        test::writeFile(user / "tovi/imported/luna_pinyin.custom.yaml", noPatch);
        EXPECT_TRUE(layers.importedPatch(luna).empty()) << noPatch;
    }
}

TEST_F(ConfigLayersTest, BadLayersFailNamingTheFile) {
    const auto errorOf = [&](const std::string& text) -> std::optional<LayerError> {
        test::writeFile(user / "tovi/generated/default.yaml", text);
        try {
            layers.installShim(defaultTarget);
        } catch (const LayerError& error) {
            return error;
        }
        return std::nullopt;
    };
    // A list or a map as a key, which librime can't read, is no key the user wrote.
    test::writeFile(user / "tovi/imported/tovi.custom.yaml", "patch:\n  menu/page_size: 6\n  ? [a, b]\n  : 1\n");
    try {
        layers.installShim(ConfigTarget::frontend());
        ADD_FAILURE() << "accepted a list as a key";
    } catch (const LayerError& error) {
        EXPECT_EQ(error.kind(), LayerError::Kind::Unreadable);
        EXPECT_EQ(error.file(), user / "tovi/imported/tovi.custom.yaml");
        EXPECT_TRUE(error.description().starts_with("无法解析 " + (user / "tovi/imported/tovi.custom.yaml").string() + "：3:5: error: composer: found a list or a "
                                                    "map as a key"))
            << error.description();
    }
    EXPECT_FALSE(fs::exists(user / "tovi.custom.yaml"));
    EXPECT_THROW(layers.writeImported(defaultTarget, "patch:\n  {a: 1}: 2\n"), YAMLError);
    // An empty key, for which librime refuses the whole patch, is refused alike.
    for (const char* layer : {"patch:\n  menu/page_size: 6\n  \"\": x\n", "patch: {'': 1}\n", "patch:\n  ? ''\n"}) {
        test::writeFile(user / "tovi/imported/tovi.custom.yaml", layer);
        try {
            layers.installShim(ConfigTarget::frontend());
            ADD_FAILURE() << "accepted an empty key in " << layer;
        } catch (const LayerError& error) {
            EXPECT_EQ(error.kind(), LayerError::Kind::Unreadable);
            EXPECT_EQ(error.description(), "无法解析 " + (user / "tovi/imported/tovi.custom.yaml").string() +
                                               "：patch 中有一个空的键（\"\"），RIME 会因此拒绝整个补丁");
        }
        EXPECT_FALSE(fs::exists(user / "tovi.custom.yaml"));
    }
    fs::remove(user / "tovi/imported/tovi.custom.yaml");

    auto error = errorOf("patch: [a, b]\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LayerError::Kind::NotAPatch);
    EXPECT_EQ(error->description(), "default.yaml 的 patch 不是映射（map）");
    error = errorOf("patch: {a: [}\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LayerError::Kind::Unreadable);
    EXPECT_TRUE(error->description().starts_with("无法解析 ")) << error->description();
    EXPECT_NE(error->description().find("default.yaml："), std::string::npos) << error->description();
    error = errorOf("patch: {a: \"\xff\"}\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LayerError::Kind::Unreadable);
    EXPECT_FALSE(fs::exists(user / "default.custom.yaml"));

    // A failing change or a bad imported text writes nothing.
    test::writeFile(user / "tovi/generated/default.yaml", "patch: {a: 1}\n");
    EXPECT_THROW(layers.updateGenerated(defaultTarget, [](Entries& entries) {
        entries.clear();
        throw std::runtime_error("no");
    }), std::runtime_error);
    EXPECT_EQ(test::readFile(user / "tovi/generated/default.yaml"), "patch: {a: 1}\n");
    try {
        layers.writeImported(defaultTarget, "patch: 3\n");
        ADD_FAILURE() << "accepted a scalar patch";
    } catch (const LayerError& notAPatch) {
        EXPECT_EQ(notAPatch.file(), user / "tovi/imported/default.custom.yaml");
    }
    EXPECT_THROW(layers.writeImported(defaultTarget, "patch: {a: [}\n"), YAMLError);
    EXPECT_FALSE(fs::exists(user / "tovi/imported/default.custom.yaml"));

    const std::string handWritten = "# kept as written\npatch:\n  b: 2\n";
    layers.writeImported(defaultTarget, handWritten);
    EXPECT_EQ(test::readFile(user / "tovi/imported/default.custom.yaml"), handWritten);
    EXPECT_EQ(patchOf(test::readFile(user / "default.custom.yaml")), patchOf("patch: {b: 2, a: 1}"));
}

// A schema id becomes a file name: ids that would leave the layer folders or
// name a folder are refused wherever a layer file is named.
TEST_F(ConfigLayersTest, SchemaIDsThatAreNotFileNamesAreRefused) {
    const std::string ids[] = {".", "..", "../escape", "a/b", "/abs", std::string("nul\0x", 5), std::string(236, 'x')};
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const ConfigTarget target = ConfigTarget::schema(id);
        try {
            layers.installShim(target);
            ADD_FAILURE() << "accepted";
        } catch (const LayerError& error) {
            EXPECT_EQ(error.kind(), LayerError::Kind::InvalidName);
            EXPECT_EQ(error.detail(), id);
        }
        EXPECT_THROW(layers.generatedURL(target), LayerError);
        EXPECT_THROW(layers.importedURL(target), LayerError);
        EXPECT_THROW(layers.defaultsURL(target), LayerError);
        EXPECT_THROW(layers.setGenerated(target, "a", ConfigValue(1)), LayerError);
        EXPECT_THROW(layers.writeImported(target, "patch: {}"), LayerError);
        EXPECT_FALSE(layers.hasForeignCustomFile(target));
        EXPECT_EQ(layers.generatedValue(target, "a"), std::nullopt);
    }
    EXPECT_TRUE(filesUnder(dir.path()).empty());
    // The longest id whose schema file name librime can make.
    const ConfigTarget longest = ConfigTarget::schema(std::string(235, 'x'));
    layers.installShim(longest);
    EXPECT_TRUE(fs::exists(layers.shimURL(longest)));
}

// A "schema_list" naming a schema whose id can't be a file name would stop
// librime's deploy: the managed file leaves it out, and the deploy is told.
TEST_F(ConfigLayersTest, SchemasWhoseIDsCanNotBeFileNamesAreLeftOutOfTheSchemaList) {
    ConfigLayers::takeLeftOutSchemaIDs();
    const std::string tooLong(300, 'x');
    test::writeFile(user / "tovi/imported/default.custom.yaml",
                    "patch:\n  schema_list:\n    - schema: luna_pinyin\n    - schema: " + tooLong +
                        "\n    - schema: a/b\n  schema_list/+:\n    - schema: " + tooLong + "\n    - schema: stroke\n");
    layers.installShim(defaultTarget);
    EXPECT_EQ(patchOf(test::readFile(user / "default.custom.yaml")),
              patchOf("patch: {schema_list: [{schema: luna_pinyin}], schema_list/+: [{schema: stroke}]}"));
    EXPECT_EQ(ConfigLayers::takeLeftOutSchemaIDs(), (std::vector<std::string>{tooLong, "a/b"}));
    EXPECT_TRUE(ConfigLayers::takeLeftOutSchemaIDs().empty());
}

// A managed patch file that isn't UTF-8 can be neither adopted nor compared; it is
// kept in the backup folder instead of being overwritten.
TEST_F(ConfigLayersTest, UndecodablePatchFileIsBackedUpBeforeReplacement) {
    const std::string bytes = "patch: {a: \"\xc3\x28\"}\n";
    test::writeFile(user / "default.custom.yaml", bytes);
    EXPECT_FALSE(layers.hasForeignCustomFile(defaultTarget));
    EXPECT_EQ(layers.managedTargets(), std::vector{defaultTarget});
    layers.installShim(defaultTarget);
    EXPECT_TRUE(test::readFile(user / "default.custom.yaml").starts_with(header("default")));
    const auto backups = filesUnder(user / "tovi/backup");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(test::readFile(backups[0]), bytes);

    test::writeFile(user / "tovi/imported/default.custom.yaml", bytes);
    layers.writeImported(defaultTarget, "patch: {b: 1}\n");
    EXPECT_EQ(filesUnder(user / "tovi/backup").size(), 2u);
}

TEST_F(ConfigLayersTest, BackupsOfTheSameNameWithinOneSecond) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        test::writeFile(dir / "a/name.yaml", "first");
        test::writeFile(dir / "b/name.yaml", "second");
        const fs::path first = layers.backup(dir / "a/name.yaml");
        const fs::path second = layers.backup(dir / "b/name.yaml");
        EXPECT_FALSE(fs::exists(dir / "a/name.yaml"));
        EXPECT_EQ(test::readFile(first), "first");
        EXPECT_EQ(test::readFile(second), "second");
        EXPECT_EQ(first.parent_path().parent_path(), user / "tovi/backup");
        // Stamp: 2025-03-01T081500Z.
        EXPECT_EQ(first.parent_path().filename().string().size(), 18u);
        if (first.parent_path() != second.parent_path()) continue;  // a second boundary passed
        EXPECT_EQ(first.filename(), "name.yaml");
        EXPECT_EQ(second.filename(), "name 2.yaml");
        return;
    }
    ADD_FAILURE() << "never two backups within one second";
}

TEST_F(ConfigLayersTest, DirtyListsAndManagedTargets) {
    test::writeFile(user / "tovi/.dirty", "b.schema\na.schema");
    layers.invalidateBuild(defaultTarget);
    EXPECT_EQ(test::readFile(user / "tovi/.dirty"), "a.schema\nb.schema\ndefault");
    test::writeFile(user / "tovi/.dirty.deploying", "\nz.schema\n\na.schema\n");
    EXPECT_EQ(layers.dirtyTargets(), (std::set<std::string>{"a.schema", "b.schema", "default", "z.schema"}));

    // invalidateBuild never fails, even where nothing can be written.
    test::writeFile(dir / "plain", "");
    ConfigLayers(TOVIPaths(dir / "plain")).invalidateBuild(defaultTarget);
    EXPECT_TRUE(ConfigLayers(TOVIPaths(dir / "missing")).dirtyTargets().empty());
    EXPECT_TRUE(ConfigLayers(TOVIPaths(dir / "missing")).managedTargets().empty());

    layers.installShim(ConfigTarget::schema("luna_pinyin"));
    layers.installShim(ConfigTarget::frontend());
    layers.installShim(defaultTarget);
    test::writeFile(user / "foreign.custom.yaml", "patch: {}\n");
    test::writeFile(user / "undecodable.custom.yaml", "\xff");
    test::writeFile(user / "..custom.yaml", "# Managed by TOVI\n");
    test::writeFile(user / "notes.yaml", "# Managed by TOVI\n");
    EXPECT_EQ(layers.managedTargets(),
              (std::vector{defaultTarget, ConfigTarget::schema("luna_pinyin"), ConfigTarget::frontend(),
                           ConfigTarget::schema("undecodable")}));
}

TEST_F(ConfigLayersTest, MissingReferencesBecomeOptional) {
    test::writeFile(shared / "shipped.yaml", "");
    test::writeFile(user / "mine.yaml", "");
    ConfigValue value = ConfigValue::parse(R"(patch:
  __include: "gone:/x"
  a:
    __patch: ["shipped.yaml:/y", "mine:/z", "gone:/z", "optional:/z?", ":/local", local/path, {__include: "gone:/n"}]
  b: {c: [{__include: "gone.yaml:/x"}]}
  text: "gone:/x"
)");
    layers.softenMissingReferences(value);
    EXPECT_EQ(value, ConfigValue::parse(R"(patch:
  __include: "gone:/x?"
  a:
    __patch: ["shipped.yaml:/y", "mine:/z", "gone:/z?", "optional:/z?", ":/local", local/path, {__include: "gone:/n?"}]
  b: {c: [{__include: "gone.yaml:/x?"}]}
  text: "gone:/x"
)"));
    const ConfigLayers withoutShared{TOVIPaths(user)};
    EXPECT_EQ(withoutShared.softened("gone:/x"), "gone:/x");

    test::writeFile(user / "tovi/generated/default.yaml", "patch: {__include: \"gone:/x\"}\n");
    layers.installShim(defaultTarget);
    EXPECT_EQ(patchOf(test::readFile(user / "default.custom.yaml")), patchOf("patch: {__include: \"gone:/x?\"}"));
}

TEST_F(ConfigLayersTest, AManagedFileEditedByHandIsBackedUpBeforeItIsRegenerated) {
    const fs::path shim = user / "default.custom.yaml";
    const auto setPageSize = [&](int size) { layers.setGenerated(defaultTarget, "menu/page_size", ConfigValue(size)); };
    const auto backups = [&] { return filesUnder(user / "tovi/backup"); };

    // No record (a file written before the records were kept): not an edit.
    test::writeFile(shim, header("default") + "patch:\n  menu/page_size: 4\n");
    setPageSize(5);
    EXPECT_TRUE(backups().empty());

    // The record matches: the program's own text is replaced without a copy.
    setPageSize(7);
    const std::string seven = test::readFile(shim);
    setPageSize(6);
    EXPECT_TRUE(backups().empty());

    // The record differs but the text already is the new text: nothing to save, nothing written.
    test::writeFile(shim, seven);
    const FileIdentity handWritten = identity(shim);
    setPageSize(7);
    EXPECT_EQ(identity(shim), handWritten);
    EXPECT_TRUE(backups().empty());
    EXPECT_TRUE(ConfigLayers::takeSavedHandEdits().empty());

    // A hand edit: kept byte for byte in the backup folder, then regenerated.
    const std::string edited = test::readFile(shim) + "  menu/page_size: 9\n";
    test::writeFile(shim, edited);
    setPageSize(8);
    const auto saved = backups();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].filename(), "default.custom.yaml");
    EXPECT_EQ(test::readFile(saved[0]), edited);
    EXPECT_EQ(patchOf(test::readFile(shim)), patchOf("patch:\n  menu/page_size: 8\n"));
    EXPECT_EQ(ConfigLayers::takeSavedHandEdits(),
              (std::vector<ConfigLayers::SavedHandEdit>{{shim, saved[0], user / "tovi/imported/default.custom.yaml"}}));
    EXPECT_TRUE(ConfigLayers::takeSavedHandEdits().empty());

    setPageSize(9);
    EXPECT_EQ(backups().size(), 1u);
}

// Managed patch files and the digests of their texts are read-modify-writes of
// shared files: every writer, imports and deploy preparation included, waits
// for the one layer lock.
TEST_F(ConfigLayersTest, ManagedFilesAndTheirDigestsAreWrittenUnderTheLayerLock) {
    const std::vector<std::pair<std::string, std::function<void()>>> writers = {
        {"installShim", [&] { layers.installShim(defaultTarget); }},
        {"writeImported", [&] { layers.writeImported(defaultTarget, "patch:\n  menu/page_size: 5\n"); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        fs::remove_all(user / "tovi");
        fs::remove(user / "default.custom.yaml");
        std::optional<std::thread> writer;
        {
            const FileLock held(layers.layerLockURL());
            writer.emplace(write);
            EXPECT_TRUE(test::someoneWaitsForLock(layers.layerLockURL()));
            EXPECT_FALSE(fs::exists(user / "default.custom.yaml"));
            EXPECT_FALSE(fs::exists(layers.writtenDigestsURL()));
        }
        writer->join();
        EXPECT_TRUE(fs::exists(user / "default.custom.yaml"));
        EXPECT_TRUE(fs::exists(layers.writtenDigestsURL()));
    }
}

// A list element named by a field ("@name=…") is placed in the managed file
// by where the schema being patched has it, and a schema without it gets no
// entry: a patch never reaches a switch it wasn't meant for, whatever order
// a setup gives its switches.
TEST(ConfigLayers, NamedListElementsArePlacedInTheSchemaBeingPatched) {
    const std::string patch = "patch:\n  switches/@name=simplification/reset: 1\n  menu/page_size: 7\n";
    const struct {
        const char* name;
        std::map<std::string, std::string> files;  // besides the layer
        std::optional<std::string> placed;         // the key the managed file holds
    } cases[] = {
        {"the distribution's order",
         {{"s.schema.yaml", "switches:\n  - {name: ascii_mode}\n  - {name: full_shape}\n  - {name: simplification}\n"}},
         "switches/@2/reset"},
        {"another order",
         {{"s.schema.yaml", "switches:\n  - {name: simplification}\n  - {name: ascii_mode}\n"}},
         "switches/@0/reset"},
        {"no such switch",
         {{"s.schema.yaml", "switches:\n  - {name: ascii_mode}\n  - {name: ascii_punct}\n  - {name: traditionalization}\n"}},
         std::nullopt},
        {"switches from an included file, as built",
         {{"s.schema.yaml", "switches:\n  __include: common:/switches\n"},
          {"build/s.schema.yaml", "switches:\n  - {name: ascii_mode}\n  - {name: simplification}\n"}},
         "switches/@1/reset"},
        {"no schema at all", {}, std::nullopt},
    };
    for (const auto& [name, files, placed] : cases) {
        SCOPED_TRACE(name);
        test::TempDir user;
        for (const auto& [file, text] : files) test::writeFile(user / file, text);
        const ConfigLayers layers(TOVIPaths(user.path()));
        test::writeFile(layers.importedURL(ConfigTarget::schema("s")), patch);
        layers.installShim(ConfigTarget::schema("s"));
        const Entries managed = ConfigLayers::patchEntries(layers.shimURL(ConfigTarget::schema("s")));
        std::vector<std::string> keys;
        for (const auto& entry : managed) keys.push_back(entry.key);
        std::vector<std::string> expected;
        if (placed) expected.push_back(*placed);
        expected.push_back("menu/page_size");
        EXPECT_EQ(keys, expected);
    }
}
