/*
 * Runs the tool's package commands as child processes on temporary workspaces and compares exit
 * status and output text. One fixture gives the tool a private resource bundle whose registry
 * names two small packages, with checksums computed from files it has just written, so that
 * `--from-file` installs can be checked to the letter. A derived fixture swaps in a far larger
 * archive, so that a signal can stop an installation midway and its remains can be examined. Two
 * tests also deploy and then type through librime inside the test process, and finalize the engine
 * once their session is gone.
 */
#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeSession.h"
#include "RimeKit/tests/RimeTestWorkspace.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "TOVICore/tests/LoopbackServer.h"
#include "TOVICore/tests/ZipWriter.h"
#include "tovi/Package.h"
#include "tovi/tests/ToviProcess.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// The id "mini" ties four things together: schema_id here, the dictionary name below, the
// package's "schemas" entry and the names of the installed files. Change one and the deploy or
// typing test no longer finds its words.
const std::string miniSchema = R"(schema:
  schema_id: mini
  name: Mini
  version: "1"
engine:
  processors:
    - speller
    - selector
    - navigator
    - express_editor
  segmentors:
    - abc_segmentor
  translators:
    - script_translator
speller:
  alphabet: zyxwvutsrqponmlkjihgfedcba
  delimiter: " '"
translator:
  dictionary: mini
)";

// Columns are separated by tabs: text, code, weight. The space inside a code separates syllables,
// so typing "nihao" has to be split into "ni hao" before the first entry matches.
const std::string miniDictionary = "# Rime dictionary\n---\nname: mini\nversion: \"1\"\nsort: by_weight\n...\n"
                                   "\xe4\xbd\xa0\xe5\xa5\xbd\tni hao\t100\n"     // 你好
                                   "\xe4\xb8\x96\xe7\x95\x8c\tshi jie\t90\n";  // 世界

// The status starts at -1, which no exited process reports, so an outcome that was never filled in
// can't pass for success.
struct Outcome {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// A copy of the tool whose resource bundle holds a registry made for the test.
class PackageCommandTest : public ::testing::Test {
protected:
    // The order matters: the archive and the model file are written before their checksums are
    // taken, and the bundle is copied before its registry.json is replaced.
    void SetUp() override {
        fs::create_directories(dir / "bin");
        const fs::path tool = TOVI_EXECUTABLE;
        // A hard link fails when the temporary folder is on another filesystem than the build. The
        // error code keeps that from throwing, and a real copy is made instead.
        std::error_code linkError;
        fs::create_hard_link(tool, executable(), linkError);
        if (linkError) fs::copy_file(tool, executable());
        // Copied rather than linked, because registry.json in it is overwritten below and the
        // bundle beside the built tool must stay as it is.
        fs::copy(tool.parent_path() / "TOVIKit_TOVICore.bundle", dir / "bin/TOVIKit_TOVICore.bundle");

        // The archive has three entries, but the tests expect "installing 2 files": the __MACOSX
        // entry must be left out of the installation.
        test::writeZip(archive, {{"mini/mini.schema.yaml", miniSchema},
                                 {"mini/mini.dict.yaml", miniDictionary},
                                 {"__MACOSX/mini/._mini.schema.yaml", "x"}});
        // This package has a release tag, so its version shows as "v1". The checksum comes from
        // the archive just written; a test that rewrites the archive must update it in the
        // registry too.
        nlohmann::json package = {
            {"id", "mini"}, {"title", "Mini 拼音"}, {"summary", "A tiny schema"},
            {"homepage", "https://example.org/mini"}, {"license", "MIT"}, {"kind", "schema"},
            {"schemas", {"mini"}}, {"requires", nlohmann::json::array()},
            {"source", {{"type", "github-release"}, {"repo", "example/mini"}, {"tag", "v1"}, {"asset", "mini.zip"}}},
            {"sha256", PackageManager::sha256OfFile(archive)}};
        test::writeFile(model, "a language model");
        // A model is a single file with no tag, so the tests expect the first 7 characters of its
        // checksum as its version. The size of 16 is the length in bytes of "a language model" and
        // must change with that text.
        nlohmann::json modelPackage = {
            {"id", "zh-model"}, {"title", "Chinese grammar"}, {"summary", "A language model"},
            {"homepage", "https://example.org/zh"}, {"license", "CC0"}, {"kind", "model"},
            {"schemas", nlohmann::json::array()}, {"requires", nlohmann::json::array()},
            {"source", {{"type", "url"}, {"url", "https://example.org/zh.gram"}, {"filename", "zh.gram"}}},
            {"sha256", PackageManager::sha256OfFile(model)}, {"size", 16}};
        nlohmann::json registry = {{"version", 1}};
        // The order counts twice: `package list` is expected to print mini before zh-model, and
        // the derived fixture patches the checksum of element 0.
        registry["packages"] = nlohmann::json::array({package, modelPackage});
        test::writeFile(dir / "bin/TOVIKit_TOVICore.bundle/registry.json", registry.dump());
    }

