// The first writing command on a frontend's RIME folder takes the user's
// hand-written patch files in, all of them or, when one can't be taken in,
// none: that file and every other stay where they are, nothing is written,
// and the error names the file, where in it, and what to do.

#include "TOVICore/Support/RimeFrontend.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// Every item below the folder: its path and contents ("" for a folder).
std::map<std::string, std::string> itemsOf(const fs::path& folder) {
    std::map<std::string, std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        items[entry.path().lexically_relative(folder).string()] =
            entry.is_regular_file() ? test::readFile(entry.path()) : "";
    return items;
}

} // namespace

TEST(Adoption, AHandWrittenPatchThatCanNotBeTakenInLeavesEverythingWhereItWas) {
    // The tool's default workspace is Fcitx 5's folder when Fcitx 5 and its RIME engine are installed.
    const auto installed = RimeFrontend::installed();
    if (!installed || installed->kind != RimeFrontend::Kind::fcitx5) GTEST_SKIP() << "needs fcitx5 and fcitx5-rime";
    const std::string good = "patch:\n  menu/page_size: 6\n";
    const struct {
        std::string name;
        std::string command;
        std::string file;
        std::string text;
        bool readable;
        std::string problem;  // what the error says of the file
        std::string remedy;
    } cases[] = {
        {"damaged default", "deploy", "default.custom.yaml", "patch:\n  menu/page_size: 9\n - oops\n", true,
         "它不是有效的 YAML（第 3 行第 2 列）", "修正它"},
        {"damaged default, set", "set menu.page_size 7", "default.custom.yaml", "patch:\n  menu/page_size: 9\n - oops\n",
         true, "它不是有效的 YAML（第 3 行第 2 列）", "修正它"},
        {"damaged default, dry run", "deploy --dry-run", "default.custom.yaml",
         "patch:\n  menu/page_size: 9\n - oops\n", true, "它不是有效的 YAML（第 3 行第 2 列）", "修正它"},
        {"a list as a key", "deploy", "default.custom.yaml", "patch:\n  menu/page_size: 6\n  ? [a, b]\n  : 1\n", true,
         "它不是有效的 YAML（第 3 行第 5 列）", "修正它"},
        {"damaged schema patch", "deploy", "double_pinyin_flypy.custom.yaml", "patch: {a: [}\n", true,
         "它不是有效的 YAML（第 1 行第 13 列）", "修正它"},
        // A schema of the shipped list with no shipped layer: the vocabulary
        // tables go into it, so the deploy writes its layer too.
        {"damaged patch of a schema the tables go into", "deploy", "luna_pinyin.custom.yaml",
         "patch:\n  menu/page_size: 7\n  bad: [\n", true, "它不是有效的 YAML（第 4 行第 1 列）", "修正它"},
        {"damaged patch of a schema the tables go into, set", "set menu.page_size 7 --deploy",
         "luna_pinyin_simp.custom.yaml", "patch:\n  bad: [\n", true, "它不是有效的 YAML（第 3 行第 1 列）", "修正它"},
        {"damaged frontend patch", "deploy", "tovi.custom.yaml", "patch:\n\tstyle: 1\n", true,
         "它不是有效的 YAML（第 2 行第 1 列）", "修正它"},
        {"patch is a list", "deploy", "default.custom.yaml", "patch: [a, b]\n", true,
         "其中的 patch 不是映射（map）", "修正它"},
        // Found at a later deploy (the takeover's archive would have read it).
        {"unreadable schema patch", "deploy", "double_pinyin_flypy.custom.yaml", good, false,
         "无法读取它（", "让当前用户能读取它"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir home;
        const fs::path rime = home / ".local/share/fcitx5/rime";
        test::writeFile(rime / "installation.yaml", "installation_id: \"abc\"\n");
        test::writeFile(rime / "user.yaml", "var:\n  previously_selected_schema: luna_pinyin\n");
        // Another file the same adoption takes in.
        const std::string other = c.file == "default.custom.yaml" ? "double_pinyin.custom.yaml" : "default.custom.yaml";
        test::writeFile(rime / other, good);
        test::writeFile(rime / c.file, c.text);
        if (!c.readable) fs::create_directories(rime / "tovi");
        const std::map<std::string, std::string> before = itemsOf(rime);

        // Root reads any file; without the capabilities that let it, it reads as the user does.
        const std::string asUser = ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
        const std::string environment = "-u TOVI_USER_DIR HOME='" + home.path().string() + "' XDG_DATA_HOME='" +
                                        home.path().string() + "/.local/share' XDG_CONFIG_HOME='" +
                                        home.path().string() + "/.config' DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent " +
                                        asUser;
        if (!c.readable) fs::permissions(rime / c.file, fs::perms::none);
        const auto outcome = test::runTovi(c.command + " --shared-dir " + test::quoted(test::sharedSupport()), environment);
        if (!c.readable) fs::permissions(rime / c.file, fs::perms::owner_read | fs::perms::owner_write);

        EXPECT_EQ(outcome.status, 1) << outcome.out;
        const std::string path = (rime / c.file).string();
        const std::string said = "Error: 无法接管 " + path + "：" + c.problem;
        EXPECT_NE(outcome.err.find(said), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("它和其他文件都原样留在原处，没有写入任何文件；请" + c.remedy), std::string::npos)
            << outcome.err;
        if (c.problem.find("YAML") != std::string::npos) {
            const std::string place = c.problem.substr(c.problem.find("第 ") + 4);
            const std::string line = place.substr(0, place.find(' '));
            const std::string column = place.substr(place.find("第 ") + 4, place.find(" 列") - place.find("第 ") - 4);
            EXPECT_NE(outcome.err.find("\n" + path + ":" + line + ":" + column + ": error: "), std::string::npos)
                << outcome.err;
        }
        // The folder holds what it held, and the marks of a command that ran:
        // the tovi folder of the takeover and the workspace lock.
        std::map<std::string, std::string> after = itemsOf(rime);
        for (const std::string mark : {"tovi", "tovi/.lock", "tovi/.generated.lock"}) {
            const auto item = after.find(mark);
            if (item != after.end() && item->second.empty() && !before.contains(mark)) after.erase(item);
        }
        std::vector<std::string> names, namesBefore;
        for (const auto& [name, contents] : after) names.push_back(name);
        for (const auto& [name, contents] : before) {
            namesBefore.push_back(name);
            EXPECT_EQ(after[name], contents) << name;
        }
        EXPECT_EQ(names, namesBefore);
    }
}
