/*
 * Runs the tovi tool's set and get commands as separate processes on temporary user folders and
 * checks exit status, output and the files left behind; Get::describe alone is called directly.
 * The usual path is a set, sometimes a deploy, then a get, which marks a stored value with
 * "(customized)". Tests of refused values compare the folder's files before and after. The
 * concurrent and interrupted runs check that no change is lost and nothing temporary remains.
 * Where printed text isn't proof enough, an in-process librime session or the built YAML is read.
 */
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/Get.h"
#include "tovi/tests/InProcessSession.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

using namespace tovi;
namespace fs = std::filesystem;
using test::runTovi;
using test::workspaceArguments;

namespace {

// Every file of the folder with its content.
std::map<fs::path, std::string> contents(const fs::path& folder) {
    // Keyed by path, so two snapshots compare equal whatever order the folder iteration yields.
    // Only regular files count: an empty folder that a command creates doesn't show up in the
    // comparison.
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path()] = test::readFile(entry.path());
    return files;
}

} // namespace

TEST(Set, WritesDeploysAndResetsASetting) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());

    const auto set = runTovi("set menu.page_size 7 --deploy " + workspace);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "menu.page_size → 7\ndeploy: ok\n");
    EXPECT_EQ(runTovi("get menu.page_size " + workspace).out, "menu.page_size = 7  (customized)\n");
    {
        // Reading the page through librime proves that the deploy put the value into effect, not
        // just that it was written. finalize() must come before the next deploy below, because
        // until then this process holds the schema's user dictionary open.
        auto session = test::sessionOn(user.path(), "luna_pinyin");
        EXPECT_EQ(test::firstPage(*session, "hao").size(), 7u);
        RimeEngine::shared().finalize();
    }

    // With --reset the 7 on the command line isn't stored: the output says "reset", and get falls
    // back to 5 without the customized mark.
    const auto reset = runTovi("set menu.page_size 7 --reset --deploy " + workspace);
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(reset.out, "menu.page_size → reset\ndeploy: ok\n");
    EXPECT_EQ(runTovi("get menu.page_size " + workspace).out, "menu.page_size = 5\n");
}

TEST(Set, ARefusedValueChangesNoFile) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    // Storing a valid value first gives the snapshot a customization that a refused set could
    // damage; the comparison would say less on an empty folder.
    ASSERT_EQ(runTovi("set menu.page_size 6 " + workspace).status, 0);
    const auto before = contents(user.path());

    // err is compared as a prefix, so a row can leave out text that it doesn't pin down, such as
    // the YAML parser's own message for the unclosed list '[7'.
    struct Case {
        std::string arguments;
        int status;
        std::string err;
    };
    // The two statuses tell a bad value from a bad command line: 1 for a value that is out of
    // range or unparsable, 64 with the usage text for a missing value or an unknown setting.
    const std::vector<Case> cases = {
        {"menu.page_size 99", 1, "Error: value out of range for menu.page_size\n"},
        {"menu.page_size 0", 1, "Error: value out of range for menu.page_size\n"},
        {"menu.page_size '[7'", 1, "Error: "},
        {"menu.page_size", 64, "Error: missing value\nUsage: "},
        {"no.such_setting 1", 64, "Error: unknown setting 'no.such_setting'\nUsage: "},
    };
    for (const Case& c : cases) {
        const auto outcome = runTovi("set " + c.arguments + " " + workspace);
        EXPECT_EQ(outcome.status, c.status) << c.arguments;
        EXPECT_EQ(outcome.out, "") << c.arguments;
        EXPECT_TRUE(outcome.err.starts_with(c.err)) << c.arguments << ": " << outcome.err;
    }
    EXPECT_EQ(contents(user.path()), before);
}