    fs::path executable() const { return dir / "bin/tovi"; }

    // The shell splits this line and the paths go in unquoted, so neither the arguments nor the
    // temporary paths may hold spaces. Standard error is merged into standard output, which lets a
    // test compare messages of both kinds in one string.
    Outcome run(const std::string& arguments) {
        const auto outcome = test::runShell(executable().string() + " " + arguments + " --user-dir " +
                                            userDir.string() + " --shared-dir " + test::sharedSupport().string() +
                                            " 2>&1");
        return {outcome.status, outcome.out};
    }

    // Declared first because the three paths after it are built from it, and members are
    // initialized in the order of declaration.
    test::TempDir dir;
    // SetUp doesn't create this folder, so the first command of a test may meet a workspace that
    // doesn't exist yet.
    fs::path userDir = dir / "user";
    fs::path archive = dir / "mini.zip";
    fs::path model = dir / "downloaded.gram";
};

} // namespace

// The width is both a limit and a minimum: longer text is cut, shorter text is padded with spaces.
// The two Chinese characters take six bytes but two units, so width 3 adds one space.
TEST(PackageCommand, FitsColumnsInUTF16Units) {
    EXPECT_EQ(Package::fitted("abcdefghijklmnopqrst", 16), "abcdefghijklmnop");
    EXPECT_EQ(Package::fitted("mini", 6), "mini  ");
    // "installed 2025.01.01-rc1" has 24 units, so a width of 22 drops the last two, "c1".
    EXPECT_EQ(Package::fitted("installed 2025.01.01-rc1", 22), "installed 2025.01.01-r");
    EXPECT_EQ(Package::fitted("\xe4\xbd\xa0\xe5\xa5\xbd", 3), "\xe4\xbd\xa0\xe5\xa5\xbd ");
    // "a" and the emoji need three units. Cutting at two would leave half a surrogate pair, so the
    // whole emoji goes and a space fills its place.
    EXPECT_EQ(Package::fitted("a\xf0\x9f\x98\x80", 2), "a ");  // an emoji takes two units
}

