/*
 * Checks the dictionaries pane at two levels: static functions on hand-made packages and
 * registries, then whole views on a real model. The fixture serves the package files from a
 * loopback host and gives each test its own home, whose deploy tool logs its arguments. A test
 * clicks a button, lets the event loop run so the view redraws, waits until the model reports no
 * package activity, and then compares the widgets with the installed records on disk. Host address
 * and home must be in place before the model is built, and a delay on the host keeps a download
 * open long enough to observe.
 */
#include "TOVI_Settings/App/Dictionaries/AddonRow.h"
#include "TOVI_Settings/App/Dictionaries/DictionariesView.h"
#include "TOVI_Settings/App/Shared/LaunchOptions.h"
#include "TOVI_Settings/App/Dictionaries/SchemeCard.h"
#include "TOVI_Settings/App/Dictionaries/SchemeCatalogSection.h"
#include "TOVI_Settings/Kit/ScreenshotScroll.h"
#include "TOVI_Settings/App/tests/FileHost.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/Collapsible.h"
#include "TOVI_Settings/Kit/LinkLabel.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Packages/PackageManager.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;

// ---- Pure functions ----

DictionaryPackage package(const std::string& id, DictionaryPackage::Kind kind = DictionaryPackage::Kind::schema,
                          std::optional<std::string> family = std::nullopt) {
    // The title is derived from the id, so a test that compares displayed titles sets its own.
    // Without a family the package stands for itself, as S2 does below, where the card takes the
    // package's id.
    DictionaryPackage package;
    package.id = id;
    package.title = id + " 的标题";
    package.kind = kind;
    package.family = std::move(family);
    return package;
}

// Reduces packages to their ids in the order given, so a failed comparison prints short lists and
// a wrong order counts as a failure.
std::vector<std::string> ids(const std::vector<DictionaryPackage>& packages) {
    std::vector<std::string> ids;
    for (const auto& package : packages) ids.push_back(package.id);
    return ids;
}

TEST(SchemeCatalogSectionTests, CardsAndOtherDictionaries) {
    using Kind = DictionaryPackage::Kind;
    // An add-on is a dictionary that names its owner in addonFor. That field alone keeps A1 out of
    // the other dictionaries, while D1, of the same kind but without an owner, is listed there.
    DictionaryPackage addon = package("A1", Kind::dictionary);
    addon.addonFor = "S1";
    // In the first case S1 opens card F, S2 has no family and gets a card under its own id, and S3
    // goes back into F although S2 came between. In the second, E has an empty family, which
    // counts as a family: its card id is "" and not "E".
    const struct {
        const char* name;
        std::vector<DictionaryPackage> registry;
        std::vector<std::pair<std::string, std::vector<std::string>>> cards;
        std::vector<std::string> others;
    } cases[] = {
        {"families in first-occurrence order",
         {package("S1", Kind::schema, "F"), package("D1", Kind::dictionary), package("S2", Kind::schema),
          package("S3", Kind::schema, "F")},
         {{"F", {"S1", "S3"}}, {"S2", {"S2"}}},
         {"D1"}},
        {"an id joins the family of that name; add-ons and models are not listed",
         {package("X", Kind::schema, "G"), package("G"), addon, package("M", Kind::model), package("E", Kind::schema, "")},
         {{"G", {"X", "G"}}, {"", {"E"}}},
         {}},
        {"empty registry", {}, {}, {}},
    };
    for (const auto& item : cases) {
        DictionaryRegistry registry;
        registry.packages = item.registry;
        std::vector<std::pair<std::string, std::vector<std::string>>> cards;
        // Card id and package ids are compared together, so a package that lands on the wrong card
        // fails even when the number of cards is right.
        for (const auto& card : SchemeCatalogSection::cards(registry)) cards.emplace_back(card.id, ids(card.packages));
        EXPECT_EQ(cards, item.cards) << item.name;
        EXPECT_EQ(ids(SchemeCatalogSection::otherDictionaries(registry)), item.others) << item.name;
    }
}

