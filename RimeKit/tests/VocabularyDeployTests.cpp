// Subscribed and shipped vocabulary reach the user through real deploys: the
// deploy preparation writes and mounts the generated tables, librime loads them.

#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "RimeTestWorkspace.h"
#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Packages/DoublePinyin.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovi;
namespace fs = std::filesystem;
using test::contains;
using test::inode;

namespace {

// Every page, so a word ranked low still counts.
std::vector<std::string> candidatesFor(RimeSession& session, const std::string& schemaID, const std::string& keys) {
    return test::candidatesFor(session, schemaID, keys, test::CandidatePages::all);
}

} // namespace

// The test runs two rounds on one user folder: deploy with a subscription and type its words, then
// save an empty subscription list, deploy again and type the same keys. In between, a repeated
// preparation must change nothing. Layers and engine meet only through files in that folder, so
// each preparation has to come before its deploy.
TEST(VocabularyDeploy, SubscribedAndShippedWordsAreTypedInEveryMountableSchema) {
    test::RimeWorkspace workspace;
    const TOVIPaths paths(workspace.userDir(), std::nullopt, test::sharedSupport());
    const ConfigLayers layers(paths);
    const SubscriptionManager subscriptions(paths);
    // stroke joins the two schemas the workspace lists, to serve below as an enabled schema that
    // gets no generated file.
    SettingsStore(paths, SettingCatalog::bundled()).setEnabledSchemas({"luna_pinyin", "double_pinyin_flypy", "stroke"});
    subscriptions.save({{.id = "words", .name = "words", .url = *Url::parse("https://example.com/words.txt"),
                         .addedAt = std::chrono::system_clock::now()}});
    // Writing the cache file directly gives the subscription its word without a download.
    test::writeFile(*subscriptions.cacheURL("words"), "鲸码云\n");
    // The keystrokes are computed from the pinyin, so the test does not depend on a hand-written
    // flypy code. Both results are optional and are asserted before they are dereferenced.
    const auto flypy = DoublePinyin(DoublePinyin::flypy).codeForPinyin("jing ma yun");
    const auto flypyTechnical = DoublePinyin(DoublePinyin::flypy).codeForPinyin("mi deng");
    ASSERT_TRUE(flypy && flypyTechnical);

    const std::vector<ConfigTarget> targets = {ConfigTarget::defaultConfig(), ConfigTarget::frontend()};
    const auto handedOver = layers.prepareForDeploy(targets);
    // The targets name no schema, so this entry shows that the preparation itself adds the schemas
    // it changes.
    EXPECT_TRUE(std::find(handedOver.begin(), handedOver.end(), "luna_pinyin.schema") != handedOver.end());
    EXPECT_FALSE(fs::exists(layers.generatedURL(ConfigTarget::schema("stroke"))));

    auto& engine = workspace.initializeAndDeploy();
    layers.markDeployed();
    {
        // The session ends with this block, before the second deploy.
        auto session = engine.createSession();
        EXPECT_TRUE(contains(candidatesFor(*session, "luna_pinyin", "jingmayun"), "鲸码云"));
        EXPECT_TRUE(contains(candidatesFor(*session, "double_pinyin_flypy", *flypy), "鲸码云"));
        EXPECT_TRUE(contains(candidatesFor(*session, "luna_pinyin", "mideng"), "幂等"));
        EXPECT_TRUE(contains(candidatesFor(*session, "double_pinyin_flypy", *flypyTechnical), "幂等"));
    }

    // Nothing changed: the next preparation leaves tables and layers alone.
    const auto table = inode(workspace.userDir() / "tovi_online.txt");
    const auto layer = inode(layers.generatedURL(ConfigTarget::schema("luna_pinyin")));
    EXPECT_TRUE(layers.prepareForDeploy(targets).empty());
    // Replacing a file gives it a new inode even when the bytes are equal, so this notices a
    // rewrite that comparing contents would miss.
    EXPECT_EQ(inode(workspace.userDir() / "tovi_online.txt"), table);
    EXPECT_EQ(inode(layers.generatedURL(ConfigTarget::schema("luna_pinyin"))), layer);

    // Without subscriptions the shipped words stay and the subscribed ones go.
    subscriptions.save({});
    layers.prepareForDeploy(targets);
    engine.deployAndWait(true);
    workspace.pump();
    // A fresh session is opened after the deploy to type against the rebuilt data.
    auto session = engine.createSession();
    EXPECT_FALSE(contains(candidatesFor(*session, "luna_pinyin", "jingmayun"), "鲸码云"));
    EXPECT_TRUE(contains(candidatesFor(*session, "luna_pinyin", "mideng"), "幂等"));
}
