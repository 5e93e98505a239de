/*
 * Runs the importer's plan and execute steps on real temporary folders and checks what they leave
 * in the workspace: copied files, merged phrase tables, patch layers, sync snapshots, backups and
 * the saved report. Most tests write files into the two folders of an ImportFixture, call
 * importAll, then compare both the returned Report and the files on disk. The plan is read from
 * the source folder at that moment, so a test has to finish its files first. Tests that depend on
 * exact folder names or on HOME lay out their own folders, and the replace tests call that static
 * step directly.
 */
#include "TOVICore/Maintenance/SquirrelImporter.h"
#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/tests/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <nlohmann/json.hpp>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovi;
namespace fs = std::filesystem;
using Action = SquirrelImporter::Action;
using Report = SquirrelImporter::Report;

namespace {

// Phrase tables need this tab-separated header to be merged row by row; in the merge test, files
// without it are replaced whole.
const std::string tableHeader = "# Rime table\n#@/db_name\tcustom_phrase.txt\n#@/db_type\ttabledb\n";

// A source folder and an empty workspace beside it, in one temporary folder.
struct ImportFixture {
    // Members initialise in declaration order, and each one below is built from those above it, so
    // root has to stay first and paths after user.
    test::TempDir root;
    fs::path source = root / "Rime";
    fs::path user = root / "TOVI";
    TOVIPaths paths{user};