// The title lists a conflict when it is both installed and known to the registry. In the second
// case C is a conflict but not installed, so B alone is named; "retired" is installed but has no
// registry entry to take a title from, which leaves the brackets empty.
TEST(SchemeCatalogSectionTests, ConfirmationTitleNamesTheInstalledConflictsTheRegistryKnows) {
    DictionaryPackage a = package("A");
    a.title = "A";
    DictionaryPackage b = package("B");
    b.title = "B";
    DictionaryPackage c = package("C");
    c.title = "C";
    DictionaryRegistry registry;
    registry.packages = {a, b, c};
    const struct {
        std::vector<std::string> conflicts;
        std::set<std::string> installed;
        const char* title;
    } cases[] = {
        {{"B", "C"}, {"B", "C"}, "安装「A」会替换已安装的「B、C」"},
        {{"C", "B"}, {"B"}, "安装「A」会替换已安装的「B」"},
        {{"retired"}, {"retired"}, "安装「A」会替换已安装的「」"},
    };
    for (const auto& item : cases) {
        a.conflicts = item.conflicts;
        // The installed check is passed in as a function, so the title can be tested with a plain
        // set and no files.
        EXPECT_EQ(SchemeCatalogSection::confirmTitle(a, registry,
                                                     [&](const std::string& id) { return item.installed.contains(id); }),
                  QString::fromUtf8(item.title));
    }
}

// Names in the result follow the order of the conflicts, not of the registry: "third" comes before
// "other" and gives 「Z」「Y」, although Y is registered first. "gone" is unknown and is dropped. When
// the card's own editions account for all the conflicts, the result is nullopt and not an empty
// string.
TEST(SchemeCardTests, ConflictNamesAndDisplayNames) {
    DictionaryPackage full = package("full");
    full.title = "X · 全拼";
    DictionaryPackage twin = package("twin");
    twin.title = "X · 全拼";  // another id with the title of an edition counts as that edition
    DictionaryPackage other = package("other");
    other.title = "Y";
    DictionaryPackage third = package("third");
    third.title = "Z";
    DictionaryRegistry registry;
    registry.packages = {full, twin, other, third};
    const std::vector<DictionaryPackage> card{full};
    const struct {
        std::optional<std::vector<std::string>> conflicts;
        std::optional<QString> names;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::vector<std::string>{"full", "twin"}, std::nullopt},
        {std::vector<std::string>{"third", "gone", "other"}, QStringLiteral("「Z」「Y」")},
    };
    for (const auto& item : cases) {
        DictionaryPackage selected = full;
        selected.conflicts = item.conflicts;
        EXPECT_EQ(SchemeCard::conflictNames(selected, card, registry), item.names);
    }

    // A card with several editions shows the part before the first " · ", since the picker shows
    // the rest: "A · B · C" with 2 editions becomes "A". With one edition there is no picker, so
    // the full title stays.
    const struct {
        const char* title;
        size_t editions;
        const char* name;
    } names[] = {{"X · 全拼", 2, "X"}, {"X · 全拼", 1, "X · 全拼"}, {"无分隔", 3, "无分隔"}, {"A · B · C", 2, "A"}};
    for (const auto& item : names) {
        DictionaryPackage named = package("p");
        named.title = item.title;
        EXPECT_EQ(SchemeCard::displayName(named, item.editions), QString::fromUtf8(item.name)) << item.title;
    }
}

// ---- The pane on a real model ----

