/*
 * Checks how SubscriptionManager stores its list and guards it, without any download completing.
 * Tests that touch the disk build a manager over a temporary user folder, save a list, and then
 * look at both what the manager reads back and the raw file. The refusal test damages that file
 * first and requires changes to fail with the bytes intact. The locking tests go through
 * SubscriptionManagerTestAccess, and one of them forks children that share the folder, so the lock
 * has to work between processes and not just threads.
 */
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/tests/TestSupport.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono;
using namespace tovi;

namespace tovi {
// Forwards to withSubscriptionLock. The decltype(auto) return hands back the body's own result,
// reference or void, so tests can check that values pass through the lock unchanged.
struct SubscriptionManagerTestAccess {
    template <typename Body>
    static decltype(auto) withLock(const SubscriptionManager& manager, Body&& body) {
        return manager.withSubscriptionLock(std::forward<Body>(body));
    }
};
} // namespace tovi

namespace {

// The id also becomes the file name in the address, so it has to be one Url::parse accepts,
// because the result is dereferenced unchecked. The fixed time lets the save test look for
// 2025-03-01T08:30:00Z in the file.
VocabularySubscription subscription(std::string id) {
    return {.id = id, .name = id, .url = *Url::parse("https://example.com/" + id + ".txt"),
            .addedAt = sys_days(2025y / March / 1) + 8h + 30min};
}

std::vector<std::string> ids(const std::vector<VocabularySubscription>& list) {
    std::vector<std::string> result;
    for (const auto& item : list) result.push_back(item.id);
    return result;
}

} // namespace

TEST(SubscriptionManager, ErrorsDescribeThemselvesToTheUser) {
    EXPECT_EQ(SubscriptionError::http(404).description(), "下载失败（HTTP 404）");
    EXPECT_EQ(SubscriptionError::limitReached(32).description(), "最多订阅 32 个词库，请先移除不再使用的订阅");
    EXPECT_EQ(SubscriptionError::invalidURL().description(), "请输入 http(s) 开头的词库地址");
    EXPECT_EQ(SubscriptionError::tooLarge().description(), "词库文件超过 20 MB 上限");
    EXPECT_EQ(SubscriptionError::empty().description(), "没有解析到词条（支持 RIME dict.yaml、词条<Tab>编码 或 每行一个词）");
    EXPECT_EQ(SubscriptionError::checksum().description(), "下载的文件与词库目录登记的 SHA-256 不一致，未使用");
    EXPECT_STREQ(SubscriptionError::http(500).what(), "下载失败（HTTP 500）");
    EXPECT_EQ(SubscriptionError::limitReached(32).number(), 32);
    EXPECT_EQ(SubscriptionManager::maxBytes, 20971520);
}

