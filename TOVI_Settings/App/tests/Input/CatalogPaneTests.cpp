/*
 * Checks the panes built from the setting catalogue: the sections and rows they show, the pickers
 * for feature flags, and the notices about a damaged record and the main schema. Each test gets
 * its own workspace and model, and several panes may share that model, so a write made through one
 * can be checked in another. Layout tests pass small catalogues of their own, while the others use
 * the model's. Sections, rows and pickers are looked up by object name, which makes those names
 * part of what is tested.
 */
#include "TOVI_Settings/App/Input/CatalogPane.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/StatusLabel.h"
#include "TOVI_Settings/Kit/SwitchListControl.h"
#include "TOVI_Settings/Kit/tests/AccessibleTree.h"
#include "TOVICore/Support/BaseDirectories.h"

#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QLabel>
#include <QLayout>
#include <QSet>
#include <QAbstractButton>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

using Kind = SettingCatalog::Kind;

// A setting of the default configuration under "catalog_test/".
SettingCatalog::Setting inGroup(const std::string& group, const std::string& id, Kind type) {
    SettingCatalog::Setting setting;
    setting.id = id;
    setting.group = group;
    setting.title = "测试 " + id;
    setting.file = "default";
    setting.keypath = "catalog_test/" + id;
    setting.type = type;
    // An Enum needs choices to offer; the other kinds used here get none.
    if (type == Kind::Enum) setting.options = {{{ConfigValue("a"), "甲"}, {ConfigValue("b"), "乙"}}};
    return setting;
}

SettingCatalog catalogOf(std::vector<SettingCatalog::Setting> settings) {
    return SettingCatalog(1, {}, std::move(settings));
}

// Each section of the form in order: its name, then the ids of its setting rows.
std::vector<std::pair<QString, QStringList>> sections(const CatalogPane& pane) {
    // Goes through the top level of the form, so a section without setting rows still appears,
    // with an empty list, and so does one that is hidden.
    std::vector<std::pair<QString, QStringList>> found;
    QLayout* layout = pane.content()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // The form may hold widgets only at this level: a spacer or a nested layout would give
        // null here.
        const QWidget* section = layout->itemAt(i)->widget();
        QStringList rows;
        for (const SettingRow* row : descendants<SettingRow>(section)) rows.append(row->objectName());
        found.emplace_back(section->objectName(), rows);
    }
    return found;
}

QStringList labelTexts(const QWidget* widget) {
    QStringList texts;
    // findChildren goes by parentage and not by visibility, so this works on panes that were never
    // shown and includes labels that are hidden.
    for (const QLabel* label : widget->findChildren<QLabel*>()) texts.append(label->text());
    return texts;
}

QString checkedSegment(const CatalogPane& pane, const QString& flag) {
    const auto* picker = pane.findChild<Segmented*>(flag);
    // Reads the title of the segment that is on, so tests compare what the user sees and not the
    // stored value. The flag's name is the picker's object name.
    return picker->text(picker->value());
}

// Finds a segment by its visible title; null when no button of that picker bears it.
QAbstractButton* segment(const CatalogPane& pane, const QString& flag, const QString& title) {
    for (QAbstractButton* segment : pane.findChild<Segmented*>(flag)->findChildren<QAbstractButton*>())
        if (segment->text() == title) return segment;
    return nullptr;
}

class CatalogPaneTests : public ::testing::Test {
protected:
    ModelWorkspace workspace;
    // A reference into the workspace above, which must therefore be declared first.
    SettingsModel& model = workspace.model();
    // The record the flag pickers write. It does not exist until a first change is stored.
    std::filesystem::path featuresFile() const { return model.paths().toviDir() / "features.json"; }
};

