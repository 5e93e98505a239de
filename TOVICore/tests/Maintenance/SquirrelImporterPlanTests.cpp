/*
 * Builds small source folders and checks the plan made from them: whether a top-level entry is
 * copied, imported as a patch for one configuration, imported as snapshots, or skipped with a
 * reason. The tests create their entries first, then call plan() and compare whole actions, so the
 * target and the wording of a reason count as much as the kind. The lists are compared element by
 * element, so order counts too. No import is carried out here; the plans are only read.
 */
#include "TOVICore/Maintenance/SquirrelImporter.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;
using Action = SquirrelImporter::Action;

namespace tovi {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// class that holds Action, not in the unnamed one below. Without it a failed comparison would show
// the actions as raw bytes.
void PrintTo(const Action& action, std::ostream* out) {
    *out << static_cast<int>(action.kind) << " " << action.name;
    if (action.target) *out << " → " << action.target->configID();
    if (!action.reason.empty()) *out << " — " << action.reason;
}

} // namespace tovi

namespace {

// The user folder doesn't exist, so a plan has to come from the source folder alone.
SquirrelImporter importerOf(const fs::path& source) { return SquirrelImporter(TOVIPaths("/nonexistent/user"), source); }

} // namespace

TEST(SquirrelImporterPlan, AnEmptyFolderHasNoActionsAndAMissingOneThrows) {
    test::TempDir source;
    const auto plan = importerOf(source.path()).plan();
    EXPECT_EQ(plan.source, source.path());
    EXPECT_TRUE(plan.actions.empty());

    // A missing source must not look like an empty one: the file system error reaches the caller.
    EXPECT_THROW(importerOf(source / "missing").plan(), fs::filesystem_error);
}

TEST(SquirrelImporterPlan, ClassifiesEveryTopLevelEntryInCodePointOrder) {
    test::TempDir source;
    // As stored, the name begins with 0x65 and would come before "f.txt" (0x66). The plan sorts by
    // the composed form but hands back the bytes found on disk, which copies() below confirms.
    const std::string decomposedE = "e\xCC\x81.txt";  // "é" as "e" and a combining accent
    for (const std::string file : {"default.custom.yaml", "squirrel.custom.yaml", "luna_pinyin.custom.yaml",
                                   "weasel.custom.yaml", "README.md", "CHANGELOG.md", ".DS_Store", "custom_phrase.txt",
                                   "Zeta.dict.yaml", "installation.yaml", "user.yaml", "f.txt", decomposedE.c_str()})
        test::writeFile(source / file, "x\n");
    for (const char* folder : {"luna_pinyin.userdb", "node_modules", ".Trash", "tovi", "sync", "build", "opencc"})
        fs::create_directories(source / folder);

    // Capitals sort before small letters, so "Zeta.dict.yaml" precedes "build". For
    // "*.custom.yaml" the part before the suffix picks the target: "default" and "squirrel" have
    // their own, "weasel" is skipped, and another stem such as "luna_pinyin" names a schema.
    const std::vector<Action> expected = {
        Action::skip(".DS_Store", "Finder metadata"),
        Action::skip(".Trash", "hidden file or folder, not Rime data"),
        Action::skip("CHANGELOG.md", "repository file, not Rime data"),
        Action::skip("README.md", "repository file, not Rime data"),
        Action::copy("Zeta.dict.yaml"),
        Action::skip("build", "compiled output; TOVI rebuilds it"),
        Action::copy("custom_phrase.txt"),
        Action::importCustom("default.custom.yaml", ConfigTarget::defaultConfig()),
        Action::copy("f.txt"),
        Action::skip("installation.yaml", "per-installation identity"),
        Action::importCustom("luna_pinyin.custom.yaml", ConfigTarget::schema("luna_pinyin")),
        Action::skip("luna_pinyin.userdb", "live LevelDB; merged through sync snapshots instead"),
        Action::skip("node_modules", "repository file, not Rime data"),
        Action::copy("opencc"),
        Action::importCustom("squirrel.custom.yaml", ConfigTarget::frontend()),
        Action::importSnapshots("sync"),
        Action::skip("tovi", "TOVI workspace folder; kept as it is"),
        Action::skip("user.yaml", "per-installation state"),
        Action::skip("weasel.custom.yaml", "Windows frontend"),
        Action::copy(decomposedE),  // composed, U+00E9 sorts after every ASCII name
    };
    const auto plan = importerOf(source.path()).plan();
    EXPECT_EQ(plan.actions, expected);
    EXPECT_EQ(plan.copies(),
              (std::vector<std::string>{"Zeta.dict.yaml", "custom_phrase.txt", "f.txt", "opencc", decomposedE}));
    // The skipped "weasel.custom.yaml" must not turn up among the patches, although its name has
    // the same form.
    const std::vector<std::pair<std::string, ConfigTarget>> customs = {
        {"default.custom.yaml", ConfigTarget::defaultConfig()},
        {"luna_pinyin.custom.yaml", ConfigTarget::schema("luna_pinyin")},
        {"squirrel.custom.yaml", ConfigTarget::frontend()}};
    EXPECT_EQ(plan.customs(), customs);
    EXPECT_EQ(Action::importCustom("a.custom.yaml", ConfigTarget::schema("a")).path(), "a.custom.yaml");
}