// librime silently replaces a value of the wrong kind by its default: such a
// value is refused with one message that names the setting and what it
// takes, and nothing is written.
TEST(Set, AcceptsOnlyValuesOfTheSettingsOwnKind) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    // Deploying before the snapshot puts the build output into it, so a refused set that deployed
    // anyway could also show up as changed files.
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    const auto before = contents(user.path());

    const auto refusal = [](const std::string& id, const std::string& takes) {
        // The message puts a space between Chinese text and a requirement that starts in ASCII:
        // "只接受 1 到 10" but "只接受以下取值之一". Bytes of a non-ASCII UTF-8 character are 0x80 or higher;
        // without the cast they would be negative where char is signed, and would pass as ASCII.
        const std::string gap = static_cast<unsigned char>(takes.front()) < 0x80 ? " " : "";
        // The title comes from the catalogue, so rewording a title there doesn't break these
        // expectations. The id must exist in the catalogue, since the result is dereferenced
        // unchecked.
        return "Error: 「" + SettingCatalog::bundled().setting(id)->title + "」（" + id + "）只接受" + gap + takes +
               "，未保存\n";
    };
    const std::string pageSize = refusal("menu.page_size", "1 到 10 之间的整数");
    struct Case {
        std::string arguments;
        std::string err;
    };
    // Being convertible isn't enough. '"7"' is a quoted YAML string, 1e1 equals 10 but isn't
    // written as an integer, and ０x9 starts with a fullwidth zero. In the same way 1 doesn't stand
    // for true, nor for a text such as the layout name.
    for (const Case& c : std::vector<Case>{
             {"menu.page_size abc", pageSize},
             {"menu.page_size true", pageSize},
             {"menu.page_size '[7]'", pageSize},
             {"menu.page_size ''", pageSize},
             {"menu.page_size '\"7\"'", pageSize},
             {"menu.page_size ０x9", pageSize},
             {"menu.page_size 1e1", pageSize},
             {"keys.paging_brackets maybe", refusal("keys.paging_brackets", "true 或 false")},
             {"keys.paging_brackets 1", refusal("keys.paging_brackets", "true 或 false")},
             {"spelling.zh_z maybe", refusal("spelling.zh_z", "true 或 false")},
             {"appearance.alpha abc", refusal("appearance.alpha", "0.1 到 1 之间的数")},
             {"switches.ascii_mode.reset 2", refusal("switches.ascii_mode.reset", "以下取值之一：0、1")},
             {"switcher.caption '[a]'", refusal("switcher.caption", "一行文本")},
             {"appearance.candidate_list_layout 1", refusal("appearance.candidate_list_layout", "一行文本，如 linear、stacked")},
         }) {
        // --deploy is passed to show that a refusal also stops the deploy: standard output stays
        // empty, without a "deploy:" line.
        const auto outcome = runTovi("set " + c.arguments + " --deploy " + workspace);
        EXPECT_EQ(outcome.status, 1) << c.arguments;
        EXPECT_EQ(outcome.out, "") << c.arguments;
        EXPECT_EQ(outcome.err, c.err) << c.arguments;
    }
    EXPECT_EQ(contents(user.path()), before);

    // What is stored is what the setting holds, and what set shows.
    for (const auto& [arguments, shown] : std::vector<std::pair<std::string, std::string>>{
             {"menu.page_size 7", "menu.page_size → 7\n"},
             {"keys.paging_brackets true", "keys.paging_brackets → true\n"},
             {"appearance.alpha 1", "appearance.alpha → 1\n"},
             {"switches.ascii_mode.reset 1", "switches.ascii_mode.reset → 1\n"},
         }) {
        const auto outcome = runTovi("set " + arguments + " " + workspace);
        EXPECT_EQ(outcome.status, 0) << arguments << ": " << outcome.err;
        EXPECT_EQ(outcome.out, shown);
    }
}

TEST(Set, ShowsWhatItStoredAndRefusesEveryControlCharacterAlike) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());

    struct Stored {
        std::string arguments;
        std::string shown;
    };
    // The value is parsed as YAML before it is stored. 9.0 has no fraction and becomes the integer
    // 9, a raw line break inside a plain scalar folds into a space, and the inner double quotes
    // are YAML syntax, not part of the caption.
    for (const Stored& c : std::vector<Stored>{{"menu.page_size 9.0", "menu.page_size → 9\n"},
                                               {"switcher.caption 'a\nb'", "switcher.caption → a b\n"},
                                               {"switcher.caption '\"〔方案〕\"'", "switcher.caption → 〔方案〕\n"}}) {
        const auto set = runTovi("set " + c.arguments + " " + workspace);
        EXPECT_EQ(set.status, 0) << c.arguments << ": " << set.err;
        EXPECT_EQ(set.out, c.shown) << c.arguments;
    }
    EXPECT_EQ(runTovi("get menu.page_size " + workspace).out, "menu.page_size = 9  (customized)\n");
    // The line break in the search text matters: without it a stored "9.0" would match too.
    EXPECT_NE(test::readFile(user / "default.custom.yaml").find("menu/page_size: 9\n"), std::string::npos);
    const auto before = contents(user.path());

    // Unlike 9.0 above, 9.5 can't become an integer without changing its value, so it is refused
    // rather than rounded.
    const auto fraction = runTovi("set menu.page_size 9.5 " + workspace);
    EXPECT_EQ(fraction.status, 1);
    EXPECT_EQ(fraction.out, "");
    EXPECT_EQ(fraction.err, "Error: 「每页候选数」（menu.page_size）只接受 1 到 10 之间的整数，未保存\n");

    const std::string refusal = "Error: 「方案选单标题」不能含有控制字符（换行、制表符、方向控制符等），未保存\n";
    // "a\x01" and "b" are separate literals because a hex escape would swallow the b as another
    // digit. The last two texts carry the character as a YAML escape, \e or \n inside double
    // quotes, so it appears only after parsing; a check of the raw argument would miss it. There
    // \n is a real line break, not the folded one accepted above.
    for (const std::string text : {"a\x1b[31mb", "a\x7f", "a\x01" "b", "a\tb", "a\u202Eb", "a\u0085b", "\"a\\eb\"",
                                   "\"a\\nb\""}) {
        const auto outcome = runTovi("set switcher.caption '" + text + "' " + workspace);
        // Escaped, so that a failure message doesn't send the control characters to the terminal.
        EXPECT_EQ(outcome.status, 1) << escapingControlCharacters(text);
        EXPECT_EQ(outcome.out, "") << escapingControlCharacters(text);
        EXPECT_EQ(outcome.err, refusal) << escapingControlCharacters(text);
    }
    EXPECT_EQ(contents(user.path()), before);
}