// Takes the addresses the desktop services are asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls this slot by its name, which is why the class needs Q_OBJECT and the
    // moc file included at the end.
    void open(const QUrl& url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

// Path prefix on the loopback host. It has to match the asset addresses in the test registry,
// because the host is asked for exactly these paths.
const std::string assets = "/example/packages/releases/download/v2/";

// A workspace whose input method bundle records deploys without running them,
// and the assets of the test registry (registry.json beside the tests) on loopback.
class DictionariesViewTests : public testing::Test {
protected:
    // The bundle, the logging tool and the assets are set up before the model is created, so the
    // model finds them from its first look.
    DictionariesViewTests() {
        home.installBundle();
        home.setTool("printf '%s\\n' \"$*\" >> '" + home.toolLog().string() + "'\n");
        host.put(assets + "fixture_full.schema.yaml", "# fixture full\n");
        host.put(assets + "fixture_double.schema.yaml", "# fixture double\n");
        host.put(assets + "legacy_pinyin.schema.yaml", "# legacy\n");
        host.put(assets + "fixture_full.extra.dict.yaml", "# fixture dicts\n");
        host.put(assets + "extra.dict.yaml", "# extra\n");
        host.put(assets + "zh.gram", std::string(1234, 'g'));
        model = std::make_unique<SettingsModel>();
        // Keeps the model from deploying on its own after a change, which would otherwise run in
        // the middle of a test's steps.
        model->pauseAutoDeploy();
    }

    // Asks a new PackageManager each time, so the answer comes from the installed record and not
    // from what a view happens to show.
    bool isInstalled(const std::string& id) const {
        return PackageManager(model->paths(), model->registry()).installed(id).has_value();
    }
    // Rewrites the installed record as if another version had been installed.
    void recordVersion(const std::string& id, const std::string& version) {
        // The package must be installed already, because the record is dereferenced without a
        // check. Raising the revision afterwards tells the views to refresh; they show the new
        // version once settle() has run.
        const PackageManager packages(model->paths(), model->registry());
        auto record = *packages.installed(id);
        record.version = version;
        writeFile(packages.manifestURL(id), PackageManager::encodeManifest(record));
        model->setRevision(model->revision() + 1);
    }
    // Handles the events already waiting and returns. Work that finishes later, such as a
    // download, needs waitUntil instead.
    static void settle() { QCoreApplication::processEvents(); }

    // Cards carry their id as object name. The result is null when no widget has the name or when
    // it is of another type.
    static SchemeCard* card(const DictionariesView& view, const char* id) {
        return dynamic_cast<SchemeCard*>(view.findChild<QWidget*>(QString::fromUtf8(id)));
    }
    static AddonRow* row(const DictionariesView& view, const char* id) {
        return dynamic_cast<AddonRow*>(view.findChild<QWidget*>(QString::fromUtf8(id)));
    }
    // Reads the menu in its displayed order, so the tests also pin the order of the entries.
    static QStringList menuTexts(const SchemeCard& card) {
        QStringList texts;
        for (const QAction* action : card.manageMenu()->actions()) texts.append(action->text());
        return texts;
    }
    // Looks the entry up afresh at each call, so tests hold no action across a refresh that may
    // change the menu. Gives nullptr when no entry has the text.
    static QAction* menuAction(const SchemeCard& card, const QString& text) {
        for (QAction* action : card.manageMenu()->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // Throws where menuAction returns null, so a renamed button fails the test with its text
    // instead of crashing at the click.
    static QAbstractButton* boxButton(const QMessageBox& box, const QString& text) {
        for (QAbstractButton* button : box.buttons())
            if (button->text() == text) return button;
        throw std::runtime_error("no button " + text.toStdString());
    }
    // Clicks as a user would, so the picker's own signal drives the change. The edition is the
    // index of the button and must exist.
    static void pick(SchemeCard& card, int edition) {
        auto buttons = card.editionPicker()->findChildren<QAbstractButton*>();
        buttons.at(edition)->click();
    }

    // The order of these members matters: codeHost takes its value from host, so host comes first.
    // Destruction runs the other way, so the model goes while the address, the host and the home
    // still exist.
    SettingsHome home;
    FileHost host;
    ScopedEnv codeHost{"TOVI_GITHUB_URL", host.url()};
    std::unique_ptr<SettingsModel> model;
};

// The built-in row is checked against three sources: shared data with metadata, no shared data at
// all, and the data of the build. After that the sections are compared by their position on
// screen.
TEST_F(DictionariesViewTests, BuiltInRowAndSectionOrder) {
    TempDir shared;
    // The row shows just the date part of this line: "rime-ice-2025.01.05-full.zip" becomes
    // "2025.01.05".
    writeFile(shared / "tovi/VERSION", "built from rime-ice-2025.01.05-full.zip\n");
    // A SHA-256 digest is 64 hexadecimal digits, so this has the right form without belonging to a
    // real file.
    const std::string digest(64, 'a');
    // With metadata the row gains a third line that formats rawRows with separators, 1234567
    // becoming "1,234,567".
    writeFile(shared / "tovi/dictionary-metadata.json", R"({"version": 1, "schema": "luna_pinyin", "dictionary": "luna_pinyin",
      "packageID": "base", "sourceVersion": "1", "sourceURL": "https://example.org/base.zip", "sourceSHA256": ")" + digest +
      R"(", "license": "LGPL-3.0", "rawRows": 1234567, "rawRowsDescription": "rows",
      "sourceFiles": [{"path": "luna_pinyin.dict.yaml", "dictionary": "luna_pinyin", "version": "1", "sha256": ")" + digest +
      R"(", "rawRows": 1234567, "importTables": []}]})");
    TempDir elsewhere;
    {
        // HOME points to an empty folder, so the bundle installed by the fixture is not found and
        // the shared folder decides. Both variables are set before the model is built and return
        // to their old values at the end of the block.
        ScopedEnv noBundle("HOME", elsewhere.path().string());
        ScopedEnv sharedDir("TOVI_SHARED_DIR", shared.path().string());
        SettingsModel withShared;
        DictionariesView view(withShared);
        EXPECT_EQ(view.builtInLines(), (QStringList{"朙月拼音 · 基础词库", "常用字词、全拼与双拼方案 · LGPL-3.0",
                                                    "1,234,567 条原始记录（未去重）"}));
        EXPECT_EQ(view.builtInValue(), "2025.01.05");
    }
    {
        // With neither a bundle nor a shared folder there is no version to show, and the value
        // falls back to the text that says it came with TOVI.
        ScopedEnv noBundle("HOME", elsewhere.path().string());
        ScopedEnv noShared("TOVI_SHARED_DIR", std::nullopt);
        SettingsModel withoutShared;
        DictionariesView view(withoutShared);
        EXPECT_EQ(view.builtInLines(), (QStringList{"朙月拼音 · 基础词库", "常用字词、全拼与双拼方案 · LGPL-3.0"}));
        EXPECT_EQ(view.builtInValue(), "随 TOVI 安装");
    }

    // The build's shared data carries the Debian package's version and no metadata.
    DictionariesView view(*model);
    EXPECT_EQ(view.builtInLines().size(), 2);
    EXPECT_EQ(view.builtInValue().toStdString(), model->baseDictionaryVersion().value_or("none"));
    EXPECT_NE(view.builtInValue(), "随 TOVI 安装");

    // The view must be shown and laid out before positions mean anything. The large height gives
    // all the sections room.
    view.resize(900, 3000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Maps to the view itself, so widgets with different parents can be compared on one scale.
    const auto top = [&](const QWidget* widget) { return widget->mapTo(&view, QPoint()).y(); };
    const auto labelled = [&](const QString& text) {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == text) return static_cast<QWidget*>(label);
        return static_cast<QWidget*>(nullptr);
    };
    // Header, built-in data, language models and then schemes, from top to bottom. A widget that
    // was not found is null here and is caught in the loop before its position is read.
    const QList<const QWidget*> order{descendant<PaneHeader>(&view), labelled("内置"), labelled("整句语言模型 · 可选"),
                                      view.modelRows().front(), view.findChild<QWidget*>("schemes"),
                                      card(view, "fixture"), view.catalog().otherGroup()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        ASSERT_TRUE(order[i]) << i;
        EXPECT_LT(top(order[i - 1]), top(order[i])) << i;
    }
    // The heading and the footer share a grandparent, which shows that both belong to the same
    // section and not to neighbours.
    EXPECT_EQ(labelled("整句语言模型 · 可选")->parentWidget()->parentWidget(),
              labelled("下载后在「输入习惯 → 整句语言模型」中选用。整句选词在本机完成；默认关闭。")->parentWidget()->parentWidget());
}

// The shipped registry lists no language model: the section keeps its header
// and a footer that offers nothing to download.
TEST(DictionariesViewFooterTests, LanguageModelsFooter) {
    // Loads the registry made by the build, unlike bundled() below, which yields the registry of
    // the tests. The check for packages rules out an empty registry, which would give the same
    // footer for the wrong reason.
    const auto shipped = DictionaryRegistry::load(TOVI_TEST_BINARY_DIR "/SchemePackages/registry.json");
    ASSERT_FALSE(shipped.packages.empty());
    EXPECT_EQ(DictionariesView::languageModelsFooter(shipped), "此版本没有可下载的整句语言模型。");
    EXPECT_EQ(DictionariesView::languageModelsFooter(DictionaryRegistry::bundled()),  // the tests' registry has one
              "下载后在「输入习惯 → 整句语言模型」中选用。整句选词在本机完成；默认关闭。");
}

// Follows one card through its life: install an edition, make it primary, replace it with the
// other edition after a question, then refresh and rebuild.
TEST_F(DictionariesViewTests, SchemeCardInstallsMakesPrimaryAndAsksBeforeReplacing) {
    DictionariesView view(*model);
    SchemeCard& fixture = *card(view, "fixture");
    EXPECT_EQ(fixture.selected().id, "fixture-full");  // nothing installed: the first edition
    EXPECT_EQ(fixture.name(), "测试拼音");
    EXPECT_EQ(fixture.editionPicker()->text(0), "全拼");
    EXPECT_EQ(fixture.editionPicker()->text(1), "双拼");
    // The legacy card has a single edition, so it has no picker and shows its whole title.
    EXPECT_EQ(card(view, "legacy")->editionPicker(), nullptr);
    EXPECT_EQ(card(view, "legacy")->name(), "旧式拼音");

    pick(fixture, 1);
    ASSERT_EQ(fixture.selected().id, "fixture-double");
    // Nothing is installed yet, so there is no badge and the version is the one the registry
    // offers.
    EXPECT_EQ(fixture.badgeText(), "");
    EXPECT_EQ(fixture.version(), "v2");
    // Holds back the host's answer, so the card can be seen while the download still runs.
    host.delay = std::chrono::milliseconds(300);
    fixture.installButton()->click();
    settle();
    EXPECT_EQ(fixture.activityText(), "准备下载…");
    EXPECT_FALSE(fixture.spinner()->isHidden());
    EXPECT_TRUE(fixture.installButton()->isHidden());
    // The text passes from preparing to the address being fetched. The port changes from run to
    // run, so only the start is compared.
    EXPECT_TRUE(waitUntil([&] { return fixture.activityText().startsWith("downloading http://127.0.0.1:"); }));
    EXPECT_TRUE(waitUntil([&] { return model->packageActivity().empty(); }));
    settle();
    EXPECT_EQ(fixture.badgeText(), "已安装");
    EXPECT_EQ(fixture.activityText(), "");
    EXPECT_TRUE(fixture.spinner()->isHidden());
    EXPECT_FALSE(fixture.primaryButton()->isHidden());
    EXPECT_FALSE(fixture.manageButton()->isHidden());
    EXPECT_EQ(menuTexts(fixture), QStringList{"卸载"});  // the add-on belongs to 全拼

    // Package ids and schema ids differ: the package "fixture-double" brings the schema
    // "fixture_double", and the settings store the latter.
    fixture.primaryButton()->click();
    settle();
    EXPECT_EQ(fixture.badgeText(), "正在使用");
    EXPECT_TRUE(fixture.primaryButton()->isHidden());
    EXPECT_EQ(model->store().pendingSchemas().front(), "fixture_double");

    // 全拼 replaces the installed 双拼: the box asks first.
    pick(fixture, 0);
    EXPECT_FALSE(fixture.installButton()->isHidden());
    fixture.installButton()->click();
    QMessageBox* box = view.catalog().confirmation();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "安装「测试拼音 · 全拼」会替换已安装的「测试拼音 · 双拼」");
    EXPECT_EQ(box->informativeText(), "同名文件会先备份到 tovi/backup/，之后可以重新安装原来的方案。");
    // Cancelling must leave no trace: no question open, no activity started and the old edition
    // still installed.
    boxButton(*box, "取消")->click();
    settle();
    EXPECT_FALSE(view.catalog().confirm());
    EXPECT_TRUE(model->packageActivity().empty());
    EXPECT_TRUE(isInstalled("fixture-double"));

    fixture.installButton()->click();
    box = view.catalog().confirmation();
    ASSERT_TRUE(box);
    boxButton(*box, "替换并安装")->click();
    // Read without settle(): the activity is recorded during the click itself, so a second click
    // would already find the package busy.
    EXPECT_EQ(model->packageActivity().at("fixture-full"), "准备下载…");
    EXPECT_TRUE(waitUntil([&] { return isInstalled("fixture-full") && model->packageActivity().empty(); }));
    EXPECT_FALSE(isInstalled("fixture-double"));  // uninstalled on the same queue, before the install
    settle();
    EXPECT_FALSE(view.catalog().confirm());
    // The badge says installed and not in use, although the replaced edition was the primary one:
    // replacing does not make the new edition primary.
    EXPECT_EQ(fixture.badgeText(), "已安装");

    // The pick survives a refresh, not a rebuild.
    pick(fixture, 1);
    model->setRevision(model->revision() + 1);
    settle();
    EXPECT_EQ(fixture.selected().id, "fixture-double");
    EXPECT_FALSE(fixture.installButton()->isHidden());
    // A new view has no pick to remember and starts from the installed edition, which is now 全拼.
    DictionariesView rebuilt(*model);
    EXPECT_EQ(card(rebuilt, "fixture")->selected().id, "fixture-full");
}

TEST_F(DictionariesViewTests, ManageMenuOffersTheUpdateAndTheDictionariesOnlyUpdate) {
    DictionariesView view(*model);
    SchemeCard& fixture = *card(view, "fixture");
    await(model->install(*model->registry().package("fixture-full")));
    settle();
    // The installed version equals the registry's, so no update is offered. The dictionaries entry
    // is there because its add-on is not installed yet.
    EXPECT_EQ(menuTexts(fixture), (QStringList{"只更新词库（v2）", "卸载"}));

    // Making the record older than the registry's v2 is enough to bring up the update entry; no
    // old files are needed.
    recordVersion("fixture-full", "v1");
    settle();
    EXPECT_EQ(fixture.version(), "v1");
    EXPECT_EQ(menuTexts(fixture), (QStringList{"更新到 v2", "只更新词库（v2）", "卸载"}));

    host.delay = std::chrono::milliseconds(300);
    menuAction(fixture, "只更新词库（v2）")->trigger();
    settle();
    // The running add-on disables its own entry and leaves the scheme's update available, since
    // activity is kept by package id.
    EXPECT_FALSE(menuAction(fixture, "只更新词库（v2）")->isEnabled());
    EXPECT_TRUE(menuAction(fixture, "更新到 v2")->isEnabled());
    EXPECT_TRUE(fixture.spinner()->isHidden());  // the add-on's activity is not the card's
    EXPECT_TRUE(waitUntil([&] { return model->packageActivity().empty(); }));
    settle();
    // The add-on has its own installed record. The scheme's record stays at v1, so its update is
    // still offered, and the add-on's entry now reads as a repeat.
    EXPECT_TRUE(isInstalled("fixture-full-dicts"));
    EXPECT_EQ(menuTexts(fixture), (QStringList{"更新到 v2", "重新更新词库", "卸载"}));
    EXPECT_TRUE(menuAction(fixture, "重新更新词库")->isEnabled());

    menuAction(fixture, "更新到 v2")->trigger();
    EXPECT_TRUE(waitUntil([&] { return model->packageActivity().empty(); }));
    settle();
    EXPECT_EQ(fixture.version(), "v2");

    menuAction(fixture, "卸载")->trigger();
    // Waits for the card itself to change, so the checks below see the finished removal as well as
    // the refreshed buttons.
    EXPECT_TRUE(waitUntil([&] { return !fixture.installButton()->isHidden(); }));
    EXPECT_FALSE(isInstalled("fixture-full"));
    EXPECT_FALSE(fixture.installButton()->isHidden());
    EXPECT_TRUE(fixture.manageButton()->isHidden());
    EXPECT_EQ(fixture.badgeText(), "");
}

// Covers the details line of a card and the rule for which addresses may be opened from it.
TEST_F(DictionariesViewTests, CardDetailsAndHomepageLinks) {
    DictionariesView view(*model);
    const SchemeCard& fixture = *card(view, "fixture");
    QStringList texts;
    for (const QLabel* label : fixture.details()->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_EQ(texts, (QStringList{"12.3 kB", "MIT", "主页", "与「旧式拼音」互相替换"}));

    // Only web addresses become links; the legacy package's "file:" homepage shows none.
    EXPECT_TRUE(descendants<LinkLabel>(card(view, "legacy")->details()).isEmpty());
    UrlRecorder recorder;
    // Sends https addresses to the recorder, so the click opens no browser. The handler is global
    // and is removed before the recorder leaves scope.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    view.resize(900, 2000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* link = descendant<LinkLabel>(fixture.details());
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl("https://example.org/fixture-full")}));
    // The scheme decides: http and https pass, while file and javascript give nullopt and so no
    // link.
    EXPECT_EQ(LinkLabel::webAddress("file:///etc/passwd"), std::nullopt);
    EXPECT_EQ(LinkLabel::webAddress("javascript:alert(1)"), std::nullopt);
    EXPECT_EQ(LinkLabel::webAddress("http://example.org/a"), QUrl("http://example.org/a"));
}

