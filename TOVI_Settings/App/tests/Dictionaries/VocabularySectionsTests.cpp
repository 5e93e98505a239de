/*
 * Checks the online vocabulary part of the dictionaries pane: the subscriptions a user has and the
 * feeds a catalogue offers. Pure functions are tested on tables; the rest runs sections or the
 * whole pane on a real model, with a loopback site that serves a catalogue and word files. Tests
 * put subscriptions on disk and raise the model's revision, or click and wait until the model's
 * activity ends, then compare texts, buttons and the stored list. The catalogue is kept as JSON in
 * the fixture, so a test can change it and serve it again before the next load.
 */
#include "TOVI_Settings/App/Dictionaries/DictionariesView.h"
#include "TOVI_Settings/App/Dictionaries/RecommendedFeedsSection.h"
#include "TOVI_Settings/App/Dictionaries/SubscriptionRow.h"
#include "TOVI_Settings/App/Dictionaries/SubscriptionsSection.h"
#include "TOVI_Settings/App/tests/FileHost.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/LinkLabel.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Packages/PackageManager.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tovi::test {
namespace {

// ---- Pure functions ----

TEST(SubscriptionsSectionTests, PrefillTakesOnlyAnAddress) {
    // Surrounding white space is cut and other text gives an empty field. An address of a web page
    // that displays a file is taken over unchanged: the field shows what the user copied.
    const struct {
        const char* clipboard;
        const char* field;
    } cases[] = {
        {"  https://example.org/words.txt \n", "https://example.org/words.txt"},
        {"\thttp://example.org/a.dict.yaml\r\n", "http://example.org/a.dict.yaml"},
        {"你好 世界", ""},
        {"https://github.com/owner/repo/blob/main/words.txt", "https://github.com/owner/repo/blob/main/words.txt"},
        {"", ""},
    };
    for (const auto& item : cases)
        EXPECT_EQ(SubscriptionsSection::prefill(QString::fromUtf8(item.clipboard)), QString::fromUtf8(item.field))
            << item.clipboard;
}

TEST(SubscriptionsSectionTests, FootersOfTheListSizeAndTheForm) {
    const QString empty = "可以添加下方目录中的词库，或粘贴兼容 RIME 的单表链接。每个词库可设为每天、每周自动更新或仅手动；"
                          "新词在你停止打字后自动生效。";
    const QString limit = "最多添加 32 个在线词库；移除旧订阅后可以继续添加。已有订阅仍会保留，每次最多检查 32 个。";
    // The hint for an empty list shows while the form is closed, and the limit shows from 32 on,
    // form or no form. 31 is the last count without the limit.
    const struct {
        int count;
        bool adding;
        QStringList footers;
    } cases[] = {
        {0, false, {empty}}, {0, true, {}}, {31, false, {}}, {32, false, {limit}}, {32, true, {limit}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(SubscriptionsSection::footers(item.count, item.adding), item.footers) << item.count << item.adding;
}

// The category is compared exactly, so "AI" in capitals gets the same general symbol as a feed
// without a category.
TEST(RecommendedFeedsSectionTests, FeedSymbols) {
    EXPECT_EQ(RecommendedFeedsSection::feedSymbol(std::string("ai")), "sparkles");
    EXPECT_EQ(RecommendedFeedsSection::feedSymbol(std::string("AI")), "globe.asia.australia");
    EXPECT_EQ(RecommendedFeedsSection::feedSymbol(std::nullopt), "globe.asia.australia");
}

// ---- The sections on a real model ----

const std::string words = "你好\n世界\n托维\n";

// The fields common to the test feeds. Optional ones such as category, version or checksum are
// added by the caller, so their absence can be tested as well.
nlohmann::json feed(const std::string& id, const std::string& url) {
    return {{"id", id}, {"name", "词库 " + id}, {"description", id + " 的说明"}, {"url", url}};
}

// A workspace whose input method bundle records deploys without running them,
// and a site on loopback serving the catalogue and word files.
class VocabularySectionsTests : public testing::Test {
protected:
    // The site's files and catalogue are ready before the model exists, and deploys are logged and
    // not run unless a test sets another tool.
    VocabularySectionsTests() {
        home.installBundle();
        home.setTool("printf '%s\\n' \"$*\" >> '" + home.toolLog().string() + "'\n");
        for (const char* name : {"/ai.txt", "/web.txt", "/plain.txt", "/words.txt"}) host.put(name, words);
        // This feed has all the optional fields. The checksum is that of the served words, so a
        // download passes the check. The figures for entries and size are the catalogue's own
        // claims: the file holds 3 words in 21 bytes, and subscribing still succeeds.
        nlohmann::json ai = feed("ai", host.url("/ai.txt"));
        ai["category"] = "ai";
        ai["entries"] = 5000;
        ai["updated"] = "2025-01-05";
        ai["size"] = 1234;
        ai["sha256"] = PackageManager::sha256OfData(words);
        // The capital letters test the exact match of the category, and a version without a date
        // tests what the row shows in its place.
        nlohmann::json web = feed("web", host.url("/web.txt"));
        web["category"] = "AI";
        web["version"] = "v3";
        // In nlohmann::json a braced list of name and value pairs becomes an object. The feeds are
        // objects themselves, so their list becomes an array.
        catalog = {{"version", 1},
                   {"name", "测试目录"},
                   {"updated", "2025-01-06"},
                   {"homepage", "https://example.org/vocabulary"},
                   {"feeds", {ai, web, feed("plain", host.url("/plain.txt"))}}};
        serveCatalog();
        model = std::make_unique<SettingsModel>();
        model->pauseAutoDeploy();
    }

    void serveCatalog() { host.put("/api/vocabulary.json", catalog.dump()); }
    // Replaces the whole stored list. The file alone tells the views nothing; the new revision
    // does.
    void store(const std::vector<VocabularySubscription>& list) {
        SubscriptionManager(model->paths()).save(list);
        model->setRevision(model->revision() + 1);
    }
    // The address must parse, because the result is dereferenced unchecked. Other fields keep
    // their defaults, such as daily updates and no entries.
    VocabularySubscription subscription(const std::string& id, const std::string& url) {
        VocabularySubscription item;
        item.id = id;
        item.name = "订阅 " + id;
        item.url = *Url::parse(url);
        return item;
    }
    // Counts the logged runs of the tool that mention "deploy"; other commands of the tool are
    // left out.
    int deploys() const {
        int count = 0;
        for (const std::string& run : home.toolRuns()) count += run.find("deploy") != std::string::npos;
        return count;
    }
    static void settle() { QCoreApplication::processEvents(); }
    // Leaves out labels the widget has hidden, but works on widgets that were not shown, since
    // isVisibleTo looks no further than the widget given.
    static QStringList texts(const QWidget* widget) {
        QStringList found;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget)) found.append(label->text());
        return found;
    }

    // host precedes site, whose value it supplies, and model comes last, so it is destroyed before
    // the things it uses.
    SettingsHome home;
    FileHost host;
    ScopedEnv site{"TOVI_SITE_URL", host.url()};
    nlohmann::json catalog;
    std::unique_ptr<SettingsModel> model;
};

TEST_F(VocabularySectionsTests, AddingByAddress) {
    // The built tool deploys for real.
    home.setTool("printf '%s\\n' \"$*\" >> '" + home.toolLog().string() + "'\nexec '" TOVI_TEST_TOOL "' \"$@\"\n");
    // With no subscriptions there is nothing to check, so that button is hidden and the single
    // footer is the hint for an empty list.
    SubscriptionsSection section(*model);
    EXPECT_TRUE(section.checkButton()->isHidden());
    EXPECT_EQ(section.footerTexts().size(), 1);
    ASSERT_TRUE(section.priorityRow());
    EXPECT_EQ(section.priorityRow()->setting().id, "vocabulary.subscription_priority");

    // The spaces and the line break around the address show that opening the form runs the
    // clipboard text through prefill.
    QGuiApplication::clipboard()->setText(QString::fromStdString("  " + host.url("/words.txt") + "\n"));
    section.addButton()->click();
    EXPECT_TRUE(section.isAdding());
    EXPECT_TRUE(section.addButton()->isHidden());
    EXPECT_EQ(section.addressField()->text().toStdString(), host.url("/words.txt"));
    EXPECT_TRUE(section.footerTexts().isEmpty());
    host.delay = std::chrono::milliseconds(200);
    section.subscribeButton()->click();
    settle();
    // While the download is held back, neither a second subscription nor a new form can be
    // started.
    EXPECT_EQ(section.activityText(), "正在下载…");
    EXPECT_FALSE(section.subscribeButton()->isEnabled());
    EXPECT_FALSE(section.addButton()->isEnabled());
    // Success closes the form, so the wait is for that. The failing cases below keep the form open
    // and wait for the activity to end.
    ASSERT_TRUE(waitUntil([&] { return !section.isAdding(); }));
    settle();
    ASSERT_EQ(section.rows().size(), 1u);
    // The count comes from the three lines of the served file, and the one deploy shows that the
    // new words were put to use once.
    EXPECT_EQ(section.rows().front()->item().entryCount, 3);
    EXPECT_EQ(section.addressField()->text(), "");
    EXPECT_EQ(deploys(), 1);
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_FALSE(section.checkButton()->isHidden());

    // A failing address keeps the form and its text.
    section.addButton()->click();
    const std::string missing = host.url("/missing.txt");
    section.addressField()->setText(QString::fromStdString(missing));
    section.subscribeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !model->subscriptionActivity(); }));
    settle();
    EXPECT_TRUE(section.isAdding());
    EXPECT_EQ(section.addressField()->text().toStdString(), missing);
    EXPECT_EQ(model->lastError(), "订阅失败：下载失败（HTTP 404）");
    EXPECT_EQ(section.rows().size(), 1u);

    // Return adds even from an empty field; the core names the fault.
    section.addressField()->clear();
    QTest::keyClick(section.addressField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !model->subscriptionActivity(); }));
    EXPECT_EQ(model->lastError(), "订阅失败：请输入 http(s) 开头的词库地址");
    section.addressField()->setText("typed");
    // An empty clipboard must not wipe what was typed: pasting changes the field when there is an
    // address to put in.
    QGuiApplication::clipboard()->clear();
    section.pasteButton()->click();
    EXPECT_EQ(section.addressField()->text(), "typed");

    section.checkButton()->click();
    settle();
    EXPECT_EQ(section.activityText(), "正在检查更新…");
    EXPECT_FALSE(section.checkButton()->isEnabled());
    // Removing would change the list that is being checked, so it is blocked. The interval may
    // still be changed.
    EXPECT_FALSE(section.rows().front()->removeButton()->isEnabled());
    EXPECT_TRUE(section.rows().front()->intervalPicker()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !model->subscriptionActivity(); }));
    settle();
    // The file on the host is the same as at subscription, so one list is checked and none counts
    // as updated.
    EXPECT_EQ(section.noticeText(), "已检查 1 个词库，0 个内容更新。");
    EXPECT_TRUE(section.checkButton()->isEnabled());
    EXPECT_EQ(section.addressField()->text(), "typed");  // the form kept its text through it all
}

