#include "RimeKit/ParallelDeploy.h"
#include "RimeTestWorkspace.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTinySchema = R"(schema:
  schema_id: %ID%
  name: %ID%
  version: "1"
engine:
  translators: [script_translator]
speller:
  alphabet: abcdefghijklmnopqrstuvwxyz
  delimiter: " '"
translator:
  dictionary: tiny
)";

std::string tinySchema(const std::string& id, const std::string& more = "") {
    std::string text = kTinySchema;
    for (auto at = text.find("%ID%"); at != std::string::npos; at = text.find("%ID%")) text.replace(at, 4, id);
    return text + more;
}

std::string tinyDictionary(const std::string& rows) {
    return "---\nname: tiny\nversion: \"1\"\nsort: by_weight\n...\n" + rows;
}

// A user folder over Debian's RIME data shaped like a real one: schemas that
// share a dictionary, two of them the user's own sharing a prism file too, a
// dictionary of the user's, a dependency added by a patch, a listed schema
// that is missing, and a link into the shared folder that librime drops.
void writeSetup(const fs::path& user) {
    test::writeFile(user / "default.custom.yaml", "patch:\n"
                                                  "  menu/page_size: 7\n"
                                                  "  schema_list:\n"
                                                  "    - schema: luna_pinyin\n"
                                                  "    - schema: my_pinyin\n"
                                                  "    - schema: my_pinyin_two\n"
                                                  "    - schema: luna_pinyin_simp\n"
                                                  "    - schema: tiny\n"
                                                  "    - schema: tiny_two\n"
                                                  "    - schema: missing_one\n");
    // Two schemas of the user on luna_pinyin's dictionary, writing its prism file.
    for (const char* id : {"my_pinyin", "my_pinyin_two"}) {
        test::writeFile(user / (std::string(id) + ".schema.yaml"),
                        "schema:\n  schema_id: " + std::string(id) + "\n  name: Mine\n  version: \"1\"\n"
                        "speller:\n  alphabet: abcdefghijklmnopqrstuvwxyz\n  algebra:\n    - abbrev/^([a-z]).+$/$1/\n" +
                            (id == std::string("my_pinyin") ? "" : "    - derive/^([zcs])h/$1/\n") +
                            "translator:\n  dictionary: luna_pinyin\n");
    }
    test::writeFile(user / "tiny.schema.yaml", tinySchema("tiny"));
    test::writeFile(user / "tiny_two.schema.yaml", tinySchema("tiny_two", "  prism: tiny_two\n"));
    test::writeFile(user / "tiny_two.custom.yaml", "patch:\n  schema/dependencies: [terra_pinyin]\n");
    test::writeFile(user / "tiny.dict.yaml", tinyDictionary("你\tni\t10\n好\thao\t10\n你好\tni hao\t10\n"));
    fs::create_symlink(TOVIPaths::rimeDataDir() / "luna_pinyin.schema.yaml", user / "linked.schema.yaml");
}

// librime's own deploy of the workspace, in a child process as the tool runs it.
bool deploySequentially(const tovi::RimeTraits& traits) {
    rime_api_t* api = RimeEngine::shared().api();
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string shared = traits.sharedDataDir.string(), user = traits.userDataDir.string(),
                          prebuilt = traits.prebuiltDataDir->string(), logs = traits.logDir->string();
        RIME_STRUCT(::RimeTraits, raw);
        raw.shared_data_dir = shared.c_str();
        raw.user_data_dir = user.c_str();
        raw.prebuilt_data_dir = prebuilt.c_str();
        raw.log_dir = logs.c_str();
        raw.app_name = "rime.tovi";
        raw.min_log_level = 3;
        api->finalize();
        api->initialize(&raw);
        api->deployer_initialize(&raw);
        ::_exit(api->deploy() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every file of a user folder with what it holds; the time of the last build
// and the installation record, which name the moment, are left out.
std::map<std::string, std::string> contents(const fs::path& user) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(user)) {
        const std::string name = entry.path().lexically_relative(user).string();
        if (entry.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file() && name != "installation.yaml") {
            files[name] = name == "user.yaml" ? "" : test::readFile(entry.path());
        }
    }
    return files;
}