// One package goes through its whole life, and each step builds on the workspace the previous one
// left. The lines must match exactly, so the same fitted widths (16, 12 and 22) are used to build
// the expected text.
TEST_F(PackageCommandTest, ListsInstallsAndUninstallsFromTheRegistry) {
    const std::string columns = Package::fitted("mini", 16) + " " + Package::fitted("v1", 12) + " ";
    // Nothing in this test touches the model, so its line must be the same before and after mini
    // is installed.
    const std::string modelLine = Package::fitted("zh-model", 16) + " " +
                                  Package::fitted(PackageManager::sha256OfFile(model).substr(0, 7), 12) + " " +
                                  Package::fitted("-", 22) + " Chinese grammar · CC0\n";
    Outcome list = run("package list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output, columns + Package::fitted("-", 22) + " Mini 拼音 · MIT\n" + modelLine);

    const Outcome unknown = run("package install nope --from-file " + archive.string());
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.output, "Error: unknown package 'nope'\n");

    const Outcome install = run("package install mini --from-file " + archive.string());
    EXPECT_EQ(install.status, 0) << install.output;
    EXPECT_EQ(install.output, "extracting\ninstalling 2 files\ninstalled mini@v1: 2 files\nrun `tovi deploy` to apply\n");
    EXPECT_EQ(test::readFile(userDir / "mini.dict.yaml"), miniDictionary);

    list = run("package list");
    EXPECT_EQ(list.output, columns + Package::fitted("installed v1", 22) + " Mini 拼音 · MIT\n" + modelLine);

    {
        // The test process itself holds the workspace lock while the child tries to uninstall, and
        // the child must give up with status 64 and not 1. The block ends before the real
        // uninstall below, which needs the lock to be free again.
        const auto lock = WorkspaceLock::acquire(TOVIPaths(userDir), false);
        ASSERT_TRUE(lock);
        const Outcome locked = run("package uninstall mini");
        EXPECT_EQ(locked.status, 64);
        // Finding the text at position 0 makes this a prefix check, so more output may follow the
        // first line.
        EXPECT_EQ(locked.output.rfind("Error: 另一个部署/导入正在进行（输入法或其他 tovi 进程），请稍后重试。\n", 0), 0u)
            << locked.output;
    }

    // One added line makes the file differ from what was installed. Uninstalling must then keep it
    // and remove only the untouched dictionary: 1 removed, 1 kept.
    test::writeFile(userDir / "mini.schema.yaml", miniSchema + "# my note\n");
    const Outcome uninstall = run("package uninstall mini");
    EXPECT_EQ(uninstall.status, 0);
    EXPECT_EQ(uninstall.output, "removed 1 files\nkept 1 modified files: mini.schema.yaml\n");
    EXPECT_FALSE(fs::exists(userDir / "mini.dict.yaml"));

    // The package counts as uninstalled even though one of its files was kept, so a second attempt
    // is an error.
    const Outcome again = run("package uninstall mini");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.output, "Error: package 'mini' is not installed\n");
}

// Takes a package from its archive to typed text: install, enable, deploy in a child process, then
// load the built workspace with librime here. Afterwards the package is removed and the workspace
// must still deploy with another schema.
TEST_F(PackageCommandTest, AnInstalledSchemaDeploysAndTypesItsWords) {
    ASSERT_EQ(run("package install mini --from-file " + archive.string()).status, 0);
    const TOVIPaths paths(userDir, std::nullopt, test::sharedSupport());
    const SettingsStore store(paths, SettingCatalog::bundled());
    store.setEnabledSchemas({"mini"});
    const Outcome deploy = run("deploy");
    ASSERT_EQ(deploy.status, 0) << deploy.output;
    // The line breaks on both sides make this match a whole line, so a list with further schemas
    // in it would fail.
    EXPECT_NE(deploy.output.find("\nschemas: mini\n"), std::string::npos) << deploy.output;

    // The engine is one shared object for the whole process, so every test that initializes it has
    // to finalize it before another can point it at a different folder.
    RimeEngine& engine = RimeEngine::shared();
    engine.initialize(test::deployedTraits(userDir, dir / "logs"));
    {
        // The session lives in this block so that it is gone before the engine is finalized.
        const auto session = engine.createSession();
        ASSERT_TRUE(session->selectSchema("mini"));
        ASSERT_TRUE(session->simulate("nihao"));
        const auto candidates = session->context().candidates;
        ASSERT_FALSE(candidates.empty()) << session->input();
        EXPECT_EQ(candidates.front().text, "\xe4\xbd\xa0\xe5\xa5\xbd");  // 你好
        // Space commits the highlighted candidate, which is the first one checked above.
        ASSERT_TRUE(session->simulate(" "));
        EXPECT_EQ(session->consumeCommit(), "\xe4\xbd\xa0\xe5\xa5\xbd");
    }
    engine.finalize();
    MainQueue::shared().drain();

    const Outcome uninstall = run("package uninstall mini");
    // Neither file was edited since the installation, so both go and no "kept" line appears.
    EXPECT_EQ(uninstall.output, "removed 2 files\n");
    // The schema list still names mini, whose files are gone, so another schema is enabled before
    // the next deploy.
    store.setEnabledSchemas({"luna_pinyin"});
    const Outcome second = run("deploy");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("\nschemas: luna_pinyin\n"), std::string::npos) << second.output;
    EXPECT_FALSE(fs::exists(userDir / "mini.schema.yaml"));
}