TEST_F(VocabularySectionsTests, SubscriptionRows) {
    // The rows take feed descriptions from the catalogue, so it has to be loaded before the
    // section is built.
    await(model->loadVocabularyCatalog(false));
    // Address and feed id point to different feeds on purpose. The row shows the description of
    // "web", so the id wins over the address.
    VocabularySubscription full = subscription("s1", host.url("/ai.txt"));  // the address of "ai", the id of "web"
    full.feedID = "web";
    full.entryCount = 120;
    full.newEntries = 3;
    // Ten words are stored and the row lists the first eight.
    for (int i = 1; i <= 10; ++i) full.recentWords.push_back("词" + std::to_string(i));
    full.lastError = "下载失败（HTTP 500）";
    full.interval = VocabularySubscription::UpdateInterval::manual;
    full.lastChecked = std::chrono::sys_days(std::chrono::year(2025) / 1 / 5) + std::chrono::hours(6);
    // 50 hours are two days and two hours, which the row gives as "前天" and not as a date.
    full.remoteUpdated = std::chrono::system_clock::now() - std::chrono::hours(50);
    VocabularySubscription bare = subscription("s2", host.url("/elsewhere.txt"));
    store({full, bare});

    SubscriptionsSection section(*model);
    ASSERT_EQ(section.rows().size(), 2u);
    const SubscriptionRow& first = *section.rows()[0];
    EXPECT_EQ(first.objectName(), "s1");
    const QStringList shown = texts(&first);
    // The stored time is 06:00 UTC but the row shows local time, so the expected text is converted
    // in the same way and holds in any time zone.
    const QDateTime checked = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(full.lastChecked->time_since_epoch()).count());
    for (const QString& text : {QStringLiteral("订阅 s1"), QStringLiteral("120 条补充词"), QStringLiteral("目录词库"),
                                QStringLiteral("+3 新词"), QStringLiteral("web 的说明"), QStringLiteral("词库更新于 前天"),
                                QStringLiteral("检查于 ") + QLocale().toString(checked, "yyyy年M月d日 HH:mm"),
                                QStringLiteral("最近新增：词1、词2、词3、词4、词5、词6、词7、词8"),
                                QStringLiteral("下载失败（HTTP 500）")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << "\n" << shown.join(" | ").toStdString();
    EXPECT_EQ(first.intervalPicker()->currentText(), "仅手动更新");
    EXPECT_EQ(first.intervalPicker()->toolTip(), "自动检查新版本的频率");

    const SubscriptionRow& second = *section.rows()[1];
    // Without a catalogue entry the row shows the address where the description would be. The full
    // list is compared, so an empty notice or date would fail here.
    EXPECT_EQ(texts(&second), (QStringList{"订阅 s2", "0 条补充词", QString::fromStdString(host.url("/elsewhere.txt"))}));
    EXPECT_EQ(second.intervalPicker()->currentText(), "每天自动更新");
    {
        // The appearance changes after the row was built, so this checks that the address label
        // follows it. Index 2 is that label, as the list above shows.
        ForcedAppearance dark(Theme::Appearance::dark);
        const QLabel* address = section.rows()[1]->findChildren<QLabel*>().at(2);
        ASSERT_EQ(address->text().toStdString(), host.url("/elsewhere.txt"));
        EXPECT_EQ(address->palette().color(QPalette::WindowText), Theme::secondaryText());
    }

    // The picker commits on a choice; the row shows what was stored.
    second.intervalPicker()->activated(1);
    settle();
    EXPECT_EQ(SubscriptionManager(model->paths()).subscriptions()[1].interval, VocabularySubscription::UpdateInterval::weekly);
    section.refresh();
    // The row is fetched again after the refresh, which may have replaced the widgets behind the
    // earlier references.
    EXPECT_EQ(section.rows()[1]->intervalPicker()->currentText(), "每周自动更新");

    section.rows()[1]->removeButton()->click();
    section.refresh();
    EXPECT_EQ(section.rows().size(), 1u);
}

TEST_F(VocabularySectionsTests, OfferedFeeds) {
    RecommendedFeedsSection section(*model);
    EXPECT_EQ(section.emptyText(), "暂无可添加词库。请刷新目录，或添加自定义链接。");  // nothing loaded yet

    // "plain" is subscribed by its address, so the core leaves it out.
    store({subscription("p1", host.url("/plain.txt"))});
    await(model->loadVocabularyCatalog(false));
    section.refresh();
    std::vector<std::string> ids;
    for (const auto& offered : section.offered()) ids.push_back(offered.id);
    // Three feeds are in the catalogue and one is subscribed, which leaves two, in catalogue
    // order.
    EXPECT_EQ(ids, (std::vector<std::string>{"ai", "web"}));
    EXPECT_EQ(section.updatedText(), "目录 2025-01-06");
    ASSERT_FALSE(section.homepageLink()->isHidden());
    EXPECT_EQ(section.homepageLink()->url(), QUrl("https://example.org/vocabulary"));

    const QWidget* ai = section.findChild<QWidget*>("ai");
    const QWidget* web = section.findChild<QWidget*>("web");
    ASSERT_TRUE(ai && web);
    // Entries, size and checksum show for the feed that states them. "web" has no date, so its
    // version takes that place, and its missing fields leave no empty labels.
    EXPECT_EQ(texts(ai), (QStringList{"词库 ai", "5000 条补充词", "ai 的说明", "更新于 2025-01-05", "1.2 kB", "SHA-256 校验"}));
    EXPECT_EQ(texts(web), (QStringList{"词库 web", "web 的说明", "更新于 v3"}));
    EXPECT_EQ(descendant<SymbolLabel>(ai)->symbol(), "sparkles");
    EXPECT_EQ(descendant<SymbolLabel>(web)->symbol(), "globe.asia.australia");

    // "添加" subscribes with the feed, which then leaves the list.
    section.addButtons().front()->click();
    ASSERT_TRUE(waitUntil([&] { return !model->subscriptionActivity(); }));
    section.refresh();
    EXPECT_EQ(section.offered().size(), 1u);
    const auto subscribed = SubscriptionManager(model->paths()).subscriptions();
    ASSERT_EQ(subscribed.size(), 2u);
    // The stored subscription keeps the feed's id and name, which later link the row to its
    // catalogue entry.
    EXPECT_EQ(subscribed[1].feedID, "ai");
    EXPECT_EQ(subscribed[1].name, "词库 ai");

    // "web" is now subscribed by address alone, like "plain". With "ai" all three feeds are taken,
    // so the list is empty for another reason than before and says so.
    store({subscription("p1", host.url("/plain.txt")), subscribed[1], subscription("w1", host.url("/web.txt"))});
    section.refresh();
    EXPECT_EQ(section.emptyText(), "目录中的词库均已添加，可在上方管理更新。");

    // A home page that is no web address shows no link.
    catalog["homepage"] = "file:///etc/passwd";
    serveCatalog();
    // A catalogue is already loaded. Passing true fetches it again, so the changed home page
    // arrives.
    await(model->loadVocabularyCatalog(true));
    section.refresh();
    EXPECT_TRUE(section.homepageLink()->isHidden());
}

TEST_F(VocabularySectionsTests, FailedRefreshAndTheLimit) {
    DictionariesView view(*model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // No test code asks for this load: showing the pane starts it, so the test waits for both the
    // catalogue and the end of the refresh.
    ASSERT_TRUE(waitUntil([&] { return model->vocabularyCatalog() && !model->catalogRefreshing(); }));
    const auto feeds = descendant<RecommendedFeedsSection>(&view);
    const auto subscriptions = descendant<SubscriptionsSection>(&view);
    settle();
    EXPECT_EQ(feeds->offered().size(), 3u);
    EXPECT_FALSE(feeds->footerIsWarning());
    EXPECT_EQ(host.hitsOf("/api/vocabulary.json"), 1);

    host.failing = true;
    feeds->refreshButton()->click();
    settle();
    EXPECT_FALSE(feeds->refreshButton()->isEnabled());
    // Refreshing the catalogue also blocks the form for new subscriptions in the other section.
    EXPECT_FALSE(subscriptions->addButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !model->catalogRefreshing(); }));
    settle();
    EXPECT_TRUE(feeds->footerIsWarning());
    EXPECT_EQ(feeds->footerText(), "无法获取在线目录，显示的是缓存或内置版本");
    EXPECT_EQ(feeds->offered().size(), 3u);  // the catalogue it had stays
    host.failing = false;
    feeds->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !model->catalogRefreshing(); }));
    settle();
    EXPECT_FALSE(feeds->footerIsWarning());
    // One request on showing the pane, one that failed and one that succeeded: the host counts
    // failures too.
    EXPECT_EQ(host.hitsOf("/api/vocabulary.json"), 3);

    // The pane shown again loads no second time.
    {
        DictionariesView again(*model);
        again.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
        settle();
        EXPECT_EQ(host.hitsOf("/api/vocabulary.json"), 3);
    }

    std::vector<VocabularySubscription> full;
    // None of these addresses is in the catalogue, so all three feeds stay on offer while the
    // limit is reached.
    for (int i = 0; i < 32; ++i) full.push_back(subscription("f" + std::to_string(i), host.url("/x" + std::to_string(i))));
    store(full);
    settle();
    EXPECT_EQ(subscriptions->footerTexts(),
              QStringList{"最多添加 32 个在线词库；移除旧订阅后可以继续添加。已有订阅仍会保留，每次最多检查 32 个。"});
    EXPECT_FALSE(subscriptions->addButton()->isEnabled());
    EXPECT_EQ(feeds->addButtons().size(), 3u);
    // At the limit the feeds remain visible with disabled buttons. Existing subscriptions can
    // still be removed or changed, which is the way back below 32.
    for (QPushButton* add : feeds->addButtons()) EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(subscriptions->rows().back()->removeButton()->isEnabled());
    EXPECT_TRUE(subscriptions->rows().back()->intervalPicker()->isEnabled());
}