    // Only the source is created. The workspace stays absent until a test or an import writes to
    // it, which lets a refused import be proved by fs::exists(user) being false.
    ImportFixture() { fs::create_directories(source); }
    // Each call builds a new importer, so importAll plans with one object and executes with
    // another. That works because a plan is matched by its source folder, not by the importer that
    // made it.
    SquirrelImporter importer() const { return SquirrelImporter(paths, source); }
    Report importAll() const { return importer().execute(importer().plan()); }
    // The files moved into tovi/backup/<stamp>/, by name.
    std::vector<std::string> backedUp() const {
        std::vector<std::string> names;
        // Iterating a missing folder throws, and an import that replaced nothing may leave no
        // backup folder, so that case counts as an empty list.
        if (!fs::exists(paths.toviDir() / "backup")) return names;
        // The walk is recursive, but only items exactly one level below a stamp count:
        // backup/<stamp>/opencc is listed, while backup/<stamp> itself and
        // backup/<stamp>/opencc/mine.json are not.
        for (const auto& entry : fs::recursive_directory_iterator(paths.toviDir() / "backup"))
            if (entry.path().parent_path().parent_path() == paths.toviDir() / "backup")
                names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to compare with fixed
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Looks through the stamp folders and returns the first match, or an empty path when none
    // holds the name. It throws if there is no backup folder at all, so ask only for items
    // expected there.
    fs::path backedUpFile(const std::string& name) const {
        for (const auto& stamp : fs::directory_iterator(paths.toviDir() / "backup"))
            if (fs::exists(stamp.path() / name)) return stamp.path() / name;
        return {};
    }
};

// A snapshot differs from a phrase table in its db_type, userdb instead of tabledb. The dictionary
// name goes into the header and should match the file name the test gives it.
std::string snapshotText(const std::string& dictionary) {
    return "# Rime user dictionary\n#@/db_name\t" + dictionary + "\n#@/db_type\tuserdb\nni hao\t你好\tc=1 d=1 t=1\n";
}

// Sets or clears the immutable flag; false when the file system or the process can't.
bool setImmutable(const fs::path& file, bool immutable) {
    // Read-only access is enough for the flag calls, and it is needed to clear the flag again,
    // since an immutable file can't be opened for writing.
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // The current flags are read first and only this bit is changed, so other attributes of
        // the file survive.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Lists direct children only, hidden ones included, so a forgotten temporary copy shows up as an
// extra name. Throws when the folder doesn't exist.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SquirrelImporterExecute, RefusesAPlanOfAnotherFolderWritingNothing) {
    ImportFixture fixture;
    test::writeFile(fixture.source / "a.dict.yaml", "x\n");
    const fs::path other = fixture.root / "Other";
    fs::create_directories(other);
    const auto plan = SquirrelImporter(fixture.paths, other).plan();
    // Caught by hand instead of with EXPECT_THROW because both the error value and its user-facing
    // text are checked.
    try {
        fixture.importer().execute(plan);
        FAIL() << "no error";
    } catch (const SquirrelImporter::ImportError& error) {
        EXPECT_EQ(error, SquirrelImporter::ImportError::planMismatch());
        EXPECT_EQ(error.description(), "导入计划与当前导入源不一致");
    }
    // The fixture never created this folder, so its absence shows that the source was compared
    // before the first write.
    EXPECT_FALSE(fs::exists(fixture.user));

    // The same folder written another way is the same source.
    const auto same = SquirrelImporter(fixture.paths, fixture.root / "Rime/../Rime/.").plan();
    EXPECT_NO_THROW(fixture.importer().execute(same));
}

// Containment is checked in both directions, after resolving links, and by whole path components:
// Rime2 begins with the text Rime but is its sibling, so it must pass.
TEST(SquirrelImporterExecute, RefusesOverlappingFoldersButNotASiblingWithALongerName) {
    test::TempDir root;
    fs::create_directories(root / "Rime/inner");
    fs::create_directories(root / "Rime2");
    fs::create_directory_symlink(root / "Rime", root / "link");
    struct Case {
        fs::path source;
        fs::path user;
        bool refused;
    };
    // The accepted cases have to come last. All cases share one root, and an import accepted into
    // Rime would create the tovi folder whose absence the first two cases check.
    const Case cases[] = {
        {root / "Rime", root / "Rime", true},
        {root / "Rime/inner", root / "Rime", true},
        {root / "Rime", root / "Rime/inner/TOVI", true},  // not there yet
        {root / "link", root / "Rime/inner", true},
        {root / "Rime2", root / "Rime", false},
        {root / "Rime", root / "Rime2", false},
    };
    for (const Case& c : cases) {
        const SquirrelImporter importer(TOVIPaths(c.user), c.source);
        // Planning must succeed even for overlapping folders; the refusal belongs to execute.
        const auto plan = importer.plan();
        if (c.refused) {
            EXPECT_THROW(importer.execute(plan), SquirrelImporter::ImportError) << c.source << " " << c.user;
            // The user folder itself may exist already, because it can also be the source or its
            // parent, so only the missing tovi subfolder shows that nothing was written.
            EXPECT_FALSE(fs::exists(c.user / "tovi")) << c.user;
        } else {
            EXPECT_NO_THROW(importer.execute(plan)) << c.source << " " << c.user;
        }
    }
    EXPECT_EQ(SquirrelImporter::ImportError::sameDirectory().description(),
              "导入源与 TOVI 用户目录相同或互相包含，已拒绝");
}

// Existing rows keep their place and rows the target lacks are appended in incoming order. In
// "three new" the incoming table has four rows, but 我的 is already there, so the entry says +3.
TEST(SquirrelImporterExecute, MergesPhraseTablesInsteadOfOverwritingThem) {
    struct Case {
        const char* name;
        std::string existing;
        std::string incoming;
        std::string copiedEntry;
        std::string result;  // the target afterwards
        // Whether the target became a new file, seen by its inode. A merge that adds nothing
        // leaves the file untouched, while an identical table is still put in place as a fresh
        // copy.
        bool rewritten;
        // Filled only when the old content would be lost. A merge keeps every old row and an
        // identical copy loses nothing, so neither makes a backup; an unreadable or non-table
        // target does.
        std::vector<std::string> backedUp;
    };
    const std::string mine = tableHeader + "我的\twd\n";
    const std::string three = tableHeader + "一\ty\n二\te\n三\ts\n我的\twd\n";
    const Case cases[] = {
        // The merged table gains librime's marker line under its header.
        {"three new", mine, three, "custom_phrase.txt (merged +3)",
         tableHeader + "# no comment\n我的\twd\n一\ty\n二\te\n三\ts\n", true, {}},
        {"none new", mine + "一\ty\n", tableHeader + "一\ty\n", "custom_phrase.txt (merged +0)", mine + "一\ty\n", false,
         {}},
        // Comments and blank lines between the rows stay where they stood, the marker below the last comment.
        {"comments between rows", tableHeader + "# 工作\n我的\twd\n\n# 家\n家\tj\n", three, "custom_phrase.txt (merged +3)",
         tableHeader + "# 工作\n我的\twd\n\n# 家\n# no comment\n家\tj\n一\ty\n二\te\n三\ts\n", true, {}},
        {"identical", mine, mine, "custom_phrase.txt", mine, true, {}},
        {"target not UTF-8", "\xFF\xFE broken", three, "custom_phrase.txt", three, true, {"custom_phrase.txt"}},
        {"not a table", "a\n", "b\n", "custom_phrase.txt", "b\n", true, {"custom_phrase.txt"}},
    };
    for (const Case& c : cases) {
        ImportFixture fixture;
        const fs::path target = fixture.user / "custom_phrase.txt";
        test::writeFile(fixture.source / "custom_phrase.txt", c.incoming);
        test::writeFile(target, c.existing);
        // Content alone can't tell an untouched file from one rewritten with the same text, so the
        // inode is noted before the import.
        const ino_t before = test::inode(target);

        const Report report = fixture.importAll();
        EXPECT_EQ(report.copied, std::vector<std::string>{c.copiedEntry}) << c.name;
        EXPECT_EQ(test::readFile(target), c.result) << c.name;
        EXPECT_EQ(test::inode(target) != before, c.rewritten) << c.name;
        EXPECT_EQ(fixture.backedUp(), c.backedUp) << c.name;
        // backedUpFile would throw without a backup folder, so it is asked only when a backup is
        // expected.
        if (!c.backedUp.empty()) {
            EXPECT_EQ(test::readFile(fixture.backedUpFile("custom_phrase.txt")), c.existing) << c.name;
        }
    }
}

// A folder is replaced as a unit, not merged: mine.json exists only in the workspace, so it must
// leave opencc and be found inside the backed-up folder.
TEST(SquirrelImporterExecute, ReplacedFilesAndFoldersAreKeptInTheBackupFolder) {
    ImportFixture fixture;
    test::writeFile(fixture.source / "opencc/t2s.json", "new\n");
    test::writeFile(fixture.source / "same.dict.yaml", "same\n");
    test::writeFile(fixture.source / "changed.dict.yaml", "new\n");
    test::writeFile(fixture.source / "tovi/packages/old.json", "{}");
    test::writeFile(fixture.user / "opencc/t2s.json", "old\n");
    test::writeFile(fixture.user / "opencc/mine.json", "mine\n");
    test::writeFile(fixture.user / "same.dict.yaml", "same\n");
    test::writeFile(fixture.user / "changed.dict.yaml", "old\n");
    test::writeFile(fixture.user / "tovi/features.json", "{}");

    const Report report = fixture.importAll();
    // The report names top-level items, so opencc is one entry. An unchanged file counts as copied
    // too, although it gets no backup, and the source's own tovi folder is not listed.
    EXPECT_EQ(report.copied, (std::vector<std::string>{"changed.dict.yaml", "opencc", "same.dict.yaml"}));
    EXPECT_EQ(namesIn(fixture.user / "opencc"), std::vector<std::string>{"t2s.json"});
    EXPECT_EQ(test::readFile(fixture.user / "changed.dict.yaml"), "new\n");
    EXPECT_EQ(fixture.backedUp(), (std::vector<std::string>{"changed.dict.yaml", "opencc"}));
    EXPECT_EQ(test::readFile(fixture.backedUpFile("opencc") / "mine.json"), "mine\n");
    // The workspace's own folder is not the source's to replace.
    EXPECT_TRUE(fs::exists(fixture.user / "tovi/features.json"));
    EXPECT_FALSE(fs::exists(fixture.user / "tovi/packages/old.json"));
    // No temporary copies are left behind.
    for (const std::string& name : namesIn(fixture.user)) EXPECT_FALSE(name.starts_with(".tovi-")) << name;
}

TEST(SquirrelImporterExecute, AdoptsPatchesAsTheImportedLayerBackingUpOnlyADifferentOne) {
    // With a different layer already in place the old one must be backed up; with an equal one
    // there is nothing to save.
    for (const bool differs : {true, false}) {
        ImportFixture fixture;
        const std::string patch = "patch:\n  schema_list:\n    - schema: luna_pinyin\n";
        test::writeFile(fixture.source / "default.custom.yaml", patch);
        test::writeFile(fixture.paths.importedDir() / "default.custom.yaml", differs ? "patch: {}\n" : patch);

        const Report report = fixture.importAll();
        EXPECT_EQ(report.customLayers,
                  std::vector<std::string>{"default.custom.yaml → tovi/imported/default.custom.yaml"});
        EXPECT_EQ(test::readFile(fixture.paths.importedDir() / "default.custom.yaml"), patch);
        EXPECT_EQ(fixture.backedUp(), differs ? std::vector<std::string>{"default.custom.yaml"}
                                              : std::vector<std::string>{});
        const std::string shim = test::readFile(fixture.user / "default.custom.yaml");
        // The patch itself lives in the imported layer. The file of the same name at the top of
        // the workspace is composed from the layers, recognisable by its marker, and must still
        // contain the patch's settings.
        EXPECT_TRUE(shim.starts_with(ConfigLayers::shimMarker));
        EXPECT_NE(shim.find("schema: luna_pinyin"), std::string::npos);
        // The target is dirty after both runs, even when the imported layer already had the same
        // text.
        EXPECT_TRUE(ConfigLayers(fixture.paths).dirtyTargets().contains("default"));
    }
}

// A patch file that can't be read as a layer (a list as a key, which would be
// composed as a key nobody wrote, or a syntax error) stops the import before
// anything is written, naming the file and the line.
TEST(SquirrelImporterExecute, APatchFileThatIsNoLayerStopsTheImportBeforeItWritesAnything) {
    for (const std::string bad : {"patch:\n  menu/page_size: 6\n  ? [a, b]\n  : 1\n", "patch:\n  a: [\n"}) {
        ImportFixture fixture;
        test::writeFile(fixture.source / "a.dict.yaml", "x\n");
        // A valid patch and a plain dictionary stand beside the bad file, so the test would notice
        // if either were written before every patch had been parsed.
        test::writeFile(fixture.source / "default.custom.yaml", "patch:\n  menu/page_size: 7\n");
        test::writeFile(fixture.source / "squirrel.custom.yaml", bad);
        try {
            fixture.importAll();
            ADD_FAILURE() << "imported " << bad;
        } catch (const ConfigLayers::LayerError& error) {
            EXPECT_EQ(error.file(), fixture.source / "squirrel.custom.yaml");
            EXPECT_TRUE(error.description().starts_with("无法解析 " + (fixture.source / "squirrel.custom.yaml").string() + "：3:")) << error.description();
        }
        EXPECT_FALSE(fs::exists(fixture.user));
    }
}

// A scheme is carried over when the patch selects it, squirrel.yaml defines it and the patch
// doesn't define it itself. Selections and definitions count in both spellings, as nested maps or
// as slash-separated key paths.
TEST(SquirrelImporterExecute, CarriesOverTheColorSchemesTheFrontendPatchNames) {
    struct Case {
        const char* name;
        std::string patch;
        std::vector<std::string> carried;
    };
    const Case cases[] = {
        {"flat key", "patch:\n  style/color_scheme: ink\n", {"ink"}},
        {"nested keys, dark too", "patch:\n  style:\n    color_scheme: ink\n    color_scheme_dark: night\n",
         {"ink", "night"}},
        {"defined in the patch", "patch:\n  style/color_scheme: ink\n  preset_color_schemes:\n    ink: {}\n", {}},
        {"defined as a key path", "patch:\n  style/color_scheme: ink\n  preset_color_schemes/ink: {}\n", {}},
        {"unknown to squirrel.yaml", "patch:\n  style/color_scheme: paper\n", {}},
    };
    for (const Case& c : cases) {
        ImportFixture fixture;
        test::writeFile(fixture.source / "squirrel.custom.yaml", c.patch);
        test::writeFile(fixture.source / "squirrel.yaml",
                        "preset_color_schemes:\n  ink:\n    back_color: 0x000000\n  night:\n    back_color: 0x111111\n");
        // With "ink" and "night" selected both are carried; "paper" has no definition to copy, so
        // it is left out without failing the import.
        const Report report = fixture.importAll();
        EXPECT_EQ(report.colorSchemesCarriedOver, c.carried) << c.name;

        const ConfigLayers layers(fixture.paths);
        for (const std::string& scheme : c.carried) {
            const auto value = layers.generatedValue(ConfigTarget::frontend(), "preset_color_schemes/" + scheme);
            // Fatal on purpose, because the next line dereferences the value.
            ASSERT_TRUE(value) << c.name;
            EXPECT_TRUE((*value)["back_color"]) << c.name;
            // The definition has to reach the composed frontend file as well as the generated
            // layer it was stored in.
            EXPECT_NE(test::readFile(fixture.user / "tovi.custom.yaml").find("preset_color_schemes/" + scheme),
                      std::string::npos)
                << c.name;
        }
    }
}

TEST(SquirrelImporterExecute, CopiesTheSnapshotsOfEachDeviceFolder) {
    ImportFixture fixture;
    test::writeFile(fixture.source / "sync/mac-1/luna_pinyin.userdb.txt", snapshotText("luna_pinyin"));
    test::writeFile(fixture.source / "sync/mac-1/notes.txt", "not a snapshot\n");
    test::writeFile(fixture.source / "sync/readme.userdb.txt", "a plain file in the sync folder\n");
    fs::create_directories(fixture.source / "sync/empty-device");

    const Report report = fixture.importAll();
    EXPECT_EQ(report.snapshots, std::vector<std::string>{"mac-1/luna_pinyin.userdb.txt"});
    EXPECT_EQ(test::readFile(fixture.user / "sync/mac-1/luna_pinyin.userdb.txt"), snapshotText("luna_pinyin"));
    EXPECT_EQ(namesIn(fixture.user / "sync"), std::vector<std::string>{"mac-1"});
    // One snapshot is enough to suppress the warning about missing ones.
    EXPECT_TRUE(report.warnings.empty());
}

TEST(SquirrelImporterExecute, WarnsWhenSnapshotsCanNotBeImported) {
    struct Case {
        const char* name;
        // Written to installation.yaml with "../" in front and resolved from the source folder, so
        // "TOVI/sync" becomes the workspace's own sync folder. Without a value no
        // installation.yaml is written and the source's sync folder is used.
        std::optional<std::string> syncDir;  // relative to the temporary root
        bool syncFolder;
        // Compared as a whole, so order matters: the reason a sync_dir can't be used comes before
        // the note that no snapshots were found.
        std::vector<std::string> warnings;
    };
    const std::string unreadable = SquirrelImporter::syncUnreadableWarning;
    const Case cases[] = {
        {"no sync folder", std::nullopt, false, {SquirrelImporter::noSyncFolderWarning}},
        {"sync folder without snapshots", std::nullopt, true, {SquirrelImporter::noSnapshotsWarning("")}},
        {"sync_dir inside the workspace", "TOVI/sync", true,
         {SquirrelImporter::syncOverlapWarning, SquirrelImporter::noSnapshotsWarning("")}},
        {"sync_dir missing", "Gone", false, {"@gone", SquirrelImporter::noSnapshotsWarning("")}},
    };
    for (const Case& c : cases) {
        ImportFixture fixture;
        if (c.syncFolder) fs::create_directories(fixture.source / "sync");
        if (c.syncDir) test::writeFile(fixture.source / "installation.yaml", "sync_dir: ../" + *c.syncDir + "\n");
        std::vector<std::string> expected = c.warnings;
        // The full message ends with a path under the temporary root, which is known only once the
        // fixture exists, so the table holds a marker that is swapped here.
        for (std::string& warning : expected)
            if (warning == "@gone") warning = unreadable + (fixture.root / "Gone").string();
        EXPECT_EQ(fixture.importAll().warnings, expected) << c.name;
    }
}

// Without snapshots the import says how to make them in the program whose
// folder it is; Squirrel's menu item only for a Squirrel folder, and no
// program at all for a folder the user chose.
TEST(SquirrelImporterExecute, TheMissingSnapshotsWarningNamesTheSourcesProgram) {
    // The program is recognised by where the folder lies under HOME, so each case builds its
    // folder at that place in a temporary home.
    struct Case {
        const char* folder;  // in the home folder
        const char* warning;
    };
    const Case cases[] = {
        {".local/share/fcitx5/rime",
         "未找到词频快照（sync/*/*.userdb.txt）：请先在 Fcitx 5 的 RIME 菜单里点「同步」再导入，否则学习到的词频不会迁移。"},
        {".config/ibus/rime",
         "未找到词频快照（sync/*/*.userdb.txt）：请先在 IBus 的 RIME 菜单里点「同步」再导入，否则学习到的词频不会迁移。"},
        {".config/fcitx/rime",
         "未找到词频快照（sync/*/*.userdb.txt）：请先在 Fcitx 4 的 RIME 菜单里点「同步」再导入，否则学习到的词频不会迁移。"},
        {"Library/Rime",
         "未找到词频快照（sync/*/*.userdb.txt）：请先在鼠须管中执行「同步用户数据」再导入，否则学习到的词频不会迁移。"},
        {"Backup/Rime",
         "未找到词频快照（sync/*/*.userdb.txt）：请先在使用这个目录的 RIME 输入法里同步一次用户数据（它把词频写进 sync "
         "目录）再导入，否则学习到的词频不会迁移。"},
    };
    for (const Case& c : cases) {
        test::TempDir home;
        const test::ScopedEnv homeEnv("HOME", home.path().string());
        // Both XDG variables are cleared because values from the caller's environment would move
        // the data and config folders away from .local/share and .config.
        const test::ScopedEnv dataHome("XDG_DATA_HOME", std::nullopt);
        const test::ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
        const fs::path source = home / c.folder;
        // An empty device folder makes sync exist without snapshots; without it the import would
        // give the warning about a missing sync folder instead.
        fs::create_directories(source / "sync/device");
        test::writeFile(source / "custom_phrase.txt", tableHeader + "你好\tnh\n");
        const SquirrelImporter importer(TOVIPaths(home / "Workspace"), source);
        EXPECT_EQ(importer.execute(importer.plan()).warnings, std::vector<std::string>{c.warning}) << c.folder;
        // The same folder named through a link is still that program's.
        fs::create_directory_symlink(source, home / "link");
        // This second import goes into the same workspace, so it also shows that repeating an
        // import of an unchanged phrase table adds no further warning.
        const SquirrelImporter linked(TOVIPaths(home / "Workspace"), home / "link");
        EXPECT_EQ(linked.execute(linked.plan()).warnings, std::vector<std::string>{c.warning}) << c.folder;
    }
}

TEST(SquirrelImporterExecute, SavesTheReportWithSortedKeysAndAWholeSecondDate) {
    ImportFixture fixture;
    test::writeFile(fixture.source / "a.dict.yaml", "x\n");
    const Report report = fixture.importAll();
    EXPECT_EQ(report.source, fixture.source.string());
    // The saved date has no fraction, so the report in memory must be rounded down to whole
    // seconds before it can equal the loaded one.
    Report wholeSeconds = report;
    wholeSeconds.importedAt = std::chrono::floor<std::chrono::seconds>(report.importedAt);
    EXPECT_EQ(Report::load(fixture.paths), wholeSeconds);

    const auto document = nlohmann::json::parse(test::readFile(Report::url(fixture.paths)));
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    // Lists that stay empty, such as customLayers here, are still written as keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"colorSchemesCarriedOver", "copied", "customLayers", "importedAt",
                                              "snapshots", "source", "warnings"}));
    const std::string date = document["importedAt"];
    // A date of the form 2025-01-01T00:00:00Z has 10 + 1 + 8 + 1 = 20 characters; fractional
    // seconds would make it longer.
    EXPECT_EQ(date.size(), 20u) << date;
    EXPECT_TRUE(date.ends_with('Z')) << date;

    // The lists are missing here, and such a report loads as none at all instead of one with empty
    // lists.
    test::writeFile(Report::url(fixture.paths), R"({"source": "/x", "importedAt": "2025-01-01T00:00:00Z"})");
    EXPECT_FALSE(Report::load(fixture.paths));
}

