/*
 * Types on real librime sessions and checks what comes back: context pages, commits, options,
 * notifications and the session's lifetime. Each test initializes a workspace, deploys it where a
 * schema is needed, and then creates its session. Keys change the context, a selection or commit
 * leaves text that consumeCommit takes once, and notifications wait for a pump. A session can end
 * by reinitializing the engine or by dropping its last reference, and native sessions are
 * destroyed on the main thread.
 */
#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "RimeTestWorkspace.h"

#include <rime_api.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using tovi::MainQueue;
using tovi::RimeEngine;
using tovi::RimeKey;
using tovi::RimeNotification;
using tovi::RimeSession;
using testing::Contains;

namespace {

// Requires librime to take every key. A failed ASSERT returns from this helper alone, so the
// calling test goes on with incomplete input.
void type(RimeSession& session, const std::string& keys) {
    for (char key : keys) ASSERT_TRUE(session.processKey(RimeKey::keysymForCharacter(key), 0)) << key;
}

// Gives the position within the current page, which is what selectCandidate expects, or -1 if the
// text is not on that page. Callers must rule out -1 before selecting.
int indexOf(const tovi::RimeContextSnapshot& context, const std::string& text) {
    const auto found = std::find_if(context.candidates.begin(), context.candidates.end(),
                                    [&](const auto& candidate) { return candidate.text == text; });
    return found == context.candidates.end() ? -1 : static_cast<int>(found - context.candidates.begin());
}

} // namespace

TEST(RimeSession, TypesPagesSelectsAndCommitsOnLunaPinyin) {
    tovi::test::RimeWorkspace workspace;
    auto& engine = workspace.initializeAndDeploy();
    auto session = engine.createSession();
    EXPECT_TRUE(session->isAlive());
    ASSERT_TRUE(session->selectSchema("luna_pinyin"));
    EXPECT_EQ(session->currentSchema(), "luna_pinyin");

    type(*session, "nihao");
    auto context = session->context();
    EXPECT_EQ(context.input, "nihao");
    EXPECT_EQ(session->input(), "nihao");
    EXPECT_TRUE(context.isComposing());
    EXPECT_FALSE(context.composition.preedit.empty());
    EXPECT_EQ(context.pageNumber, 0);
    EXPECT_EQ(context.pageSize, 5);
    EXPECT_FALSE(context.isLastPage);
    ASSERT_EQ(context.candidates.size(), 5u);
    EXPECT_EQ(context.labels, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    const int nihao = indexOf(context, "你好");
    // Stops the test here, because the index is passed to selectCandidate below.
    ASSERT_GE(nihao, 0);

    const auto firstPage = context.candidates;
    // The argument means backward: false goes to the next page, true returns to the previous one.
    EXPECT_TRUE(session->changePage(false));
    EXPECT_EQ(session->context().pageNumber, 1);
    EXPECT_NE(session->context().candidates, firstPage);
    // Going back matters beyond this check, since the index found earlier is valid only on the
    // first page.
    EXPECT_TRUE(session->changePage(true));
    EXPECT_EQ(session->context().candidates, firstPage);
    // Not offered by this librime; the highlight stays where it was.
    EXPECT_FALSE(session->highlightCandidate(1));

    EXPECT_TRUE(session->selectCandidate(nihao));
    EXPECT_EQ(session->consumeCommit(), "你好");
    // The first call took the text, so a second finds nothing.
    EXPECT_EQ(session->consumeCommit(), std::nullopt);
    EXPECT_FALSE(session->context().isComposing());

    type(*session, "hao");
    // The committed text depends on the dictionary, so only its presence is checked.
    EXPECT_TRUE(session->commitComposition());
    const auto committed = session->consumeCommit();
    ASSERT_TRUE(committed.has_value());
    EXPECT_FALSE(committed->empty());
    type(*session, "hao");
    // Clearing discards the composition; unlike committing, it leaves no text to consume.
    session->clearComposition();
    EXPECT_EQ(session->input(), "");
    EXPECT_EQ(session->consumeCommit(), std::nullopt);
}

TEST(RimeSession, OptionsPropertiesStatusAndNotifications) {
    tovi::test::RimeWorkspace workspace;
    auto& engine = workspace.initializeAndDeploy();
    auto session = engine.createSession();
    ASSERT_TRUE(session->selectSchema("luna_pinyin"));

    auto status = session->status();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->schemaID, "luna_pinyin");
    EXPECT_EQ(status->schemaName, "朙月拼音");
    EXPECT_FALSE(status->isASCIIMode);
    EXPECT_FALSE(status->isComposing);

    // The second argument is the option's state and the third asks for the short form, so 中文
    // becomes 中. An unknown option has an empty label.
    EXPECT_EQ(session->stateLabel("ascii_mode", false, false), "中文");
    EXPECT_EQ(session->stateLabel("ascii_mode", false, true), "中");
    EXPECT_EQ(session->stateLabel("ascii_mode", true, false), "西文");
    EXPECT_EQ(session->stateLabel("no_such_option", true, true), "");

    session->setOption("ascii_mode", true);
    EXPECT_TRUE(session->option("ascii_mode"));
    EXPECT_TRUE(session->status()->isASCIIMode);
    // In ASCII mode librime declines the letter, leaving it for the application to insert.
    EXPECT_FALSE(session->processKey('a', 0));
    session->setOption("ascii_mode", false);
    EXPECT_FALSE(session->option("ascii_mode"));

    session->setProperty("client_app", "app.brelt.test");
    session->cancelModifierTap();
    // The notifications checked below are delivered here. Contains is used because others may be
    // in the list too.
    workspace.pump();
    const auto& received = workspace.notifications;
    EXPECT_THAT(received, Contains(RimeNotification(RimeNotification::SchemaChanged{"luna_pinyin", "朙月拼音"})));
    EXPECT_THAT(received, Contains(RimeNotification(RimeNotification::OptionChanged{"ascii_mode", true})));
    EXPECT_THAT(received, Contains(RimeNotification(RimeNotification::OptionChanged{"ascii_mode", false})));
    EXPECT_THAT(received, Contains(RimeNotification(RimeNotification::PropertyChanged{"client_app", "app.brelt.test"})));
}

