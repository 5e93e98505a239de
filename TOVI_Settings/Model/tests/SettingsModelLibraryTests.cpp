/*
 * Drives SettingsModel through package installs and removals, schema order and vocabulary
 * subscriptions, with downloads served by a loopback HTTP server and deploys going to a script
 * that only logs its arguments. A test prepares the served content, starts an operation on the
 * model, looks at the state the call has set before returning, then awaits the future and checks
 * messages, counters, disk and deploy log. The server's delay and counters make overlapping or
 * repeated requests visible. Tests that don't look at deploys mostly pause the automatic one
 * first. The subscription fixture builds on the package fixture, so both share the same home,
 * server and log.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/tests/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The assets of the test registry (registry.json beside the tests) and the
// vocabulary files, served on loopback; a path without content answers 404.
class FileHost {
public:
    // The handler runs on the server's own threads while the test thread changes files and reads
    // counters, so the maps are touched under the mutex and the rest of the shared state is mostly
    // atomic. The handler is registered before the server starts.
    FileHost() {
        server.server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            // The value after the increment counts this request too: 1 when it is alone, 2 when
            // another is still being handled.
            const int running = ++inFlight;
            {
                std::lock_guard lock(mutex);
                mostInFlight = std::max(mostInFlight, running);
                // Counted before the lookup, so a request that ends in 404 is a hit as well.
                ++hits[request.path];
            }
            // Slept without the lock; otherwise put, remove and hitsOf would block for the whole
            // delay.
            std::this_thread::sleep_for(delay.load());
            std::optional<std::string> body;
            {
                std::lock_guard lock(mutex);
                // Copied out under the lock, so a put or remove on the test thread can't change
                // the body while it is being handed to the response. As the lookup comes after the
                // delay, it sees changes made during it.
                if (const auto found = files.find(request.path); found != files.end()) body = found->second;
            }
            if (body) response.set_content(*body, "application/octet-stream");
            else response.status = 404;
            // The library sends the response after the handler returns, so a client that asks for
            // its next file only once it has this one is never counted as overlapping.
            --inFlight;
        });
        server.start();
    }

    void put(const std::string& path, const std::string& body) {
        std::lock_guard lock(mutex);
        files[path] = body;
    }
    void remove(const std::string& path) {
        std::lock_guard lock(mutex);
        files.erase(path);
    }
    int hitsOf(const std::string& path) {
        std::lock_guard lock(mutex);
        // A path that was never requested is inserted with zero, so the answer is 0 and not a
        // failure.
        return hits[path];
    }
    std::string url(const std::string& path) const { return server.url(path); }

    // Atomic because tests change it while the server is running; each request reads it anew.
    std::atomic<std::chrono::milliseconds> delay{0ms};
    std::atomic<int> inFlight{0};
    // Written under the mutex but read by a test without it, which is why the reading waits until
    // both installs have ended.
    int mostInFlight = 0;

private:
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::map<std::string, int> hits;
    // Declared last so that it is destroyed first, before the mutex and maps its handler uses.
    LoopbackServer server;
};

// Release path on the code host. With TOVI_GITHUB_URL pointing at the loopback server, a package's
// asset is fetched from this prefix plus its file name.
const std::string assets = "/example/packages/releases/download/v1/";

class SettingsModelLibraryTests : public testing::Test {
protected:
    SettingsModelLibraryTests() {
        host.put(assets + "zh.gram", "a chinese language model\n");
        host.put(assets + "en.gram", "an english language model\n");
        // A minimal RIME dictionary: a YAML header closed by "...", then one entry with the word
        // and its code separated by a tab.
        host.put(assets + "extra.dict.yaml", "---\nname: extra\nversion: \"1\"\nsort: by_weight\n...\n你好\tni hao\n");
        // Deploys are not the subject here: a tool that only records them.
        home.installBundle();
        // "$*" joins the arguments with spaces, so each run adds one line, such as "deploy
        // --user-dir" and the folder. The script ends with printf's success, which makes every
        // deploy succeed.
        home.setTool("printf '%s\\n' \"$*\" >> '" + home.toolLog().string() + "'\n");
    }

    // The id has to be in the test registry, since the result is dereferenced unchecked.
    DictionaryPackage package(const SettingsModel& model, const std::string& id) {
        return *model.registry().package(id);
    }
    // Asks a new PackageManager over the model's paths, so the answer doesn't depend on what the
    // model itself reports.
    bool isInstalled(const SettingsModel& model, const std::string& id) {
        return PackageManager(model.paths(), model.registry()).installed(id).has_value();
    }
    std::vector<std::string> deploys() { return home.toolRuns(); }

    SettingsHome home;
    FileHost host;
    // Initialised after host, whose constructor has already started the server the URL refers to.
    ScopedEnv codeHost{"TOVI_GITHUB_URL", host.url("")};
};

TEST_F(SettingsModelLibraryTests, AnInstallShowsItsProgressAndIsAPendingChange) {
    SettingsModel model;
    model.pauseAutoDeploy();
    model.setLastError("earlier");
    std::vector<std::optional<std::string>> texts;
    // Connected without a context object, so the lambda runs directly inside each emit and records
    // the text of that moment; a missing entry is recorded as nullopt, which marks the end of the
    // activity.
    QObject::connect(&model, &SettingsModel::packageActivityChanged, [&] {
        const auto found = model.packageActivity().find("zh-model");
        texts.push_back(found == model.packageActivity().end() ? std::nullopt : std::optional(found->second));
    });

    const QFuture<void> install = model.install(package(model, "zh-model"));
    EXPECT_EQ(model.packageActivity().at("zh-model"), "准备下载…");
    await(install);

    // At least the waiting text, the download and the removal of the entry; further progress may
    // come between, so only the first two and the last are compared.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "准备下载…");
    EXPECT_EQ(texts[1], "downloading " + host.url(assets + "zh.gram"));
    EXPECT_EQ(texts.back(), std::nullopt);
    EXPECT_TRUE(model.hasPendingChanges());
    EXPECT_EQ(model.revision(), 1);
    EXPECT_EQ(model.lastError(), "earlier");  // left as it was
    EXPECT_TRUE(fs::exists(home.userDir() / "zh.gram"));
}

TEST_F(SettingsModelLibraryTests, AFailedInstallNamesThePackageAndChangesNothing) {
    SettingsModel model;
    model.pauseAutoDeploy();
    await(model.install(package(model, "gone")));
    EXPECT_EQ(model.lastError(), "下架词库：download failed: HTTP 404 for " + host.url(assets + "gone.dict.yaml"));
    EXPECT_TRUE(model.packageActivity().empty());
    EXPECT_FALSE(model.hasPendingChanges());
    // The revision also rises when an install fails, so it signals that something should be read
    // again and doesn't count changes.
    EXPECT_EQ(model.revision(), 1);
}

TEST_F(SettingsModelLibraryTests, InstallsStartedTogetherRunOneAfterTheOther) {
    SettingsModel model;
    model.pauseAutoDeploy();
    // Long enough for an overlap to show: run in parallel, the second request would arrive during
    // the first one's 300 ms and mostInFlight would be 2.
    host.delay = 300ms;
    const QFuture<void> first = model.install(package(model, "zh-model"));
    const QFuture<void> second = model.install(package(model, "extra-dict"));
    // The second install is already listed while it waits its turn.
    EXPECT_EQ(model.packageActivity(), (std::map<std::string, std::string>{{"extra-dict", "准备下载…"},
                                                                            {"zh-model", "准备下载…"}}));
    await(first);
    await(second);
    EXPECT_EQ(host.mostInFlight, 1);
    EXPECT_TRUE(isInstalled(model, "zh-model"));
    EXPECT_TRUE(isInstalled(model, "extra-dict"));
    EXPECT_EQ(model.changeCount(), 2);
}

TEST_F(SettingsModelLibraryTests, ASecondInstallOfAPackageBeingInstalledIsIgnored) {
    SettingsModel model;
    model.pauseAutoDeploy();
    host.delay = 200ms;
    const QFuture<void> first = model.install(package(model, "zh-model"));
    // Taken after the first call, so that any step made by starting it isn't blamed on the second.
    const int revision = model.revision();
    const QFuture<void> second = model.install(package(model, "zh-model"));
    // An ignored call returns a finished future and leaves the revision alone; awaiting it does
    // not wait for the running install.
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(model.revision(), revision);
    await(first);
    EXPECT_EQ(host.hitsOf(assets + "zh.gram"), 1);
    EXPECT_TRUE(isInstalled(model, "zh-model"));
    EXPECT_EQ(model.changeCount(), 1);
    EXPECT_EQ(model.lastError(), std::nullopt);
}

TEST_F(SettingsModelLibraryTests, AReplacingInstallRemovesTheInstalledConflictsFirst) {
    SettingsModel model;
    model.pauseAutoDeploy();
    await(model.install(package(model, "zh-model")));
    await(model.install(package(model, "extra-dict")));
    const int changes = model.changeCount();

    // The package conflicts with both installed ones. The count goes from 2 to 5, as each removal
    // counts like an install.
    await(model.installReplacing(package(model, "en-model")));
    EXPECT_FALSE(isInstalled(model, "zh-model"));
    EXPECT_FALSE(isInstalled(model, "extra-dict"));
    EXPECT_TRUE(isInstalled(model, "en-model"));
    EXPECT_FALSE(fs::exists(home.userDir() / "zh.gram"));
    EXPECT_EQ(model.changeCount(), changes + 3);  // two uninstalls, one install
    EXPECT_EQ(model.lastError(), std::nullopt);
}

TEST_F(SettingsModelLibraryTests, UninstallingALanguageModelFirstDisablesItsReferences) {
    SettingsModel model;
    model.pauseAutoDeploy();
    await(model.install(package(model, "zh-model")));
    // Makes the schema refer to the model, so the uninstall has a reference to clear before the
    // file goes; a schema left naming a missing model is what this guards against.
    model.store().setLanguageModel("zh", "luna_pinyin");
    const ConfigTarget schema = ConfigTarget::schema("luna_pinyin");
    ASSERT_EQ(model.store().layers().generatedValue(schema, "grammar/language"), ConfigValue("zh"));

    await(model.uninstall(package(model, "zh-model")));
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_NE(model.store().layers().generatedValue(schema, "grammar/language"), ConfigValue("zh"));
    EXPECT_FALSE(fs::exists(home.userDir() / "zh.gram"));
    EXPECT_FALSE(isInstalled(model, "zh-model"));

    const int changes = model.changeCount();
    // Removing a package that is no longer there reports an error but adds no change.
    await(model.uninstall(package(model, "zh-model")));
    EXPECT_EQ(model.lastError(), "package 'zh-model' is not installed");
    EXPECT_EQ(model.changeCount(), changes);
}

TEST_F(SettingsModelLibraryTests, AnUninstallWaitsForTheRunningInstall) {
    SettingsModel model;
    model.pauseAutoDeploy();
    await(model.install(package(model, "extra-dict")));
    // Set only now, so the preparing install above stays fast and just the next one is held up.
    host.delay = 300ms;
    const QFuture<void> installing = model.install(package(model, "zh-model"));
    const QFuture<void> removing = model.uninstall(package(model, "extra-dict"));
    EXPECT_TRUE(isInstalled(model, "extra-dict"));  // not while the install runs
    // Only the removal is awaited; that the install has finished by then proves the order.
    await(removing);
    EXPECT_TRUE(installing.isFinished());
    EXPECT_FALSE(isInstalled(model, "extra-dict"));
    EXPECT_TRUE(isInstalled(model, "zh-model"));
    EXPECT_EQ(model.lastError(), std::nullopt);
}

TEST_F(SettingsModelLibraryTests, MakingASchemaPrimaryPutsItFirst) {
    SettingsModel model;
    model.pauseAutoDeploy();
    model.setEnabledSchemas({"luna_pinyin", "double_pinyin", "luna_pinyin_simp"});
    model.makePrimary("luna_pinyin_simp");
    EXPECT_EQ(model.store().pendingSchemas(),
              (std::vector<std::string>{"luna_pinyin_simp", "luna_pinyin", "double_pinyin"}));
    // A schema that wasn't enabled is added at the front, growing the list from three to four,
    // whereas the call above only moved one and kept the order of the others.
    model.makePrimary("pinyin_simp");
    EXPECT_EQ(model.store().pendingSchemas(),
              (std::vector<std::string>{"pinyin_simp", "luna_pinyin_simp", "luna_pinyin", "double_pinyin"}));
}

TEST_F(SettingsModelLibraryTests, TheBaseDictionaryVersionComesFromTheSharedData) {
    TempDir shared;
    ScopedEnv sharedDir("TOVI_SHARED_DIR", shared.path().string());
    TempDir elsewhere;
    // Moves HOME away from the bundle the fixture installed, leaving the variable above as the
    // source of the shared data.
    ScopedEnv noBundle("HOME", elsewhere.path().string());
    const struct {
        std::optional<std::string> file;
        std::optional<std::string> version;
    } cases[] = {
        {"rime-ice 2024.05.21\n", "2024.05.21"},
        {"rime-ice-2025.01.02-full.zip", "2025.01.02"},
        {"  one  two   ", "two"},
        {std::nullopt, std::nullopt},
    };
    SettingsModel model;
    ASSERT_EQ(model.paths().sharedDataDir, shared.path());
    for (const auto& item : cases) {
        // Clears the previous case's file, so the last case really finds none; removing a file
        // that doesn't exist is no error. One model serves all cases, so the version must be read
        // from disk on each call.
        fs::remove(shared / "tovi/VERSION");
        if (item.file) writeFile(shared / "tovi/VERSION", *item.file);
        EXPECT_EQ(model.baseDictionaryVersion(), item.version) << item.file.value_or("no file");
    }
}

TEST_F(SettingsModelLibraryTests, WithoutSharedDataThereIsNoBaseDictionaryVersion) {
    TempDir elsewhere;
    ScopedEnv noBundle("HOME", elsewhere.path().string());
    SettingsModel model;
    ASSERT_FALSE(model.paths().sharedDataDir);
    EXPECT_EQ(model.baseDictionaryVersion(), std::nullopt);
}

class SettingsModelSubscriptionTests : public SettingsModelLibraryTests {
protected:
    SettingsModelSubscriptionTests() {
        // All lists have the same two words; tests that need distinct content put their own.
        for (const char* name : {"a", "b", "c", "d", "words"}) host.put(std::string("/lists/") + name + ".txt", "你好\n世界\n");
    }

    // A list written as it is, bypassing the limits of adding.
    void storeSubscriptions(const SettingsModel& model, const std::vector<std::string>& ids) {
        std::vector<VocabularySubscription> list;
        for (const std::string& id : ids)
            list.push_back({.id = id, .name = id, .url = *Url::parse(host.url("/lists/" + id + ".txt")),
                            .addedAt = std::chrono::system_clock::now()});
        // Saved straight to disk, with no download and no deploy, so the log stays empty.
        SubscriptionManager(model.paths()).save(list);
    }
    std::vector<std::string> subscriptionIDs(const SettingsModel& model) {
        std::vector<std::string> ids;
        for (const auto& subscription : SubscriptionManager(model.paths()).subscriptions()) ids.push_back(subscription.id);
        return ids;
    }

    // The exact line the logging tool writes for one deploy; comparing the whole log with it also
    // proves there was just one.
    const std::string deployRun = "deploy --user-dir " + home.userDir().string();
};

TEST_F(SettingsModelSubscriptionTests, AddingDownloadsAndDeploysOnce) {
    SettingsModel model;
    const QFuture<bool> added = model.addSubscription(host.url("/lists/words.txt"), "常用词", std::nullopt);
    EXPECT_EQ(model.subscriptionActivity(), "正在下载…");
    EXPECT_FALSE(model.canAddSubscription());
    // While an add is running, another one resolves to false and a check returns finished at once,
    // neither being queued. That is why a single deploy is logged below.
    EXPECT_FALSE(await(model.addSubscription(host.url("/lists/a.txt"), std::nullopt, std::nullopt)));
    EXPECT_TRUE(model.refreshSubscriptions().isFinished());

    EXPECT_TRUE(await(added));
    EXPECT_EQ(deploys(), std::vector<std::string>{deployRun});
    EXPECT_EQ(model.subscriptionActivity(), std::nullopt);
    EXPECT_EQ(model.lastError(), std::nullopt);
    // The id matches the file name in the URL, not the name that was passed in.
    EXPECT_EQ(subscriptionIDs(model), std::vector<std::string>{"words"});
    EXPECT_TRUE(model.canAddSubscription());
}

TEST_F(SettingsModelSubscriptionTests, AFailedFirstDownloadTakesTheNewSubscriptionBack) {
    SettingsModel model;
    EXPECT_FALSE(await(model.addSubscription(host.url("/lists/missing.txt"), std::nullopt, std::nullopt)));
    EXPECT_EQ(model.lastError(), "订阅失败：下载失败（HTTP 404）");
    EXPECT_TRUE(subscriptionIDs(model).empty());
    EXPECT_EQ(model.subscriptionActivity(), std::nullopt);
    EXPECT_TRUE(deploys().empty());

    EXPECT_FALSE(await(model.addSubscription("ftp://example.org/words.txt", std::nullopt, std::nullopt)));
    EXPECT_EQ(model.lastError(), "订阅失败：请输入 http(s) 开头的词库地址");
}

TEST_F(SettingsModelSubscriptionTests, AnExistingSubscriptionWithAnEarlierErrorStays) {
    SettingsModel model;
    ASSERT_TRUE(await(model.addSubscription(host.url("/lists/words.txt"), std::nullopt, std::nullopt)));
    // From here on the list answers 404, for the check and for the repeated add alike.
    host.remove("/lists/words.txt");
    await(model.refreshSubscriptions());
    ASSERT_TRUE(model.lastError());

    // Same URL as the stored subscription: a failed download takes back only an entry that this
    // very call created.
    EXPECT_FALSE(await(model.addSubscription(host.url("/lists/words.txt"), std::nullopt, std::nullopt)));
    EXPECT_EQ(model.lastError(), "订阅失败：下载失败（HTTP 404）");
    EXPECT_EQ(subscriptionIDs(model), std::vector<std::string>{"words"});
}

TEST_F(SettingsModelSubscriptionTests, ThirtyTwoSubscriptionsAreTheLimit) {
    SettingsModel model;
    std::vector<std::string> ids;
    // list0 to list30, which leaves one place free; list31 then fills it.
    for (int i = 0; i < 31; ++i) ids.push_back("list" + std::to_string(i));
    storeSubscriptions(model, ids);
    EXPECT_TRUE(model.canAddSubscription());
    ids.push_back("list31");
    storeSubscriptions(model, ids);
    EXPECT_FALSE(model.canAddSubscription());
}

TEST_F(SettingsModelSubscriptionTests, ACheckReportsCountsAndTheFirstFailuresById) {
    SettingsModel model;
    model.pauseAutoDeploy();
    storeSubscriptions(model, {"b", "a", "d", "c"});
    for (const char* name : {"a", "b", "c", "d"}) host.remove(std::string("/lists/") + name + ".txt");

    await(model.refreshSubscriptions());
    // Stored as b, a, d, c but reported by id, and cut after three: d's failure appears only in
    // the count of 4 checked.
    EXPECT_EQ(model.lastError(), "词库检查失败：a：下载失败（HTTP 404）；b：下载失败（HTTP 404）；c：下载失败（HTTP 404）");
    EXPECT_EQ(model.subscriptionNotice(), "已检查 4 个词库，0 个内容更新。");
    EXPECT_TRUE(deploys().empty());
    EXPECT_EQ(model.subscriptionActivity(), std::nullopt);
}

TEST_F(SettingsModelSubscriptionTests, ACheckBeyondOneBatchLeavesTheRestForLater) {
    ScopedEnv site("TOVI_SITE_URL", host.url(""));
    SettingsModel model;
    // Nothing is served at the catalogue's path yet, so this load fails and leaves an error for
    // the later check to clear.
    await(model.loadVocabularyCatalog(false));
    ASSERT_TRUE(model.catalogError());
    host.put("/api/vocabulary.json", R"({"version": 2, "name": "在线目录", "feeds": []})");
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back("list" + std::to_string(i));
        host.put("/lists/list" + std::to_string(i) + ".txt", "词" + std::to_string(i) + "\n");
    }
    storeSubscriptions(model, ids);
    model.setLastError("earlier");

    const QFuture<void> check = model.refreshSubscriptions();
    EXPECT_EQ(model.subscriptionActivity(), "正在检查更新…");
    await(check);
    // Of 40 lists one check takes 32, leaving 40 - 32 = 8. Each has content not seen before, so
    // all 32 count as updated, yet they share one deploy.
    EXPECT_EQ(model.subscriptionNotice(), "已检查 32 个词库，32 个内容更新；另有 8 个将在下次检查。");
    // A check without failures clears an earlier error, unlike an install, which leaves it.
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_EQ(model.catalogError(), std::nullopt);
    EXPECT_EQ(model.vocabularyCatalog()->name, "在线目录");
    EXPECT_EQ(deploys(), std::vector<std::string>{deployRun});  // content changed
    EXPECT_EQ(model.subscriptionActivity(), std::nullopt);
}

TEST_F(SettingsModelSubscriptionTests, RemovingDeploysEvenAnUnknownId) {
    SettingsModel model;
    // An id that matches nothing is no error. Automatic deploys aren't paused here, and the future
    // ends only after the deploy has been logged.
    await(model.removeSubscription("nothing-like-it"));
    EXPECT_EQ(deploys(), std::vector<std::string>{deployRun});
    EXPECT_EQ(model.revision(), 2);  // the removal, then the deploy
}

TEST_F(SettingsModelSubscriptionTests, TheOnlineCatalogueIsFetchedOncePerProcessUnlessForced) {
    host.put("/api/vocabulary.json", R"({"version": 2, "name": "在线目录", "feeds": []})");
    ScopedEnv site("TOVI_SITE_URL", host.url(""));
    SettingsModel model;
    await(model.loadVocabularyCatalog(false));
    ASSERT_TRUE(model.vocabularyCatalog());
    EXPECT_EQ(model.vocabularyCatalog()->name, "在线目录");
    EXPECT_EQ(model.catalogError(), std::nullopt);
    // The catalogue has been fetched already, so this makes no request and the count stays at 1;
    // forcing it below makes it 2.
    await(model.loadVocabularyCatalog(false));
    EXPECT_EQ(host.hitsOf("/api/vocabulary.json"), 1);
    await(model.loadVocabularyCatalog(true));
    EXPECT_EQ(host.hitsOf("/api/vocabulary.json"), 2);
    EXPECT_FALSE(model.catalogRefreshing());
}

TEST_F(SettingsModelSubscriptionTests, WithoutASiteTheCatalogueIsOnlyReadFromDisk) {
    ScopedEnv noSite("TOVI_SITE_URL", std::nullopt);
    SettingsModel model;
    model.pauseAutoDeploy();
    // Even a forced load has nothing to fetch without a site, so it is finished on return and
    // never shows as refreshing.
    const QFuture<void> load = model.loadVocabularyCatalog(true);
    EXPECT_TRUE(load.isFinished());
    EXPECT_FALSE(model.catalogRefreshing());
    ASSERT_TRUE(model.vocabularyCatalog());
    EXPECT_EQ(model.vocabularyCatalog()->name, "TOVI 推荐词库");
    storeSubscriptions(model, {"a"});
    // A check also refreshes the catalogue when a site is set; here it must skip that silently.
    await(model.refreshSubscriptions());
    EXPECT_EQ(model.catalogError(), std::nullopt);  // no site, no failure to report
    EXPECT_EQ(host.hitsOf("/api/vocabulary.json"), 0);
}

TEST_F(SettingsModelSubscriptionTests, AnUnreachableCatalogueKeepsTheOneOnDisk) {
    // The server itself answers, but with 404, since no catalogue was put on it.
    ScopedEnv site("TOVI_SITE_URL", host.url(""));
    SettingsModel model;
    const QFuture<void> load = model.loadVocabularyCatalog(false);
    EXPECT_TRUE(model.catalogRefreshing());
    // Adding is also blocked while the catalogue is loading, not just at the limit or during
    // another subscription task.
    EXPECT_FALSE(model.canAddSubscription());
    await(load);
    EXPECT_EQ(model.catalogError(), "无法获取在线目录，显示的是缓存或内置版本");
    ASSERT_TRUE(model.vocabularyCatalog());
    EXPECT_EQ(model.vocabularyCatalog()->name, "TOVI 推荐词库");  // the shipped one
}

} // namespace
} // namespace tovi