// Appending reads the saved report, changes its warnings and writes it back, so without a report
// it does nothing and creates no file.
TEST(SquirrelImporterExecute, AppendsWarningsOnceKeepingOnlyTheLatestMergeFailure) {
    ImportFixture fixture;
    Report::appendWarning("lost", fixture.paths);
    EXPECT_FALSE(Report::load(fixture.paths)) << "no report, nothing to append to";

    Report{"/src", std::chrono::system_clock::now(), {}, {}, {}, {}, {"first"}}.save(fixture.paths);
    Report::appendWarning(Report::mergeFailed(3), fixture.paths);
    Report::appendWarning("second", fixture.paths);
    // A new merge failure removes the older one whatever its count and goes to the end: first,
    // failed(3), second becomes first, second, failed(2). The repeated "second" after it changes
    // nothing.
    Report::appendWarning(Report::mergeFailed(2), fixture.paths);
    Report::appendWarning("second", fixture.paths);
    EXPECT_EQ(Report::load(fixture.paths)->warnings,
              (std::vector<std::string>{"first", "second", Report::mergeFailed(2)}));
    EXPECT_EQ(Report::mergeFailed(2), "2 份词频快照未能合并，学习到的词频可能没有完全迁移；可稍后重新导入。");
}

// Covers each pairing of file and folder, since a rename alone can't put a file over a folder or a
// folder over a file.
TEST(SquirrelImporterReplace, PutsACopyInPlaceWhateverStoodThere) {
    struct Case {
        const char* name;
        bool oldIsFolder;
        bool newIsFolder;
    };
    const Case cases[] = {
        {"file over file", false, false},
        {"folder over folder", true, true},
        {"folder over file", false, true},
        {"file over folder", true, false},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        const fs::path target = root / "out/item";
        const fs::path incoming = root / "in/item";
        if (c.oldIsFolder) test::writeFile(target / "old.txt", "old\n");
        else test::writeFile(target, "old\n");
        // The nested hidden file shows that a folder is copied in depth and that dot files are not
        // skipped.
        if (c.newIsFolder) test::writeFile(incoming / "sub/.hidden", "new\n");
        else test::writeFile(incoming, "new\n");

        SquirrelImporter::replace(target, incoming);
        EXPECT_EQ(test::readFile(c.newIsFolder ? target / "sub/.hidden" : target), "new\n") << c.name;
        EXPECT_FALSE(fs::exists(target / "old.txt")) << c.name;
        // Nothing but the item may remain in its folder, neither the old one nor a temporary copy.
        EXPECT_EQ(namesIn(root / "out"), std::vector<std::string>{"item"}) << c.name;
        // The source of a replacement is copied, never moved, so the user's original folder stays
        // usable.
        EXPECT_TRUE(fs::exists(incoming)) << c.name;
    }

    test::TempDir root;
    test::writeFile(root / "in", "new\n");
    // Missing parent folders of the target are created on the way.
    SquirrelImporter::replace(root / "deep/er/item", root / "in");
    EXPECT_EQ(test::readFile(root / "deep/er/item"), "new\n");
}