TEST_F(DictionariesViewTests, AddonRowsInTheirFourStates) {
    DictionariesView view(*model);
    AddonRow& dictionary = *row(view, "extra-dict");
    AddonRow& languageModel = *row(view, "zh-model");
    EXPECT_EQ(view.modelRows(), std::vector<AddonRow*>{&languageModel});
    EXPECT_FALSE(view.catalog().otherGroup()->isExpanded());
    // isVisibleTo asks whether a label would show if the row did. This works although the view is
    // not shown and the dictionary row sits in a collapsed group.
    const auto labels = [](const AddonRow& row) {
        QStringList texts;
        for (const QLabel* label : row.findChildren<QLabel*>())
            if (label->isVisibleTo(&row)) texts.append(label->text());
        return texts;
    };
    // isHidden reports what the row itself has hidden, whatever its parents do. The spinner is
    // added as a word, so a single comparison covers the whole state of the row.
    const auto buttons = [](const AddonRow& row) {
        QStringList shown;
        for (const QPushButton* button : {row.installButton(), row.updateButton(), row.uninstallButton()})
            if (!button->isHidden()) shown.append(button->text());
        if (!row.spinner()->isHidden()) shown.append("spinner");
        return shown;
    };
    EXPECT_EQ(labels(dictionary), (QStringList{"扩展词库", "v2", "写论文的人"}));
    EXPECT_EQ(dictionary.details(), nullptr);
    EXPECT_EQ(buttons(dictionary), QStringList{"安装"});
    EXPECT_EQ(buttons(languageModel), QStringList{"下载并安装"});
    EXPECT_TRUE(languageModel.installedMark()->isHidden());
    // Takes the hidden labels too, which is why "已安装" appears in the list although its mark was
    // just found hidden.
    QStringList details;
    for (const QLabel* label : languageModel.details()->findChildren<QLabel*>()) details.append(label->text());
    EXPECT_EQ(details, (QStringList{"1.2 kB", "CC-BY-4.0", "已安装"}));

    host.delay = std::chrono::milliseconds(300);
    // Both installs are started before either can finish, so each row must show its spinner and no
    // button, independently of the other.
    dictionary.installButton()->click();
    languageModel.installButton()->click();
    settle();
    EXPECT_EQ(buttons(dictionary), QStringList{"spinner"});
    EXPECT_EQ(buttons(languageModel), QStringList{"spinner"});
    model->install(*model->registry().package("zh-model"));  // a second install while one runs is ignored
    EXPECT_TRUE(waitUntil([&] { return model->packageActivity().empty(); }));
    settle();
    // One request for the file shows that the second install call did not start another download.
    EXPECT_EQ(host.hitsOf(assets + "zh.gram"), 1);
    EXPECT_EQ(buttons(dictionary), QStringList{"卸载"});
    EXPECT_EQ(buttons(languageModel), QStringList{"卸载"});
    EXPECT_FALSE(languageModel.installedMark()->isHidden());

    // Both records are now older than the registry. The dictionary row still shows the registry's
    // v2 and offers no update, while the language model row does.
    recordVersion("extra-dict", "v1");
    recordVersion("zh-model", "v1");
    settle();
    EXPECT_EQ(buttons(dictionary), QStringList{"卸载"});
    EXPECT_EQ(labels(dictionary).at(1), "v2");
    EXPECT_EQ(buttons(languageModel), (QStringList{"更新", "卸载"}));

    // Uninstalling the model first stops the settings from naming it.
    const ConfigTarget schema = ConfigTarget::schema("luna_pinyin");
    model->store().setLanguageModel("zh", "luna_pinyin");
    ASSERT_EQ(model->store().layers().generatedValue(schema, "grammar/language"), ConfigValue("zh"));
    languageModel.uninstallButton()->click();
    // Checked right after the click and before any wait: the setting must be gone before the files
    // are, or it would name a model that no longer exists.
    EXPECT_NE(model->store().layers().generatedValue(schema, "grammar/language"), ConfigValue("zh"));
    EXPECT_TRUE(waitUntil([&] { return languageModel.installedMark()->isHidden(); }));
    EXPECT_FALSE(isInstalled("zh-model"));
    EXPECT_EQ(buttons(languageModel), QStringList{"下载并安装"});
    EXPECT_TRUE(languageModel.installedMark()->isHidden());
}

