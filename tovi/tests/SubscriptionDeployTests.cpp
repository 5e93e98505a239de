// A subscription already downloaded into the workspace reaches the user with
// `tovi deploy`; emptying the vocabulary leaves mounted tables without words.

#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "RimeKit/tests/RimeTestWorkspace.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Packages/DoublePinyin.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovi;
namespace fs = std::filesystem;
using test::contains;
using test::inode;
using test::quoted;
using test::runTovi;

namespace {

// Deploys a workspace against either of two shared folders, the assembled one or a copy lacking
// the technical vocabulary, and types into the result with librime in the test process. No server
// is involved: the test puts the subscription and its text in place itself.
class SubscriptionDeploy : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path user = dir / "user";
    // The assembled shared data without the technical vocabulary, to empty
    // the vocabulary altogether.
    fs::path sharedWithoutTechnical = dir / "shared";

    // Links to the assembled data instead of copying it. The tovi folder is made as a real folder
    // and its entries are linked one by one, because a link to the whole folder would bring
    // tovi_tech.tsv along.
    void SetUp() override {
        fs::create_directories(sharedWithoutTechnical / "tovi");
        for (const auto& entry : fs::directory_iterator(test::sharedSupport())) {
            if (entry.path().filename() != "tovi")
                fs::create_symlink(entry.path(), sharedWithoutTechnical / entry.path().filename());
        }
        for (const auto& entry : fs::directory_iterator(test::sharedSupport() / "tovi")) {
            if (entry.path().filename() != "tovi_tech.tsv")
                fs::create_symlink(entry.path(), sharedWithoutTechnical / "tovi" / entry.path().filename());
        }
    }

    // Names both folders explicitly, so the caller decides which shared data the deploy sees.
    test::ToviOutcome deploy(const fs::path& shared) {
        return runTovi("deploy --user-dir " + quoted(user) + " --shared-dir " + quoted(shared));
    }

    // Candidates of every page for each key sequence, from a fresh engine.
    std::vector<std::vector<std::string>> type(const std::vector<std::pair<std::string, std::string>>& inputs) {
        // Results come back in the order of the inputs, so typed[1] belongs to the second pair.
        // The engine is started anew on each call, which makes it read the files of the latest
        // deploy.
        RimeEngine& engine = RimeEngine::shared();
        engine.initialize(test::deployedTraits(user, dir / "logs"));
        std::vector<std::vector<std::string>> results;
        {
            const auto session = engine.createSession();
            for (const auto& [schema, keys] : inputs) {
                EXPECT_TRUE(session->selectSchema(schema)) << schema;
                // One session serves all inputs, so keys left over from the previous one have to
                // be cleared before typing.
                session->clearComposition();
                for (char key : keys) session->processKey(RimeKey::keysymForCharacter(key), 0);
                std::vector<std::string> texts;
                // Collects the page it is on before asking for the next, so an input with a single
                // page is still read. The loop ends at the last page, or when the page can't be
                // turned.
                do {
                    for (const auto& candidate : session->context().candidates) texts.push_back(candidate.text);
                } while (!session->context().isLastPage && session->changePage(false));
                results.push_back(texts);
            }
        }
        // Reached after the inner scope has released the session, which must not outlive the
        // engine.
        engine.finalize();
        MainQueue::shared().drain();
        return results;
    }
};

} // namespace