// A schema that refers to a model must not be left naming a file that is gone. The expected output
// gives the order: references are disabled first, then the file is removed.
TEST_F(PackageCommandTest, UninstallingAModelSwitchesItOffInEverySchemaFirst) {
    const Outcome notInstalled = run("package uninstall zh-model");
    EXPECT_EQ(notInstalled.output, "Error: package 'zh-model' is not installed\n");

    const Outcome install = run("package install zh-model --from-file " + model.string());
    ASSERT_EQ(install.status, 0) << install.output;
    // No "extracting" line here: the model is installed as the single file it is.
    EXPECT_EQ(install.output, "installing 1 files\ninstalled zh-model@" +
                                  PackageManager::sha256OfFile(model).substr(0, 7) +
                                  ": 1 files\nrun `tovi deploy` to apply\n");
    const TOVIPaths paths(userDir, std::nullopt, test::sharedSupport());
    // The model is set as "zh", the installed file's name without its .gram extension. This gives
    // the uninstall a reference to find.
    SettingsStore(paths, SettingCatalog::bundled()).setLanguageModel("zh", "luna_pinyin");
    // The same object is asked before and after the child process changes the settings, so the
    // second answer has to reflect what was written meanwhile.
    const ConfigLayers layers(paths);
    ASSERT_EQ(layers.generatedValue(ConfigTarget::schema("luna_pinyin"), "grammar/language"), ConfigValue("zh"));

    const Outcome uninstall = run("package uninstall zh-model");
    EXPECT_EQ(uninstall.status, 0);
    EXPECT_EQ(uninstall.output, "disabled model references; run `tovi deploy` to apply\nremoved 1 files\n");
    EXPECT_EQ(layers.generatedValue(ConfigTarget::schema("luna_pinyin"), "grammar/language"), ConfigValue(""));
    EXPECT_FALSE(fs::exists(userDir / "zh.gram"));
}

namespace {

// A copy of the tool whose registry names "mini" with the checksum of a large
// archive: the user's own mini.dict.yaml is the first file it displaces, and
// thousands more follow, so that a signal sent when copying begins lands
// while the package is half installed.
class InterruptedInstall : public PackageCommandTest {
protected:
    // The base fixture runs first because this one edits the registry it wrote. With the archive
    // replaced, the old checksum would no longer match, so element 0, mini, gets the new one.
    void SetUp() override {
        PackageCommandTest::SetUp();
        std::vector<test::ZipEntry> entries{{"mini/mini.dict.yaml", miniDictionary}, {"mini/mini.schema.yaml", miniSchema}};
        // Counting from 10000 gives every name five digits (10000 to 15999), so they sort in the
        // order they are written. At 512 bytes each, the content comes to about 3 MB; the number
        // of files is what makes copying slow.
        for (int i = 0; i < 6000; ++i) entries.push_back({"mini/zz/" + std::to_string(10000 + i) + ".txt", std::string(512, 'a' + i % 26)});
        test::writeZip(archive, entries);
        const fs::path registryFile = dir / "bin/TOVIKit_TOVICore.bundle/registry.json";
        auto registry = nlohmann::json::parse(test::readFile(registryFile));
        registry["packages"][0]["sha256"] = PackageManager::sha256OfFile(archive);
        test::writeFile(registryFile, registry.dump());
        // Differs from the package's dictionary by its first line, so a rollback check can tell
        // the user's file from the package's copy.
        test::writeFile(userDir / "mini.dict.yaml", userDictionary);
    }