TEST(Set, ValuesOfEveryKindRoundTrip) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    // Schema settings resolve against the first enabled schema, known after a deploy.
    ASSERT_EQ(runTovi("deploy " + workspace).status, 0);

    // value is shell text, quoted where it holds spaces or brackets, while shown is what get
    // prints for it. Settings accumulate in one workspace, so the second spelling.zh_z row also
    // checks that false replaces a stored true.
    struct Case {
        std::string id;
        std::string value;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"spelling.zh_z", "true", "true"},
        {"spelling.zh_z", "false", "false"},
        {"spelling.abbreviation", "false", "false"},
        {"appearance.candidate_list_layout", "stacked", "stacked"},
        {"ascii_composer.switch_key.caps_lock", "commit_code", "commit_code"},
        {"switches.ascii_mode.reset", "1", "1"},
        {"traditionalize.opencc_config", "s2tw.json", "s2tw.json"},
        {"switcher.hotkeys", "'[F4, Control+grave]'", "[F4, Control+grave]"},
        {"appearance.alpha", "0.8", "0.8"},
        {"switcher.caption", "'〔方案〕'", "〔方案〕"},
    };
    for (const Case& c : cases) {
        const auto set = runTovi("set " + c.id + " " + c.value + " " + workspace);
        EXPECT_EQ(set.status, 0) << c.id << ": " << set.err;
        const auto get = runTovi("get " + c.id + " " + workspace);
        // A stored false still counts as customized; get doesn't treat it as missing.
        EXPECT_EQ(get.out, c.id + " = " + c.shown + "  (customized)\n") << c.value;
    }
}

TEST(Set, DeployWaitsForNoOneButKeepsTheWrittenValue) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    {
        // The test process holds the workspace lock while the tool runs. Only the deploy needs
        // that lock: the value is written and shown before the command fails with 64. The block
        // ends the lock's life, so the failing deploy further down fails for its own reason.
        const auto lock = WorkspaceLock::acquire(TOVIPaths(user.path()), false);
        ASSERT_TRUE(lock);
        const auto locked = runTovi("set menu.page_size 8 --deploy " + workspace);
        EXPECT_EQ(locked.status, 64);
        EXPECT_EQ(locked.out, "menu.page_size → 8\n");
        EXPECT_TRUE(locked.err.starts_with("Error: 另一个部署/导入正在进行（输入法或其他 tovi 进程），请稍后重试。\n"))
            << locked.err;
    }
    EXPECT_EQ(runTovi("get menu.page_size " + workspace).out, "menu.page_size = 8  (customized)\n");

    // A schema the deploy can't build fails it after the write.
    test::writeFile(user / "default.custom.yaml", "patch:\n  schema_list:\n    - schema: no_such_schema\n");
    // The file written above replaced the stored 8, so this set adds 6 to a patch whose schema
    // list can't be built.
    const auto failed = runTovi("set menu.page_size 6 --deploy " + workspace);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "menu.page_size → 6\ndeploy: FAILED\n");
    // A failed deploy is reported as "deploy: FAILED" on standard output with status 1, while the
    // lock conflict above gives an "Error:" line and 64.
    EXPECT_EQ(failed.err.find("Error:"), std::string::npos) << failed.err;
}