TEST(RimeSession, DoublePinyinAndInvalidationByReinitialize) {
    tovi::test::RimeWorkspace workspace;
    auto& engine = workspace.initializeAndDeploy();
    auto older = engine.createSession();
    // Saved now to show later that the id outlives the invalidation.
    const auto olderID = older->id();

    // Equal traits: nothing happens; changed traits: librime starts over.
    engine.ensureInitialized(workspace.traits());
    EXPECT_TRUE(older->isAlive());
    auto changed = workspace.traits();
    // One differing field makes the traits unequal, which is enough for a restart.
    changed.minLogLevel = 3;
    engine.ensureInitialized(changed);
    EXPECT_TRUE(older->isInvalidated());
    EXPECT_FALSE(older->isAlive());
    EXPECT_EQ(older->id(), olderID);
    // An invalidated session can still be called: it takes no key and returns a default context.
    EXPECT_FALSE(older->processKey('n', 0));
    EXPECT_EQ(older->context(), tovi::RimeContextSnapshot{});

    // No second deployment is needed, as the built files from before the restart are still in the
    // workspace.
    auto session = engine.createSession();
    ASSERT_TRUE(session->selectSchema("double_pinyin_flypy"));
    // Double pinyin uses two keys for a syllable: ni is ni and hc is hao, so the first candidate
    // is 你好.
    type(*session, "nihc");
    const auto context = session->context();
    EXPECT_EQ(context.input, "nihc");
    ASSERT_FALSE(context.candidates.empty());
    EXPECT_EQ(context.candidates.front().text, "你好");
    EXPECT_TRUE(session->selectCandidate(0));
    EXPECT_EQ(session->consumeCommit(), "你好");
}

TEST(RimeSession, LastReferenceDroppedOffTheMainThreadDestroysOnTheMainThread) {
    tovi::test::RimeWorkspace workspace;
    auto& engine = workspace.initialize();
    auto session = engine.createSession();
    const auto id = session->id();
    // The move leaves the thread's closure with the only reference, so the reset there is the last
    // one. Joining ensures that this has happened before the checks.
    std::thread([dropped = std::move(session)]() mutable { dropped.reset(); }).join();
    // The native session still exists, because its destruction was only queued for the main
    // thread.
    EXPECT_TRUE(engine.api()->find_session(id));
    // At least one task must run; the count is not exact, since librime may have queued
    // notifications as well.
    EXPECT_GE(MainQueue::shared().drain(), 1u);
    EXPECT_FALSE(engine.api()->find_session(id));

    auto kept = engine.createSession();
    const auto keptID = kept->id();
    // On the main thread the destruction is immediate and needs no drain.
    kept.reset();
    EXPECT_FALSE(engine.api()->find_session(keptID));
}
