// The first minutes of a new user: one deploy of a fresh workspace gives
// Simplified Chinese with the technical vocabulary in every schema that can
// take it, and a second deploy has nothing left to do.

#include "RimeKit/MainQueue.h"
#include "TOVICore/Packages/DoublePinyin.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/Workspace/SchemaDiscovery.h"
#include "tovi/tests/InProcessSession.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tovi;
namespace fs = std::filesystem;
using test::runTovi;
using test::workspaceArguments;

namespace {

// The ids of the "schemas: " line of a deploy's output.
std::vector<std::string> deployedSchemas(const std::string& output) {
    const size_t line = output.find("\nschemas: ");
    if (line == std::string::npos) return {};
    std::istringstream list(output.substr(line + 10, output.find('\n', line + 1) - line - 10));
    std::vector<std::string> ids;
    for (std::string id; std::getline(list, id, ',');) ids.push_back(id.substr(id.find_first_not_of(' ')));
    return ids;
}

std::string firstCandidate(const fs::path& user, const std::string& schema, const std::string& keys) {
    const auto page = test::firstPage(*test::sessionOn(user, schema), keys);
    return page.empty() ? "" : page.front();
}

} // namespace

TEST(FirstDeploy, TypesSimplifiedChineseWithTheVocabularyAndLeavesNothingForASecondDeploy) {
    test::TempDir user;
    const auto first = runTovi("deploy " + workspaceArguments(user.path()));
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::vector<std::string> schemas = deployedSchemas(first.out);
    ASSERT_FALSE(schemas.empty()) << first.out;
    EXPECT_EQ(schemas.front(), SchemaDiscovery::fullPinyinSchema);

    // Every built schema that can take a table has one, and only the shipped
    // configurations have managed patch files.
    for (const std::string& schema : schemas) {
        const bool mounted = test::readFile(user / "build" / (schema + ".schema.yaml"))
                                 .find("table_translator@tovi_online") != std::string::npos;
        EXPECT_EQ(mounted, SubscriptionManager::canMount(schema)) << schema;
    }
    for (const auto& entry : fs::directory_iterator(user.path())) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".custom.yaml")) continue;
        const std::string config = name.substr(0, name.size() - 12);
        EXPECT_TRUE(config == "default" || config == "tovi" || test::contains(schemas, config)) << name;
    }

    // "幂等" comes from the technical vocabulary alone; double pinyin types
    // Simplified characters from the start.
    const DoublePinyin flypy(DoublePinyin::flypy), ziranma(DoublePinyin::ziranma);
    const struct {
        std::string schema;
        std::string keys;
        std::string word;
    } typed[] = {
        {"luna_pinyin_simp", "mideng", "幂等"},
        {"luna_pinyin_simp", "shijian", "时间"},
        {"double_pinyin_flypy", *flypy.codeForPinyin("mi deng"), "幂等"},
        {"double_pinyin_flypy", *flypy.codeForPinyin("shi jian"), "时间"},
        {"double_pinyin", *ziranma.codeForPinyin("shi jian"), "时间"},
    };
    for (const auto& input : typed)
        EXPECT_EQ(firstCandidate(user.path(), input.schema, input.keys), input.word) << input.schema << " " << input.keys;
    RimeEngine::shared().finalize();
    MainQueue::shared().drain();

    const std::vector<fs::path> tables = {user / "tovi_online.txt", user / "tovi_online_flypy.txt",
                                          user / "tovi_online_ziranma.txt"};
    std::vector<fs::file_time_type> written;
    for (const auto& table : tables) written.push_back(fs::last_write_time(table));
    const auto second = runTovi("deploy " + workspaceArguments(user.path()));
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    for (size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(fs::last_write_time(tables[i]), written[i]) << tables[i];
}