TEST(Get, ListsEverySettingInCatalogueOrder) {
    test::TempDir user;
    const auto outcome = runTovi("get " + workspaceArguments(user.path()));
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    // The expected order comes from the same catalogue, so a setting added there is covered
    // without a change here.
    const auto& settings = SettingCatalog::bundled().settings();
    ASSERT_FALSE(settings.empty());
    std::istringstream lines(outcome.out);
    std::string line;
    for (const auto& setting : settings) {
        ASSERT_TRUE(std::getline(lines, line)) << setting.id;
        EXPECT_TRUE(line.starts_with(setting.id + " = ")) << line;
        EXPECT_FALSE(line.ends_with("(customized)")) << line;
    }
    // One more line would mean output that belongs to no setting.
    EXPECT_FALSE(std::getline(lines, line)) << line;

    // The leading line break lets the searches match whole lines, the first included. Without it
    // "menu.page_size = 5" could also match the end of a longer id.
    const std::string listing = "\n" + outcome.out;
    EXPECT_NE(listing.find("\nmenu.page_size = 5\n"), std::string::npos);
    // No value anywhere: an em dash.
    EXPECT_NE(listing.find("\nappearance.font_face = —\n"), std::string::npos);

    const auto unknown = runTovi("get no.such_setting " + workspaceArguments(user.path()));
    EXPECT_EQ(unknown.status, 64);
    EXPECT_TRUE(unknown.err.starts_with("Error: unknown setting 'no.such_setting'\nUsage: ")) << unknown.err;
}

TEST(Get, DescribesValuesOnOneLine) {
    EXPECT_EQ(Get::describe(ConfigValue(ConfigValue::List{"a", ConfigValue::List{"b", "c"}})), "[a, [b, c]]");
    // A map is shown as its block YAML with line breaks and indents reduced to single spaces:
    // "b:", "- x" and "- y" end up on one line, and the last line break leaves the trailing space.
    // Lists use brackets instead, even around a map, as the next case shows.
    EXPECT_EQ(Get::describe(ConfigValue::parse("{a: 1, b: [x, y]}")), "a: 1 b: - x - y ");
    EXPECT_EQ(Get::describe(ConfigValue::parse("[{a: 1}]")), "[a: 1 ]");
    // An explicit null prints as "null"; the em dash in the listing stands for a setting without a
    // value.
    EXPECT_EQ(Get::describe(ConfigValue()), "null");
    EXPECT_EQ(Get::describe(ConfigValue(true)), "true");
    EXPECT_EQ(Get::describe(ConfigValue(12)), "12");
    EXPECT_EQ(Get::describe(ConfigValue(0.8)), "0.8");
    EXPECT_EQ(Get::describe(ConfigValue("〔方案〕")), "〔方案〕");
    EXPECT_EQ(Get::describe(ConfigValue(ConfigValue::List{})), "[]");
}

TEST(Set, ConcurrentSetsOfOneConfigurationKeepEveryValue) {
    test::TempDir user;
    const std::string workspace = workspaceArguments(user.path());
    const std::string tool = TOVI_EXECUTABLE;
    for (int round = 0; round < 12; ++round) {
        // Every value differs from the one of the round before, so a lost write shows up as the
        // old value. The page size stays between 1 and 9: round 8 gives 9 and round 9 gives 1
        // again.
        const std::map<std::string, std::string> values{
            {"menu.page_size", std::to_string(round % 9 + 1)},
            {"switcher.caption", "r" + std::to_string(round)},
            {"ascii_composer.switch_key.control_l", round % 2 ? "clear" : "noop"},
            {"ascii_composer.switch_key.control_r", round % 2 ? "noop" : "commit_text"},
        };
        std::string script;
        for (const auto& [id, value] : values) script += tool + " set " + id + " " + value + " " + workspace + " & ";
        // The subshell's wait returns once all four background commands have ended. Its status is
        // 0 even if one of them failed, so a failed set is caught by the get calls below, not by
        // this status.
        const auto outcome = test::runShell("(" + script + "wait) >/dev/null");
        ASSERT_EQ(outcome.status, 0);
        for (const auto& [id, value] : values)
            EXPECT_EQ(runTovi("get " + id + " " + workspace).out, id + " = " + value + "  (customized)\n")
                << "round " << round;
    }
}