TEST_F(CatalogPaneTests, SectionsAndRows) {
    using Sections = std::vector<std::pair<QString, QStringList>>;
    // Of the four general settings two end up under "settings": g.custom has no row because of its
    // kind, and the conversion standard has its own "script" section. In the same way
    // switcher.hotkeys goes to "switcher", and a.font belongs to a group that none of the four
    // panes shows.
    const SettingCatalog full = catalogOf({
        inGroup("general", "g.first", Kind::Bool),
        inGroup("general", "g.custom", Kind::Custom),
        inGroup("general", "traditionalize.opencc_config", Kind::Enum),
        inGroup("general", "g.second", Kind::Int),
        inGroup("keys", "k.paging", Kind::Bool),
        inGroup("keys", "switcher.hotkeys", Kind::HotkeyList),
        inGroup("keys", "k.custom", Kind::Custom),
        inGroup("spelling", "s.abbreviation", Kind::Bool),
        inGroup("appearance", "a.font", Kind::Font),
    });
    // The conversion standard filed under the keys group, no schema-menu keys.
    const SettingCatalog sparse = catalogOf({
        inGroup("keys", "traditionalize.opencc_config", Kind::Enum),
        inGroup("keys", "k.paging", Kind::Bool),
    });
    // Without any settings the fixed sections still stand, just with no rows in them.
    const SettingCatalog empty;
    const struct Case {
        // Held by reference, so the three catalogues above must outlive the table.
        const SettingCatalog& catalog;
        Pane pane;
        Sections expected;
    } cases[] = {
        {full, Pane::general,
         {{"header", {}}, {"unreadableFile", {}}, {"script", {"traditionalize.opencc_config"}}, {"punctuation", {}},
          {"settings", {"g.first", "g.second"}}}},
        {full, Pane::switching, {{"header", {}}, {"settings", {}}}},
        {full, Pane::spelling, {{"header", {}}, {"notice", {}}, {"settings", {"s.abbreviation"}}}},
        {full, Pane::keys,
         {{"header", {}}, {"unreadableFile", {}}, {"quickMenu", {}}, {"switcher", {"switcher.hotkeys"}}, {"settings", {"k.paging"}}}},
        {sparse, Pane::general,
         {{"header", {}}, {"unreadableFile", {}}, {"script", {"traditionalize.opencc_config"}}, {"punctuation", {}}, {"settings", {}}}},
        {sparse, Pane::keys, {{"header", {}}, {"unreadableFile", {}}, {"quickMenu", {}}, {"switcher", {}}, {"settings", {"k.paging"}}}},
        {empty, Pane::general, {{"header", {}}, {"unreadableFile", {}}, {"script", {}}, {"punctuation", {}}, {"settings", {}}}},
        {empty, Pane::spelling, {{"header", {}}, {"notice", {}}, {"settings", {}}}},
    };
    // The sparse cases show that the conversion standard is placed by its id and not by its group:
    // the general pane shows it although it is filed under keys, and the keys pane leaves it out
    // and lists k.paging alone.
    for (const Case& test : cases) {
        CatalogPane pane(model, test.pane, test.catalog);
        EXPECT_EQ(sections(pane), test.expected) << test.pane.id().toStdString();
        const auto* header = descendant<PaneHeader>(&pane);
        EXPECT_EQ(header->title(), test.pane.title());
        EXPECT_EQ(header->subtitle(), CatalogPane::subtitle(test.pane));
    }
    EXPECT_EQ(CatalogPane::shownElsewhere(), std::set<std::string>{"traditionalize.opencc_config"});
    const QStringList subtitles{CatalogPane::subtitle(Pane::general), CatalogPane::subtitle(Pane::switching),
                                CatalogPane::subtitle(Pane::spelling), CatalogPane::subtitle(Pane::keys)};
    EXPECT_EQ(subtitles, QStringList({"候选词数量、方案选单与翻译器行为。",
                                      "Caps Lock 与 Shift 在输入中的行为，以及中英文切换方式。",
                                      "模糊音、简拼与自动纠错。开关会写入当前主方案的拼写运算规则。",
                                      "快捷菜单与方案选单的触发方式，以及选词、翻页和输入开关。"}));
}

TEST_F(CatalogPaneTests, TheModelsCatalogueFillsEveryPane) {
    for (const Pane pane : {Pane::general, Pane::switching, Pane::spelling, Pane::keys}) {
        CatalogPane view(model, pane);
        // Compared as sets, because rows moved to sections of their own need not follow the
        // catalogue's order.
        QSet<QString> expected;
        for (const auto& setting : model.catalog().settings(pane.id().toStdString()))
            if (setting.type != Kind::Custom) expected.insert(QString::fromStdString(setting.id));
        QSet<QString> shown;
        for (const SettingRow* row : descendants<SettingRow>(&view)) shown.insert(row->objectName());
        // Without this a pane whose group had no settings would pass by comparing two empty sets.
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(shown, expected) << pane.id().toStdString();
    }
}