    // TMPDIR points to a folder of the test's own, where everything the tool stages can be listed.
    // Output streams are not merged here; callers that want one string add the redirection.
    std::string command(const std::string& arguments, const std::string& environment) const {
        return "env TMPDIR=" + temporary.path().string() + " " + environment + " " + executable().string() + " " +
               arguments + " --user-dir " + userDir.string() + " --shared-dir " + test::sharedSupport().string();
    }

    // Nothing of the package stays, the user's file is back, nothing is left behind.
    void expectRolledBack() {
        EXPECT_EQ(test::readFile(userDir / "mini.dict.yaml"), userDictionary);
        EXPECT_FALSE(fs::exists(userDir / "mini.schema.yaml"));
        EXPECT_FALSE(fs::exists(userDir / "tovi/packages/mini.json"));
        // Only regular files count: empty folders left by the rollback pass, here and in the
        // backup folder below.
        for (const auto& entry : fs::recursive_directory_iterator(userDir))
            EXPECT_FALSE(entry.is_regular_file() && entry.path().parent_path().filename() == "zz") << entry.path();
        if (fs::exists(userDir / "tovi/backup")) {
            for (const auto& entry : fs::recursive_directory_iterator(userDir / "tovi/backup"))
                EXPECT_FALSE(entry.is_regular_file()) << entry.path();
        }
        EXPECT_TRUE(fs::is_empty(temporary.path()));
        // The tool must agree with the files on disk. This call doesn't set TMPDIR, so it can't
        // disturb the folder just checked.
        const Outcome uninstall = run("package uninstall mini");
        EXPECT_EQ(uninstall.output, "Error: package 'mini' is not installed\n");
    }

    const std::string userDictionary = "# my own words\n" + miniDictionary;
    test::TempDir temporary;
};

} // namespace

TEST_F(InterruptedInstall, CopiesAreUndoneAndDisplacedFilesPutBackThenTheWorkspaceDeploys) {
    // All three rounds share one workspace, so each also shows that the round before it left
    // nothing in the way of a new installation.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        test::BackgroundRun install(command("package install mini --from-file " + archive.string(), ""));
        // "installing " is printed when copying begins, after extraction. A signal sent before it
        // would have no copied files to undo.
        ASSERT_TRUE(install.waitForOutput("installing ")) << install.out << install.err();
        ::kill(install.pid, signal);
        // The shell's convention for a process ended by a signal: SIGINT (2) gives 130, SIGTERM
        // (15) gives 143, SIGHUP (1) gives 129.
        EXPECT_EQ(install.wait(), 128 + signal) << install.out << install.err();
        // If copying had finished before the signal arrived, this line would be in the output and
        // the rollback would not have been tested.
        EXPECT_EQ(install.out.find("installed mini"), std::string::npos) << install.out;
        expectRolledBack();
    }
    const Outcome deploy = run("deploy");
    EXPECT_EQ(deploy.status, 0) << deploy.output;
}