TEST(SquirrelImporterReplace, AFailedFinalMoveKeepsTheOldItem) {
    test::TempDir root;
    const fs::path target = root / "out/item";
    test::writeFile(target, "old\n");
    test::writeFile(root / "in", "new\n");
    // Linux refuses to rename, replace or delete an immutable file, while its folder still takes
    // new entries. So work beside the target can succeed and only the step that touches the old
    // item fails.
    if (!setImmutable(target, true)) GTEST_SKIP() << "the immutable flag needs CAP_LINUX_IMMUTABLE";

    EXPECT_THROW(SquirrelImporter::replace(target, root / "in"), fs::filesystem_error);
    // Cleared before the checks so that the temporary folder can be deleted even if one of them
    // fails.
    setImmutable(target, false);
    EXPECT_EQ(test::readFile(target), "old\n");
    // The new copy must be cleaned up after the failure, or it would stand beside the old item.
    EXPECT_EQ(namesIn(root / "out"), std::vector<std::string>{"item"});
}

TEST(SquirrelImporterExecute, LinksToFilesArriveAsTheirContentAndTheRestOfATreeAsRegularFiles) {
    ImportFixture fixture;
    test::writeFile(fixture.root / "dotfiles/default.custom.yaml", "patch:\n  menu/page_size: 7\n");
    test::writeFile(fixture.root / "dotfiles/extra.lua", "return 1\n");
    fs::create_symlink(fixture.root / "dotfiles/default.custom.yaml", fixture.source / "default.custom.yaml");
    test::writeFile(fixture.source / "lua/own.lua", "return 2\n");
    fs::create_symlink(fixture.root / "dotfiles/extra.lua", fixture.source / "lua/extra.lua");
    // A link to a folder inside a copied tree is left out, unlike a link to a file, so dotfiles
    // must not appear in the imported lua folder.
    fs::create_symlink(fixture.root / "dotfiles", fixture.source / "lua/dotfiles");
    // Opening a named pipe for reading waits for a writer, so an importer that didn't check the
    // file type first would hang here. One pipe stands in a tree, one at the top and one among the
    // snapshots.
    ASSERT_EQ(::mkfifo((fixture.source / "lua/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((fixture.source / "pipe.txt").c_str(), 0600), 0);
    test::writeFile(fixture.source / "sync/mac/luna_pinyin.userdb.txt", snapshotText("luna_pinyin"));
    ASSERT_EQ(::mkfifo((fixture.source / "sync/mac/pipe.userdb.txt").c_str(), 0600), 0);

    const Report report = fixture.importAll();
    EXPECT_EQ(report.copied, std::vector<std::string>{"lua"});
    EXPECT_EQ(report.snapshots, std::vector<std::string>{"mac/luna_pinyin.userdb.txt"});
    const fs::path layer = fixture.paths.importedDir() / "default.custom.yaml";
    // symlink_status doesn't follow links, so this tells a real copy from a link that merely leads
    // to the right content.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(layer)));
    EXPECT_EQ(test::readFile(layer), "patch:\n  menu/page_size: 7\n");
    EXPECT_EQ(namesIn(fixture.user / "lua"), (std::vector<std::string>{"extra.lua", "own.lua"}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fixture.user / "lua/extra.lua")));
    EXPECT_EQ(test::readFile(fixture.user / "lua/extra.lua"), "return 1\n");
    EXPECT_FALSE(itemExists(fixture.user / "pipe.txt"));
}

TEST(SquirrelImporterExecute, TheReportIsValidJSONWhateverBytesTheNamesHold) {
    test::TempDir root;
    // Linux allows any byte in a name except a slash and NUL, but JSON text must be valid UTF-8.
    // 0xFF never occurs in UTF-8, and the newline is a control character.
    const fs::path source = root / "Rime\xFF\n";
    const TOVIPaths paths(root / "TOVI");
    test::writeFile(source / "sync/mac/luna_pinyin.userdb.txt", snapshotText("luna_pinyin"));
    test::writeFile(source / "sync/mac/bad\xFE.userdb.txt", snapshotText("bad"));
    test::writeFile(source / "sync/dev\xFE/luna_pinyin.userdb.txt", snapshotText("luna_pinyin"));

    const SquirrelImporter importer(paths, source);
    const Report report = importer.execute(importer.plan());
    // Snapshots with an invalid byte in the file name or in the device folder's name are not
    // listed, which leaves one of the three.
    EXPECT_EQ(report.snapshots, std::vector<std::string>{"mac/luna_pinyin.userdb.txt"});
    const auto saved = Report::load(paths);
    ASSERT_TRUE(saved);
    // The doubled backslashes are literal: the saved source spells the odd byte and the newline as
    // visible escapes, so the text stays readable but no longer names the folder on disk.
    EXPECT_EQ(saved->source, (root / "Rime\\xFF\\n").string());
    EXPECT_EQ(saved->snapshots, report.snapshots);
}