// Keys are written as every pane writes them: Ctrl, never Control, and a space
// between a key's name and the Chinese that follows.
TEST_F(CatalogPaneTests, TheSwitchingPaneWritesCtrl) {
    CatalogPane view(model, Pane::switching);
    const QStringList texts = labelTexts(&view);
    EXPECT_TRUE(texts.contains("左 Ctrl"));
    EXPECT_TRUE(texts.contains("右 Ctrl"));
    EXPECT_TRUE(texts.contains("单独按下右 Ctrl 时的中英文切换方式。"));
    EXPECT_TRUE(texts.contains("单独按下左 Shift 时的中英文切换方式。"));
    for (const QString& text : texts) EXPECT_FALSE(text.contains("Control")) << text.toStdString();
}

// A new main schema whose deploy failed is not built: the remembered switches
// still show the stored list, by the schema last deployed, not "未选择".
TEST_F(CatalogPaneTests, TheRememberedSwitchesShowTheStoredListAfterAFailedDeploy) {
    workspace.installBundle();
    await(model.deploy(false));
    // Builds a new pane at each call, so the text comes from the model's present state and not
    // from what an older pane remembered.
    const auto shownText = [&] {
        CatalogPane pane(model, Pane::general);
        const auto* control = pane.findChild<SettingRow*>("switcher.save_options")->findChild<SwitchListControl*>();
        return control->text();
    };
    const QString deployed = shownText();
    // Were this text already "未选择", the final comparison would hold even if the stored list were
    // lost.
    ASSERT_NE(deployed, "未选择");

    std::vector<std::string> schemas = model.store().pendingSchemas();
    // Put in front because the first pending schema is the main one; appended, it would leave the
    // main schema as it was.
    schemas.insert(schemas.begin(), "terra_pinyin");
    model.setEnabledSchemas(schemas);
    // The failure is set by hand and no second deploy is run, so the files built by the first one
    // are still those on disk.
    model.setDeployState(SettingsModel::DeployState::failed("部署失败"));
    EXPECT_EQ(shownText(), deployed);
}