// Goes through a deploy with words, a repeated one, one with an emptied vocabulary and a repeat of
// that. The two repeats check that a deploy without changes replaces none of the files watched.
TEST_F(SubscriptionDeploy, SubscribedWordsAreTypedAndAnEmptiedVocabularyKeepsBareTables) {
    const TOVIPaths paths(user, std::nullopt, test::sharedSupport());
    const SubscriptionManager subscriptions(paths);
    const ConfigLayers layers(paths);
    SettingsStore(paths, SettingCatalog::bundled()).setEnabledSchemas({"luna_pinyin", "double_pinyin_flypy", "stroke"});
    subscriptions.save({{.id = "words", .name = "words", .url = *Url::parse("https://example.com/words.txt"),
                         .addedAt = std::chrono::system_clock::now()}});
    // The code column is empty and 80 is the weight, so the deploy has to derive the code for each
    // pinyin scheme itself.
    test::writeFile(*subscriptions.cacheURL("words"), "# 订阅词库\n鲸码云\t\t80\n");
    // The keys come from the same conversion the program uses, so they needn't be spelled out
    // here. It can fail, which is why both results are checked before they are dereferenced.
    const auto flypyWord = DoublePinyin(DoublePinyin::flypy).codeForPinyin("jing ma yun");
    const auto flypyTechnical = DoublePinyin(DoublePinyin::flypy).codeForPinyin("mi deng");
    ASSERT_TRUE(flypyWord && flypyTechnical);

    const auto first = deploy(test::sharedSupport());
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("\nschemas: luna_pinyin, double_pinyin_flypy, stroke\n"), std::string::npos) << first.out;
    // The stroke schema is enabled like the others but gets no generated layer and no mention of
    // the online table, since its input is not pinyin.
    EXPECT_FALSE(fs::exists(layers.generatedURL(ConfigTarget::schema("stroke"))));
    EXPECT_EQ(test::readFile(user / "build/stroke.schema.yaml").find("tovi_online"), std::string::npos);
    EXPECT_NE(test::readFile(user / "build/luna_pinyin.schema.yaml").find("table_translator@tovi_online"),
              std::string::npos);
    const auto typed = type({{"luna_pinyin", "jingmayun"},
                             {"double_pinyin_flypy", *flypyWord},
                             {"luna_pinyin", "mideng"},
                             {"double_pinyin_flypy", *flypyTechnical}});
    EXPECT_TRUE(contains(typed[0], "鲸码云"));
    EXPECT_TRUE(contains(typed[1], "鲸码云"));
    // 幂等 is not in the subscription; it comes from the technical vocabulary and shares the table
    // with the subscribed word.
    EXPECT_TRUE(contains(typed[2], "幂等"));
    EXPECT_TRUE(contains(typed[3], "幂等"));

    // Nothing changed: a second deploy rewrites no table and no layer.
    const std::vector<fs::path> outputs = {user / "tovi_online.txt", user / "tovi_online_flypy.txt",
                                           layers.generatedURL(ConfigTarget::schema("luna_pinyin")),
                                           user / "luna_pinyin.custom.yaml"};
    // A file replaced by a new one gets another inode, so equal numbers mean the old file is still
    // in place.
    std::vector<ino_t> before;
    for (const auto& file : outputs) before.push_back(inode(file));
    ASSERT_EQ(deploy(test::sharedSupport()).status, 0);
    for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(inode(outputs[i]), before[i]) << outputs[i];

    // No subscriptions and no technical vocabulary: the tables lose their words
    // but stay mounted, and the schemas still build and type.
    subscriptions.save({});
    const auto emptied = deploy(sharedWithoutTechnical);
    ASSERT_EQ(emptied.status, 0) << emptied.out << emptied.err;
    // The table ends with its own header comments, so no entry follows them.
    EXPECT_TRUE(test::readFile(user / "tovi_online.txt").ends_with("# 此行之后不能写注释\n# no comment\n"));
    EXPECT_NE(test::readFile(user / "build/luna_pinyin.schema.yaml").find("table_translator@tovi_online"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(user / "tovi/subscriptions/.signature"));
    // 你好 shows that luna_pinyin still works with a mounted table that has no entries, and that
    // only the subscribed word went away.
    const auto afterwards = type({{"luna_pinyin", "jingmayun"}, {"luna_pinyin", "nihao"}});
    EXPECT_FALSE(contains(afterwards[0], "鲸码云"));
    EXPECT_TRUE(contains(afterwards[1], "你好"));

    const auto table = inode(user / "tovi_online.txt");
    ASSERT_EQ(deploy(sharedWithoutTechnical).status, 0);
    EXPECT_EQ(inode(user / "tovi_online.txt"), table);
}