TEST(SubscriptionManager, SavesTheListSortedByKeyInListOrderAndReadsItBack) {
    test::TempDir dir;
    const SubscriptionManager manager(TOVIPaths(dir / "user"));
    // No file has been written yet, and a list that doesn't exist reads as empty.
    EXPECT_TRUE(manager.subscriptions().empty());

    auto second = subscription("alpha");
    second.interval = VocabularySubscription::UpdateInterval::weekly;
    // zeta goes before alpha, so sorting the items by id would show up in the next check; only the
    // keys within an item are sorted.
    manager.save({subscription("zeta"), second});
    EXPECT_EQ(ids(manager.subscriptions()), (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_EQ(manager.subscriptions()[1], second);

    const auto text = test::readFile(dir / "user/tovi/subscriptions.json");
    // find gives the first occurrence of each key, so these compare positions within the first
    // item: alphabetical order puts addedAt before entryCount and name before url.
    EXPECT_LT(text.find("\"addedAt\""), text.find("\"entryCount\""));
    EXPECT_LT(text.find("\"name\""), text.find("\"url\""));
    EXPECT_NE(text.find("2025-03-01T08:30:00Z"), std::string::npos);
    EXPECT_EQ(text.find("\"interval\""), text.rfind("\"interval\""));  // only the second has one
}

TEST(SubscriptionManager, ListThatCantBeReadBackReadsAsEmptyAndIsNeverSavedOver) {
    test::TempDir dir;
    const SubscriptionManager manager(TOVIPaths(dir / "user"));
    const auto listFile = dir / "user/tovi/subscriptions.json";
    manager.save({subscription("good"), subscription("bad")});
    EXPECT_FALSE(manager.hasUnreadableList());
    auto json = nlohmann::json::parse(test::readFile(listFile));
    // Only the second item is spoilt, yet the whole list must read as empty. Returning just the
    // good item would let the next save drop the other one for good.
    json[1]["interval"] = "hourly";
    // Three ways to be unreadable: valid JSON with an interval value the manager doesn't know,
    // text that isn't JSON, and a string holding a byte that is not valid UTF-8.
    const std::vector<std::string> unreadable{json.dump(), "{not json", "[{\"id\": \"\xff\"}]"};
    for (const std::string& text : unreadable) {
        test::writeFile(listFile, text);
        EXPECT_TRUE(manager.subscriptions().empty());
        EXPECT_TRUE(manager.hasUnreadableList());
        // Saving, adding and removing must each refuse, since all of them would write a new list
        // over the one the user may still repair.
        for (const auto& change : std::vector<std::function<void()>>{
                 [&] { manager.save({subscription("fresh")}); },
                 [&] { manager.add("https://example.org/more.txt"); },
                 [&] { manager.remove("good"); }}) {
            try {
                change();
                // Reached only if the change did not throw. A SubscriptionError is inspected
                // below, and another exception type would escape and fail the test.
                ADD_FAILURE() << "saved over " << text;
            } catch (const SubscriptionError& error) {
                EXPECT_EQ(error.kind(), SubscriptionError::Kind::unreadableList);
                EXPECT_NE(error.description().find(listFile.string()), std::string::npos);
            }
            EXPECT_EQ(test::readFile(listFile), text);
        }
    }

    // A list file that exists but can't be opened counts as unreadable too.
    test::writeFile(listFile, json.dump());
    std::filesystem::permissions(listFile, std::filesystem::perms::none);
    if (!std::ifstream(listFile)) {  // root reads any file
        EXPECT_TRUE(manager.hasUnreadableList());
        // Even saving an empty list is refused, so clearing everything can't wipe a file that
        // couldn't be read.
        EXPECT_THROW(manager.save({}), SubscriptionError);
    }
}

// cacheURL turns an id into a path, and the list file can be edited by hand. Ids with separators,
// dots, spaces, hyphens, capitals or broken UTF-8 therefore give nullopt instead of a path that
// might leave the subscriptions folder.
TEST(SubscriptionManager, OnlyIdsThatAddingCanFormNameATextFile) {
    test::TempDir dir;
    const SubscriptionManager manager(TOVIPaths(dir / "user"));
    EXPECT_EQ(manager.cacheURL("news"), dir / "user/tovi/subscriptions/news.txt");
    EXPECT_EQ(manager.cacheURL("技术词库2"), dir / "user/tovi/subscriptions/技术词库2.txt");
    EXPECT_EQ(manager.cacheURL("subx"), dir / "user/tovi/subscriptions/subx.txt");
    // The explicit length 3 keeps the NUL byte inside the string; built from the literal alone it
    // would be just "a", hiding the case.
    for (const std::string& id : std::vector<std::string>{"", "..", "../../evil", "a/b", "a.b", "News", "a b", "a-b", std::string("a\0b", 3),
                                 std::string("\xff")}) {
        EXPECT_EQ(manager.cacheURL(id), std::nullopt) << id;
    }
}

// Two processes append 20 items each to one list. If both could read the same list before either
// saved, the later save would drop the other's item and the total would fall short of 40.
TEST(SubscriptionManager, LockSerialisesReadModifyWriteAcrossProcesses) {
    test::TempDir dir;
    const SubscriptionManager manager(TOVIPaths(dir / "user"));
    constexpr int perProcess = 20;
    auto addMany = [&](const std::string& prefix) {
        for (int i = 0; i < perProcess; ++i) {
            // Reading, appending and saving have to sit in one locked body; locking only the save
            // would still let it write a stale list.
            SubscriptionManagerTestAccess::withLock(manager, [&] {
                auto list = manager.subscriptions();
                list.push_back(subscription(prefix + std::to_string(i)));
                manager.save(list);
            });
        }
    };
    std::vector<pid_t> children;
    for (const std::string prefix : {"a", "b"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                addMany(prefix);
            } catch (...) {
                // _exit leaves the child without running destructors or exit handlers, so it
                // neither deletes the temporary folder the parent still uses nor goes on to run
                // other tests. The exit status is how the child reports failure.
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(manager.subscriptions().size(), 2u * perProcess);
    EXPECT_TRUE(std::filesystem::exists(dir / "user/tovi/.subscriptions.lock"));
}

TEST(SubscriptionManager, LockIsReleasedWhenTheBodyThrowsAndReportsItsOwnFailures) {
    test::TempDir dir;
    const SubscriptionManager manager(TOVIPaths(dir / "user"));
    EXPECT_THROW(SubscriptionManagerTestAccess::withLock(manager, []() -> int { throw SubscriptionError::empty(); }),
                 SubscriptionError);
    // Taking the lock again shows the throw above released it, and the 7 shows the body's result
    // is returned.
    EXPECT_EQ(SubscriptionManagerTestAccess::withLock(manager, [] { return 7; }), 7);

    test::writeFile(dir / "plain", "not a folder");
    // "plain" is a regular file, so no folder can be made beneath it and the lock file can't be
    // created. The body must then not run at all, rather than run unlocked.
    const SubscriptionManager broken(TOVIPaths(dir / "plain/user"));
    bool ran = false;
    EXPECT_ANY_THROW(SubscriptionManagerTestAccess::withLock(broken, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}