TEST(SquirrelImporterPlan, InstallationYamlMayChooseAnotherSyncFolder) {
    test::TempDir home;
    // A leading "~" in sync_dir is expanded through HOME, which has to point into the temporary
    // folder for the expected paths to match.
    const test::ScopedEnv homeEnv("HOME", home.path().string());
    // Without a value, installation means that no installation.yaml is written, and syncDir that
    // no other folder is chosen.
    struct Case {
        std::optional<std::string> installation;
        bool withSyncFolder;
        std::optional<fs::path> syncDir;
    };
    const fs::path absolute = home / "Dropbox/RimeSync";
    // Relative paths start at the source folder: "../RimeSync" seen from home/Rime is
    // home/RimeSync. Paths are tidied as text, since "Cloud" in "~/Cloud/../RimeSync" never
    // exists. Empty or blank text, a list and broken YAML all count as no choice, without an
    // exception.
    const Case cases[] = {
        {std::nullopt, true, std::nullopt},
        {std::nullopt, false, std::nullopt},
        {"installation_id: abc\n", true, std::nullopt},
        {"sync_dir: \"" + absolute.string() + "/./\"\n", true, absolute},
        {"sync_dir: ../RimeSync\n", true, home / "RimeSync"},
        {"sync_dir: \"~/Cloud/../RimeSync\"\n", false, home / "RimeSync"},
        {"sync_dir: \"\"\n", true, std::nullopt},
        {"sync_dir: \"  \\n\"\n", true, std::nullopt},
        {"sync_dir: [a]\n", true, std::nullopt},
        {"sync_dir: [unclosed\n", true, std::nullopt},
    };
    for (const Case& c : cases) {
        const fs::path source = home / "Rime";
        // The cases share one source path, so a file left by the case before would change the
        // result.
        fs::remove_all(source);
        fs::create_directories(source);
        if (c.installation) test::writeFile(source / "installation.yaml", *c.installation);
        if (c.withSyncFolder) fs::create_directories(source / "sync");
        const std::string label = c.installation.value_or("(none)") + (c.withSyncFolder ? " with sync" : "");

        const auto importer = importerOf(source);
        EXPECT_EQ(importer.customSyncDir(), c.syncDir) << label;
        std::vector<Action> snapshotActions;
        // Takes the "sync" entry whatever is done with it, and snapshot imports from wherever they
        // come; the skip of installation.yaml itself stays out.
        for (const Action& action : importer.plan().actions)
            if (action.path() == "sync" || action.kind == Action::Kind::importSnapshots) snapshotActions.push_back(action);

        std::vector<Action> expected;
        if (c.withSyncFolder)
            expected.push_back(c.syncDir ? Action::skip("sync", "installation.yaml selects a different sync directory")
                                         : Action::importSnapshots("sync"));
        // The chosen folder is planned although no case creates it, and its action follows the one
        // for the local "sync".
        if (c.syncDir) expected.push_back(Action::importSnapshots(c.syncDir->string()));
        EXPECT_EQ(snapshotActions, expected) << label;
    }
}

TEST(SquirrelImporterPlan, LinksOutSpecialFilesAndNamesThatAreNotTextAreSkippedWithAReason) {
    test::TempDir root;
    const fs::path source = root / "Rime";
    test::writeFile(root / "dotfiles/default.custom.yaml", "patch: {}\n");
    // This also creates the source folder that the links below are put into.
    fs::create_directories(source / "odd.custom.yaml");
    // A link to a regular file is treated like the file itself, so this one becomes a patch import
    // and the next a copy.
    fs::create_symlink(root / "dotfiles/default.custom.yaml", source / "default.custom.yaml");
    fs::create_symlink(root / "dotfiles/default.custom.yaml", source / "mine.dict.yaml");
    fs::create_symlink(root / "dotfiles", source / "lua");
    fs::create_symlink(root / "missing", source / "dangling.yaml");
    // Opening a FIFO for reading can block until a writer appears, so the entry has to be told by
    // its type, not by its ".txt" name.
    ASSERT_EQ(::mkfifo((source / "pipe.txt").c_str(), 0600), 0);
    // The byte 0xFF never occurs in UTF-8, so the name is refused although its ending is that of a
    // dictionary.
    test::writeFile(source / "bad\xFF.dict.yaml", "x\n");

    const std::vector<Action> expected = {
        Action::skip("bad\xFF.dict.yaml", "file name is not UTF-8 text"),
        Action::skip("dangling.yaml", "symbolic link that leads to no regular file"),
        Action::importCustom("default.custom.yaml", ConfigTarget::defaultConfig()),
        Action::skip("lua", "symbolic link to a folder; not followed"),
        Action::copy("mine.dict.yaml"),
        Action::skip("odd.custom.yaml", "folder, not a patch file"),
        Action::skip("pipe.txt", "special file (FIFO, socket or device), not Rime data"),
    };
    EXPECT_EQ(importerOf(source).plan().actions, expected);
}