// SIGKILL can't be caught: the staging folder of a killed installation stays
// until a later run finds it a day old.
TEST_F(InterruptedInstall, AKilledInstallationsStagingIsRemovedByALaterRunOnceItIsADayOld) {
    test::BackgroundRun install(command("package install mini --from-file " + archive.string(), ""));
    ASSERT_TRUE(install.waitForOutput("installing ")) << install.out << install.err();
    ::kill(install.pid, SIGKILL);
    install.wait();
    // Collected before the test adds items of its own, so the list holds just what the killed
    // process left behind.
    std::vector<fs::path> leftovers;
    for (const auto& entry : fs::directory_iterator(temporary.path())) leftovers.push_back(entry.path());
    ASSERT_FALSE(leftovers.empty());
    // These four stand for a stopped download, a temporary user database, a stranger's file and
    // another user's staging item. The first two may be cleaned up once they are old; the last two
    // must stay whatever their age.
    test::writeFile(temporary / "tovi-download-ABC123", "half a download");
    test::writeFile(userDir / ".temp.userdb/LOCK", "");
    test::writeFile(temporary / "someone-else-s", "not ours");
    test::writeFile(temporary / "tovi-pkg-of-another-user", "not ours");
    // Giving a file to another user takes root's privileges, so the test has to run with them.
    ASSERT_EQ(::chown((temporary / "tovi-pkg-of-another-user").c_str(), 65534, 65534), 0);

    // Goes through command() and not run(), because the tool must look for leftovers in the same
    // TMPDIR the killed installation used.
    const auto list = [&] {
        const auto outcome = test::runShell(command("package list", "") + " 2>&1");
        EXPECT_EQ(outcome.status, 0) << outcome.out;
    };
    list();  // a run may still be going: nothing younger than a day goes
    EXPECT_TRUE(fs::exists(leftovers.front()));
    EXPECT_TRUE(fs::exists(temporary / "tovi-download-ABC123"));

    // 36 hours is well past the limit of a day, so small clock differences don't matter.
    const auto dayAndAHalfAgo = fs::file_time_type::clock::now() - std::chrono::hours(36);
    // The times are set last: creating LOCK inside .temp.userdb refreshes the folder's own
    // modification time.
    for (const fs::path& item : {temporary / "tovi-download-ABC123", temporary / "someone-else-s",
                                 temporary / "tovi-pkg-of-another-user", userDir / ".temp.userdb"})
        fs::last_write_time(item, dayAndAHalfAgo);
    for (const fs::path& leftover : leftovers) fs::last_write_time(leftover, dayAndAHalfAgo);
    list();
    std::set<std::string> kept;
    for (const auto& entry : fs::directory_iterator(temporary.path())) kept.insert(entry.path().filename());
    // Both survivors are old enough to go. One stays for its name, the other for its owner,
    // although its name begins with tovi-pkg.
    EXPECT_EQ(kept, (std::set<std::string>{"someone-else-s", "tovi-pkg-of-another-user"}));
    EXPECT_TRUE(fs::exists(userDir / ".temp.userdb"));  // package list writes nothing in the workspace

    // Unlike the listing, a deploy works on the workspace, so it is the one to remove the old
    // database folder.
    const auto deploy = test::runShell(command("deploy", "") + " 2>&1");
    EXPECT_EQ(deploy.status, 0) << deploy.out;
    EXPECT_FALSE(fs::exists(userDir / ".temp.userdb"));
}

// A local server plays the release host and stalls halfway through the archive, so the signal
// arrives while the download is incomplete.
TEST_F(InterruptedInstall, ADownloadStoppedHalfWayLeavesNoPartialFile) {
    const std::string body = test::readFile(archive);
    // Set by the test and read by the server's thread, hence atomic. It and the body are declared
    // before the server because the handlers hold references to them.
    std::atomic<bool> released{false};
    test::LoopbackServer host;
    // The path is put together from the registry's repo, tag and asset.
    host.server.Get("/example/mini/releases/download/v1/mini.zip", [&](const httplib::Request&, httplib::Response& res) {
        // Called with offset 0 first, it sends half the body and returns true, so it is called
        // again with a larger offset. It then waits for the test, at most 200 times 50 ms or 10
        // seconds, and returns false to break off the response.
        res.set_content_provider(body.size(), "application/zip", [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) {  // the first half, then nothing for a while
                for (int waited = 0; !released && waited < 200; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return false;
            }
            sink.write(body.data(), body.size() / 2);
            return true;
        });
    });
    host.start();

    test::BackgroundRun install(command("package install mini", "TOVI_GITHUB_URL=" + host.url("")));
    ASSERT_TRUE(install.waitForOutput("downloading ")) << install.out << install.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into the body
    ::kill(install.pid, SIGINT);
    EXPECT_EQ(install.wait(), 130) << install.out << install.err();
    // Lets the waiting handler return at once, so that stopping the server doesn't take the rest
    // of the 10 seconds.
    released = true;
    expectRolledBack();
    EXPECT_TRUE(!fs::exists(userDir / "tovi/cache") || fs::is_empty(userDir / "tovi/cache"));
}