void expectSameFiles(const fs::path& expected, const fs::path& actual) {
    const auto want = contents(expected);
    const auto got = contents(actual);
    std::vector<std::string> wantNames, gotNames;
    for (const auto& [name, _] : want) wantNames.push_back(name);
    for (const auto& [name, _] : got) gotNames.push_back(name);
    ASSERT_EQ(gotNames, wantNames);
    for (const auto& [name, text] : want) EXPECT_TRUE(got.at(name) == text) << name << " differs";
}

void copyFolder(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The same modification times: librime's builds record them.
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        fs::last_write_time(to / fs::relative(entry.path(), from), entry.last_write_time());
    }
}

} // namespace

// The schemas built side by side make what librime's own deploy makes, file
// for file, and give its answer: on a first build with a missing schema (a
// failure), after a change to the page size and to a dictionary of the
// user's, and after a patch that gives a schema another dictionary.
TEST(ParallelDeploy, BuildsWhatLibrimesOwnDeployBuilds) {
    test::TempDir dir;
    const fs::path base = dir.path() / "base";
    writeSetup(base);
    fs::create_directories(dir.path() / "logs");
    const auto traitsFor = [&](const fs::path& user) { return test::deployedTraits(user, dir.path() / "logs"); };
    const fs::path librimes = dir.path() / "librime";
    const fs::path ours = dir.path() / "ours";
    copyFolder(base, librimes);
    copyFolder(base, ours);

    auto& engine = RimeEngine::shared();
    engine.initialize(traitsFor(ours));
    const auto deployOurs = [&] {
        return engine.deployInChildProcess(traitsFor(ours), "default.yaml", "config_version");
    };

    EXPECT_FALSE(deploySequentially(traitsFor(librimes)));
    const auto first = deployOurs();
    EXPECT_FALSE(first.workspaceDeployed);
    EXPECT_EQ(first.crashSignal, 0);
    EXPECT_FALSE(fs::is_symlink(ours / "linked.schema.yaml"));
    for (const char* built : {"stroke.schema.yaml", "terra_pinyin.schema.yaml", "tiny.table.bin", "tiny_two.prism.bin"})
        EXPECT_TRUE(fs::exists(ours / "build" / built)) << built;
    expectSameFiles(librimes, ours);
    EXPECT_NE(test::readFile(ours / "user.yaml").find("last_build_time"), std::string::npos);

    std::string list = test::readFile(base / "default.custom.yaml");
    list.replace(list.find("page_size: 7"), 12, "page_size: 8");
    list.erase(list.find("    - schema: missing_one\n"));
    test::writeFile(base / "default.custom.yaml", list);
    test::writeFile(base / "tiny.dict.yaml", tinyDictionary("你\tni\t10\n好\thao\t10\n你好\tni hao\t10\n世\tshi\t5\n"));
    // Both folders take the change with the same modification time, seconds
    // from the last one: librime tells a changed file by its time in seconds.
    const auto change = [&](const char* changed) {
        std::error_code none;
        const auto last = fs::last_write_time(ours / changed, none);
        const auto time = none ? fs::file_time_type::clock::now() : last + std::chrono::seconds(2);
        for (const fs::path& user : {librimes, ours}) {
            fs::copy_file(base / changed, user / changed, fs::copy_options::overwrite_existing);
            fs::last_write_time(user / changed, time);
        }
    };
    change("default.custom.yaml");
    change("tiny.dict.yaml");
    EXPECT_TRUE(deploySequentially(traitsFor(librimes)));
    const auto second = deployOurs();
    EXPECT_TRUE(second.workspaceDeployed);
    expectSameFiles(librimes, ours);

    // A patch gives a schema another dictionary, and with it the prism file
    // of a schema after it: the last build told otherwise.
    test::writeFile(base / "my_pinyin_two.custom.yaml", "patch:\n  translator/dictionary: tiny\n");
    change("my_pinyin_two.custom.yaml");
    EXPECT_TRUE(deploySequentially(traitsFor(librimes)));
    EXPECT_TRUE(deployOurs().workspaceDeployed);
    expectSameFiles(librimes, ours);
    engine.finalize();
}