TEST(Set, ListSettingsWorkBeforeTheFirstDeployAsAfterIt) {
    test::TempDir fresh, deployed;
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(deployed.path())).status, 0);
    // The same two toggles run on a folder without build output and on a deployed one; the deploy
    // at the end of the loop gives both a build/default.yaml to compare.
    for (const fs::path& user : {fresh.path(), deployed.path()}) {
        const std::string workspace = workspaceArguments(user);
        for (const char* arguments : {"keys.paging_brackets true", "keys.paging_minus_equal false"}) {
            const auto set = runTovi("set " + std::string(arguments) + " " + workspace);
            EXPECT_EQ(set.status, 0) << user << " " << arguments << ": " << set.err;
        }
        EXPECT_EQ(runTovi("get keys.paging_brackets " + workspace).out, "keys.paging_brackets = true  (customized)\n");
        ASSERT_EQ(runTovi("deploy " + workspace).status, 0);
    }
    const auto bindings = [](const fs::path& user) {
        // The lambda returns a copy, which outlives the configuration loaded only for this
        // expression.
        return *ConfigValue::load(user / "build/default.yaml").valueAt("key_binder/bindings");
    };
    EXPECT_EQ(bindings(fresh.path()), bindings(deployed.path()));
    const std::string built = bindings(fresh.path()).yamlString();
    EXPECT_NE(built.find("bracketright"), std::string::npos) << built;
    EXPECT_NE(built.find("Control+p"), std::string::npos) << built;  // the shipped bindings stay
    // Turning keys.paging_minus_equal off has to take its bindings out of the list, whereas
    // brackets only add to it.
    EXPECT_EQ(built.find("accept: minus"), std::string::npos) << built;
}

TEST(Set, ConcurrentListTogglesBeforeTheFirstDeployKeepEveryChange) {
    const std::string tool = TOVI_EXECUTABLE;
    const std::vector<std::string> ids = {"keys.paging_brackets", "keys.paging_minus_equal",
                                          "keys.paging_comma_period"};
    for (int round = 0; round < 12; ++round) {
        // A new folder each round, because only the state before the first deploy is of interest.
        test::TempDir user;
        const std::string workspace = workspaceArguments(user.path());
        std::map<std::string, std::string> values;
        std::string script;
        for (size_t i = 0; i < ids.size(); ++i) {
            // The bits of the round number choose the values: round 5 is binary 101, so the first
            // and third ids get true and the second false. Rounds 0 to 7 cover all eight
            // combinations.
            values[ids[i]] = (round >> i) & 1 ? "true" : "false";
            script += tool + " set " + ids[i] + " " + values[ids[i]] + " " + workspace + " & ";
        }
        // The status is ignored; a toggle that failed or was overwritten shows in the get output
        // below.
        test::runShell("(" + script + "wait) >/dev/null 2>&1");
        for (const auto& [id, value] : values)
            EXPECT_EQ(runTovi("get " + id + " " + workspace).out, id + " = " + value + "  (customized)\n")
                << "round " << round;
    }
}

// Before the first deploy a list toggle compiles the configuration in a
// throwaway folder; stopped at any moment, it leaves none behind.
TEST(Set, AListToggleInterruptedBeforeTheFirstDeployLeavesNoThrowawayFolder) {
    // TMPDIR points the tool at this folder, so whatever a run leaves behind can be seen here,
    // apart from other programs' temporary files.
    test::TempDir temporary;
    const auto command = [&](const fs::path& user) {
        return test::toviCommand("set keys.paging_brackets true " + workspaceArguments(user),
                                 "TMPDIR=" + test::quoted(temporary.path()));
    };
    // One uninterrupted run on its own new folder is timed, so the signals below can be spread
    // over the length of a real run.
    const auto span = [&] {
        test::TempDir user;
        return test::runningTime(command(user.path()));
    }();
    constexpr int moments = 12;
    for (int moment = 0; moment < moments; ++moment) {
        test::TempDir user;
        // The three signals take turns, four moments each. The delays run from 0 to 11/12 of the
        // measured time: for 600 ms they are 0, 50, 100 and so on up to 550 ms.
        const int signal = std::array{SIGINT, SIGTERM, SIGHUP}[moment % 3];
        const int status = test::interruptAfter(command(user.path()), span * moment / moments, signal);
        // Timing varies, so a run may finish before its signal and return 0. Otherwise the status
        // follows the shell convention, for example 130 for SIGINT (2).
        EXPECT_TRUE(status == 0 || status == 128 + signal) << "at moment " << moment << ": " << status;
        EXPECT_TRUE(fs::is_empty(temporary.path())) << "at moment " << moment;
        const std::string shown = runTovi("get keys.paging_brackets " + workspaceArguments(user.path())).out;
        // All or nothing: the toggle is either stored as true or not stored at all. A customized
        // false would mean a half-made change.
        EXPECT_TRUE(shown == "keys.paging_brackets = true  (customized)\n" || !shown.ends_with("(customized)\n"))
            << shown;
    }
}