// The remembered switches of the general pane, as a screen reader meets them:
// found from the application by role and name, opened by its action, its open
// menu's items in the tree under it, an item's toggle written through the model.
TEST_F(CatalogPaneTests, TheRememberedSwitchesMenuWorksThroughTheAccessibilityTree) {
    workspace.installBundle();
    await(model.deploy(false));  // the deployed schemas name the switches
    ASSERT_FALSE(model.availableSwitches().empty());
    CatalogPane pane(model, Pane::general);
    pane.resize(900, 800);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QAccessibleInterface* button = findAccessible(QAccessible::ButtonMenu, QStringLiteral("记忆的开关"));
    ASSERT_TRUE(button);
    auto* control = dynamic_cast<SwitchListControl*>(button->object());
    ASSERT_TRUE(control);
    actOn(button, QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(control->menu()->isVisible());
    // The open menu is looked for as the button's last child; the closing check at the end expects
    // no children once it is shut.
    QAccessibleInterface* menu = button->child(button->childCount() - 1);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    QStringList titles;
    for (const auto& [name, title] : model.availableSwitches()) titles.append(QString::fromStdString(title));
    // Also settles that menu items and availableSwitches share one order, which the lookup of the
    // name by index below relies on.
    EXPECT_EQ(childNames(menu), titles);

    // The first switch not remembered yet, toggled on through its item.
    int index = 0;
    while (index < menu->childCount() && menu->child(index)->state().checked) ++index;
    // If the first two items were checked, index would now be 2. If they were all checked it would
    // equal childCount, and the test would have nothing to toggle on.
    ASSERT_LT(index, menu->childCount());
    const QString name = QString::fromStdString(model.availableSwitches()[static_cast<size_t>(index)].first);
    QAccessibleInterface* item = menu->child(index);
    // Uses the toggle action where the item offers it and falls back to press otherwise.
    actOn(item, item->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction())
                    ? QAccessibleActionInterface::toggleAction()
                    : QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(model.lastError());
    EXPECT_TRUE(control->selected().contains(name));
    // Read through the interface fetched before the toggle, so the menu has to survive the write
    // that its own item caused.
    EXPECT_TRUE(menu->child(index)->state().checked);
    control->menu()->close();
    EXPECT_EQ(childNames(button), QStringList());
}

TEST_F(CatalogPaneTests, QuickMenuSection) {
    CatalogPane pane(model, Pane::keys);
    // Searches this one section, so a matching label elsewhere in the pane can't satisfy the
    // checks.
    const QStringList texts = labelTexts(pane.findChild<QWidget*>("quickMenu"));
    for (const char* text : {"快捷菜单", "长按触发键", "打字时单独按住约 0.35 秒，打开常用语、符号和表情菜单；与其他键组合时不触发。",
                             "组合键打开", "Ctrl+Alt+M（固定）",
                             "关闭长按后仍可用 Ctrl+Alt+M 打开。方案选单是切换输入方案和开关的菜单，触发键在下方单独设置。"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;

    auto* picker = pane.findChild<QComboBox*>("menuHoldKey");
    EXPECT_EQ(picker->accessibleName(), "快捷菜单长按键");
    QStringList options;
    for (int i = 0; i < picker->count(); ++i) options.append(picker->itemText(i));
    // The order matters to the tests below, which choose by index: 1 is "左 Alt", 8 is "右 Super".
    EXPECT_EQ(options, QStringList({"Alt（左右均可）", "左 Alt", "右 Alt", "Ctrl（左右均可）", "左 Ctrl", "右 Ctrl",
                                    "Super（左右均可）", "左 Super", "右 Super", "关闭"}));
}

TEST_F(CatalogPaneTests, FlagPickersShowTheDefaultsWithoutAReadableFile) {
    // The first pass leaves the file missing. The second writes valid JSON whose flag is a string
    // where a boolean belongs. Both must show the defaults.
    for (const char* contents : {"", "{\"traditional\": \"yes\"}"}) {
        if (*contents) writeFile(featuresFile(), contents);
        CatalogPane general(model, Pane::general);
        CatalogPane keys(model, Pane::keys);
        EXPECT_EQ(keys.findChild<QComboBox*>("menuHoldKey")->currentText(), "Alt（左右均可）");
        EXPECT_EQ(checkedSegment(general, "traditional"), "简体");
        EXPECT_EQ(checkedSegment(general, "asciiPunct"), "中文标点");
        // filter matches parts of a text, so a count of 1 means that the caption appears once in
        // the whole pane.
        EXPECT_EQ(labelTexts(&general).filter("默认输出").size(), 1);
        EXPECT_EQ(labelTexts(&general).filter("中文输入时的标点").size(), 1);
    }
}

// A record that doesn't decode: the panes that show it say so, name it and,
// once a change replaced it, where its bytes were kept; no provider is stored.
TEST_F(CatalogPaneTests, AnUnreadableFeatureRecordIsNamed) {
    // The comma before the closing brace makes this invalid JSON, so neither entry may be taken
    // over, however readable it looks.
    const std::string damaged = "{\"menuHoldKey\": \"command\", \"aiPolish\": true,}";
    writeFile(featuresFile(), damaged);
    CatalogPane keys(model, Pane::keys);
    CatalogPane general(model, Pane::general);
    keys.show();
    for (const CatalogPane* pane : {&keys, &general}) {
        auto* notice = pane->findChild<StatusLabel*>("unreadableFileNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->text().toStdString(),
                  "features.json 无法读取（可能已损坏），这里显示的是默认内容。原文件在 " +
                      BaseDirectories::abbreviatingHome(featuresFile()) +
                      "，第一次修改时它会改名保留在同一文件夹（以 .unreadable 结尾）。");
    }
    // isVisibleTo tells whether the section itself is switched on, relative to the pane.
    EXPECT_TRUE(keys.findChild<QWidget*>("unreadableFile")->isVisibleTo(&keys));

    auto* picker = keys.findChild<QComboBox*>("menuHoldKey");
    picker->setCurrentIndex(1);
    // This first change replaces the record: the damaged bytes move to the .unreadable file and
    // the choice goes into a new features.json. The notice in the open pane changes along with it.
    emit picker->activated(1);
    const auto kept = featuresFile().parent_path() / "features.json.unreadable";
    EXPECT_EQ(readFile(kept), damaged);
    EXPECT_EQ(keys.findChild<StatusLabel*>("unreadableFileNotice")->text().toStdString(),
              "features.json 曾无法读取，已换成新文件；原来的内容保留在 " + BaseDirectories::abbreviatingHome(kept) + "。");
    // The damaged text had aiPolish on; the new record must still come without an aiProvider
    // entry.
    EXPECT_EQ(nlohmann::json::parse(readFile(featuresFile())).count("aiProvider"), 0u);

    // A record that reads shows no notice.
    std::filesystem::remove(kept);
    // Nothing is left to report: the record has been readable since the change above, and the kept
    // copy is removed.
    CatalogPane fine(model, Pane::keys);
    fine.show();
    EXPECT_FALSE(fine.findChild<QWidget*>("unreadableFile")->isVisibleTo(&fine));
}

TEST_F(CatalogPaneTests, FlagPickersWriteThroughTheModelAndFollowIt) {
    CatalogPane general(model, Pane::general);
    CatalogPane keys(model, Pane::keys);
    auto* picker = keys.findChild<QComboBox*>("menuHoldKey");

    // Choosing what is shown writes nothing.
    segment(general, "traditional", "简体")->click();
    segment(general, "asciiPunct", "中文标点")->click();
    // Sends the signal for the index already shown, as when a user opens the list and picks the
    // same entry again.
    emit picker->activated(picker->currentIndex());
    EXPECT_FALSE(std::filesystem::exists(featuresFile()));

    const int revision = model.revision();
    segment(general, "traditional", "繁体")->click();
    segment(general, "asciiPunct", "英文标点")->click();
    picker->setCurrentIndex(8);
    emit picker->activated(8);
    // Loaded afresh from disk, so this proves what was stored and not just what the model holds in
    // memory.
    const TOVIFeatures stored = TOVIFeatures::load(model.paths());
    EXPECT_TRUE(stored.traditional);
    EXPECT_TRUE(stored.asciiPunct);
    EXPECT_EQ(stored.menuHoldKey, ModifierHold::Key::commandRight);
    // One step for each of the three choices: every pick is written at once, not gathered into a
    // single write.
    EXPECT_EQ(model.revision(), revision + 3);
    // Flags live in features.json and not in the configuration, so changing them leaves nothing
    // waiting for a deploy.
    EXPECT_FALSE(model.hasPendingChanges());

    // A change made elsewhere shows after the model's next write.
    model.updateFeatures([](TOVIFeatures& features) {
        features.traditional = false;
        features.menuHoldKey = ModifierHold::Key::off;
    });
    EXPECT_EQ(checkedSegment(general, "traditional"), "简体");
    // The update touched two of the three flags, so this one must keep the value picked earlier.
    EXPECT_EQ(checkedSegment(general, "asciiPunct"), "英文标点");
    EXPECT_EQ(picker->currentText(), "关闭");
}

TEST_F(CatalogPaneTests, SpellingNoticeNamesTheFirstPendingSchema) {
    CatalogPane spelling(model, Pane::spelling);
    EXPECT_EQ(spelling.notice(), "");
    // The pane is never shown, so isVisible would be false whatever happened. isHidden tells
    // whether the section itself was hidden.
    EXPECT_TRUE(spelling.findChild<QWidget*>("notice")->isHidden());

    model.setEnabledSchemas({"double_pinyin", "luna_pinyin"});
    // Of the two schemas the first is named, since that is the one the spelling switches write to.
    EXPECT_EQ(spelling.notice(), "作用于主方案「double_pinyin」");
    model.setEnabledSchemas({"luna_pinyin"});
    EXPECT_EQ(spelling.notice(), "作用于主方案「luna_pinyin」");
    EXPECT_FALSE(spelling.findChild<QWidget*>("notice")->isHidden());

    CatalogPane general(model, Pane::general);
    // The general pane does not build this section at all, which is different from hiding it.
    EXPECT_EQ(general.findChild<QWidget*>("notice"), nullptr);
}

// Every catalogue pane in both appearances, the spelling notice shown.
TEST_F(CatalogPaneTests, Screenshots) {
    model.setEnabledSchemas({"luna_pinyin"});
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Lives until the end of this pass, so the four panes are built and grabbed under the same
        // appearance.
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::light ? "light" : "dark";
        for (const Pane pane : {Pane::general, Pane::switching, Pane::spelling, Pane::keys}) {
            CatalogPane view(model, pane);
            view.resize(860, 1100);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            const QImage image = view.grab().toImage();
            saveScreenshot(image, "catalog-" + pane.id().toStdString() + "-" + suffix);
            // A point close to the corner, which must have the canvas colour of the current
            // appearance; a pane that kept a background from the other one would fail here.
            EXPECT_TRUE(sameRgb(image.pixelColor(8, 8), Theme::canvas()));
        }
    }
}

} // namespace
} // namespace tovi::test