// The schema packages the build packs from Debian's rime data, with the
// registry the tool ships: jyut6ping3 requires cangjie5, so installing it
// installs both, and cangjie5 can't be removed while jyut6ping3 is installed;
// a deploy builds both and each types its own words.
TEST(ShippedSchemaPackages, InstallDeployAndTypeTheirWords) {
    test::TempDir dir;
    const fs::path userDir = dir / "user";
    const auto run = [&](const std::string& arguments) {
        const auto outcome = test::runTovi(arguments + " " + test::workspaceArguments(userDir));
        // Standard error is appended after standard output, not interleaved, so the exact
        // comparisons below depend on which stream a line goes to.
        return Outcome{outcome.status, outcome.out + outcome.err};
    };
    const DictionaryRegistry& registry = DictionaryRegistry::bundled();
    const DictionaryPackage cantonese = registry.package("jyut6ping3").value();
    ASSERT_EQ(cantonese.requires_, std::vector<std::string>{"cangjie5"});

    const Outcome list = run("package list");
    EXPECT_EQ(list.status, 0);
    // Other packages may be listed around this one, so the line is searched for, not compared with
    // the whole output.
    EXPECT_NE(list.output.find(Package::fitted("wubi86", 16) + " " + Package::fitted(registry.package("wubi86")->version(), 12) +
                               " " + Package::fitted("-", 22) + " 五笔 86 · LGPL-3.0\n"),
              std::string::npos)
        << list.output;

    const Outcome install = run("package install jyut6ping3");
    ASSERT_EQ(install.status, 0) << install.output;
    const PackageManager installed(TOVIPaths(userDir), registry);
    // The output is expected in phases: both packages are downloaded and extracted, then both are
    // copied, then both are reported. One string per phase is filled in the loop, and they are
    // joined at the end. File counts come from the installation records, since the packages'
    // contents aren't fixed here.
    std::string downloads = "installing cangjie5, which jyut6ping3 requires\n", copies, records;
    for (const std::string id : {"cangjie5", "jyut6ping3"}) {
        const DictionaryPackage package = registry.package(id).value();
        const auto record = installed.installed(id);
        ASSERT_TRUE(record) << id;
        const std::string files = std::to_string(record->files.size()) + " files";
        downloads += "downloading " + package.source.url.value() + "\nextracting\n";
        copies += "installing " + files + "\n";
        records += "installed " + id + "@" + package.version() + ": " + files +
                   (id == "cangjie5" ? " (required by jyut6ping3)\n" : "\n");
    }
    EXPECT_EQ(install.output, downloads + copies + records + "run `tovi deploy` to apply\n");
    EXPECT_TRUE(fs::exists(userDir / "loengfan.dict.yaml"));
    EXPECT_TRUE(fs::exists(userDir / "opencc/t2hkf.json"));

    const Outcome refused = run("package uninstall cangjie5");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "Error: package 'cangjie5' is required by the installed package 'jyut6ping3' (" +
                                  cantonese.title + "); uninstall that first\n");
    EXPECT_TRUE(installed.installed("cangjie5"));

    const TOVIPaths paths(userDir, std::nullopt, test::sharedSupport());
    // The order given here is the order the deploy must report.
    SettingsStore(paths, SettingCatalog::bundled()).setEnabledSchemas({"jyut6ping3", "cangjie5"});
    const Outcome deploy = run("deploy");
    ASSERT_EQ(deploy.status, 0) << deploy.output;
    EXPECT_NE(deploy.output.find("\nschemas: jyut6ping3, cangjie5\n"), std::string::npos) << deploy.output;

    RimeEngine& engine = RimeEngine::shared();
    engine.initialize(test::deployedTraits(userDir, dir / "logs"));
    {
        const auto session = engine.createSession();
        // at(0) throws on an empty candidate list, so a schema that yields nothing fails the test
        // instead of reading past the end.
        EXPECT_EQ(test::candidatesFor(*session, "jyut6ping3", "hoenggong").at(0), "香港");
        EXPECT_EQ(test::candidatesFor(*session, "cangjie5", "onf").at(0), "你");
    }
    engine.finalize();
    MainQueue::shared().drain();
}