// The model was built while the site address was still set, so this also checks that the address
// is read at the time of the load.
TEST_F(VocabularySectionsTests, WithoutASiteNothingIsFetched) {
    ScopedEnv noSite("TOVI_SITE_URL", std::nullopt);
    DictionariesView view(*model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    const auto feeds = descendant<RecommendedFeedsSection>(&view);
    feeds->refreshButton()->click();
    settle();
    EXPECT_FALSE(model->catalogRefreshing());
    // Having no site is no failure: the refresh ends without an error, so the footer gives no
    // warning.
    EXPECT_EQ(model->catalogError(), std::nullopt);
    EXPECT_EQ(host.hitsOf("/api/vocabulary.json"), 0);
    EXPECT_EQ(feeds->emptyText(), "暂无可添加词库。请刷新目录，或添加自定义链接。");
    EXPECT_FALSE(feeds->footerIsWarning());
}

TEST_F(VocabularySectionsTests, Screenshots) {
    await(model->loadVocabularyCatalog(false));
    // Subscribes by address with a name of its own and no feed id.
    await(model->addSubscription(host.url("/web.txt"), std::string("网络流行语"), std::nullopt));
    VocabularySubscription item = SubscriptionManager(model->paths()).subscriptions().front();
    // The new words and the times are written into the record by hand, since a first download does
    // not give a row with all of these to show.
    item.newEntries = 3;
    item.recentWords = {"托维", "你好", "世界"};
    item.lastChecked = std::chrono::system_clock::now() - std::chrono::hours(3);
    item.remoteUpdated = std::chrono::system_clock::now() - std::chrono::hours(26);
    store({item});
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Forced before the view is created, so each picture is drawn in one appearance
        // throughout.
        ForcedAppearance forced(appearance);
        DictionariesView view(*model);
        view.resize(860, 1700);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
        saveScreenshot(view.grab().toImage(), std::string("dictionaries-vocabulary-") +
                                                  (appearance == Theme::Appearance::light ? "light" : "dark"));
    }
}

} // namespace
} // namespace tovi::test