// The launch argument is parsed just as at program start, and its value names the widget to scroll
// to.
TEST_F(DictionariesViewTests, ScrollToTheSchemes) {
    DictionariesView view(*model, LaunchOptions::argument({"TOVI Settings", "--scroll-to", "schemes"}, "--scroll-to"));
    view.resize(900, 500);
    view.show();
    // The scroll happens after a fixed delay, so the test waits that long and 150 ms more.
    QTest::qWait(ScreenshotScroll::delayMilliseconds + 150);
    const int position = view.scrollArea()->verticalScrollBar()->value();
    EXPECT_GT(position, 0);
    // The bar cannot pass its maximum. If the schemes began at 700 and the maximum were 600, the
    // position would be 600.
    EXPECT_EQ(position, std::min(view.scrollArea()->verticalScrollBar()->maximum(),
                                 view.findChild<QWidget*>("schemes")->mapTo(view.scrollArea()->widget(), QPoint()).y()));
}

// Prepares one picture with many states: a primary scheme, an outdated language model, and the
// other dictionaries unfolded.
TEST_F(DictionariesViewTests, Screenshots) {
    await(model->install(*model->registry().package("fixture-full")));
    await(model->install(*model->registry().package("zh-model")));
    model->makePrimary("fixture_full");
    recordVersion("zh-model", "v1");
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Set before the view is built, so the widgets take their colours from this appearance
        // from the start, and undone at the end of each round.
        ForcedAppearance forced(appearance);
        DictionariesView view(*model);
        view.catalog().otherGroup()->setExpanded(true);
        view.resize(860, 1500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
        saveScreenshot(view.grab().toImage(),
                       std::string("dictionaries-") + (appearance == Theme::Appearance::light ? "light" : "dark"));
    }
}

} // namespace
} // namespace tovi::test

#include "DictionariesViewTests.moc"
