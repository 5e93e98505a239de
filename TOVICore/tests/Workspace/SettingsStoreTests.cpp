/*
 * Covers reading, checking and writing of settings in SettingsStore, mostly with a small catalogue
 * and empty temporary folders, once with the bundled catalogue and shipped data. A write is
 * validated, stored in the generated layer, carried into the managed .custom.yaml file, and its
 * target is marked dirty. A read looks through the generated layer, then the built configuration,
 * then fallbacks such as the catalogue default. Tests therefore prepare built files first, since
 * list toggles and selectors need them, and compare folder snapshots to prove that a refused write
 * changed nothing.
 */
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/SchemaDiscovery.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

using Setting = SettingCatalog::Setting;
using Kind = SettingCatalog::Kind;

// In librime, derive adds a spelling and keeps the old one. The two rules work in opposite
// directions, so zh can be typed as z and z as zh; the toggle puts in or takes out both together.
const std::vector<std::string> zhRules = {"derive/^zh/z/", "derive/^z/zh/"};
// Reduces a syllable to its first letter, so zhang can be typed as z. It is an abbreviation, which
// is placed by another rule than the derive items.
const std::string abbrevRule = "abbrev/^([a-z]).+$/$1/";

ConfigValue binding(const char* key) {
    return ConfigValue::map({{"when", "has_menu"}, {"accept", key}, {"send", "Page_Down"}});
}

// Holds one or two settings for each way a value is stored: plain value, list toggle, hotkey,
// selector, language model, text and colour. Some share data deliberately. Both spelling toggles
// edit speller/algebra, so changing or resetting one affects the list of the other, and the paging
// toggle competes with the two character hotkeys for the bracket keys. The narrow range of 1 to 4
// makes the bounds easy to hit.
SettingCatalog testCatalog() {
    return SettingCatalog(1, {{"g", "组"}},
                          {
                              {.id = "menu.page_size", .file = "default", .keypath = "menu/page_size", .type = Kind::Int,
                               .min = 1, .max = 4, .defaultValue = 5},
                              {.id = "style.font_point", .file = "frontend", .keypath = "style/tovi/font_point",
                               .type = Kind::Double, .defaultValue = 15.0},
                              {.id = "spelling.zh", .file = "schema", .keypath = "speller/algebra", .type = Kind::Bool,
                               .algebra = zhRules},
                              {.id = "spelling.abbrev", .file = "schema", .keypath = "speller/algebra",
                               .type = Kind::Bool, .algebra = std::vector<std::string>{abbrevRule}},
                              {.id = "keys.paging_brackets", .file = "default", .keypath = "key_binder/bindings",
                               .type = Kind::Bool, .items = std::vector<ConfigValue>{binding("bracketleft"), binding("bracketright")}},
                              {.id = "key_binder.select_first_character", .file = "default",
                               .keypath = "key_binder/select_first_character", .type = Kind::Hotkey},
                              {.id = "key_binder.select_last_character", .file = "default",
                               .keypath = "key_binder/select_last_character", .type = Kind::Hotkey},
                              {.id = "switches.ascii_mode.reset", .file = "schema",
                               .keypath = "switches/@name=ascii_mode/reset", .type = Kind::Enum, .defaultValue = 0},
                              {.id = "grammar.language", .file = "schema", .keypath = "grammar/language",
                               .type = Kind::GramModel, .defaultValue = ""},
                              {.id = "switcher.caption", .title = "方案选单标题", .file = "default",
                               .keypath = "switcher/caption", .type = Kind::String},
                              {.id = "scheme.back", .file = "frontend",
                               .keypath = "preset_color_schemes/mine/back_color", .type = Kind::Color},
                          });
}

// Every file below the folder with its bytes and modification time.
std::map<fs::path, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& folder) {
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> files;
    // The time reveals a file rewritten with the same bytes, which comparing contents would miss.
    // Folders are not recorded, so a new empty one goes unnoticed.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path()] = {test::readFile(entry.path()), entry.last_write_time()};
    return files;
}

// Gives each test its own empty user and shared folders and a store over them. The folders are
// declared first because the store is constructed from their paths.
class SettingsStoreTest : public testing::Test {
protected:
    test::TempDir user;
    test::TempDir shared;
    SettingsStore store{TOVIPaths(user.path(), std::nullopt, shared.path()), testCatalog()};

    // Dereferences without a check, so the id must be one that testCatalog() defines.
    Setting setting(std::string_view id) const { return *store.catalog().setting(id); }
    // Stands in for a deploy by writing the built file directly. The id has no file extension but
    // keeps the schema suffix, as in luna_pinyin.schema.
    void writeBuilt(const std::string& configID, const std::string& yaml) const {
        test::writeFile(store.paths().builtConfig(configID), yaml);
    }
    ConfigLayers::Entries generated(const ConfigTarget& target) const { return store.layers().generatedPatch(target); }
    // Looks at the generated layer alone, so nullopt means nothing was stored there, while
    // store.value() would go on to the built file and the defaults.
    std::optional<ConfigValue> generatedValue(const ConfigTarget& target, std::string_view keypath) const {
        return store.layers().generatedValue(target, keypath);
    }
};

} // namespace

TEST(SettingsStoreRealWorkspace, WritesCatalogueSettingsThroughTheGeneratedLayer) {
    test::TempDir user;
    const SettingsStore store(TOVIPaths(user.path(), std::nullopt, test::sharedSupport()), SettingCatalog::bundled());
    const auto pageSize = store.catalog().setting("menu.page_size");
    ASSERT_TRUE(pageSize);

    const auto schemas = SchemaDiscovery::available(store.paths());
    // Shows that discovery reads the name and author out of the shipped schema files, not just
    // their ids.
    ASSERT_TRUE(std::any_of(schemas.begin(), schemas.end(), [](const SchemaInfo& schema) {
        return schema.id == "luna_pinyin" && schema.name == "朙月拼音" && !schema.author.empty();
    }));

    store.setEnabledSchemas({"luna_pinyin", "double_pinyin_flypy"});
    // The new list is visible at once, in the order given, with no deploy in between.
    EXPECT_EQ(store.pendingSchemas(), (std::vector<std::string>{"luna_pinyin", "double_pinyin_flypy"}));
    const auto generatedDefault = user / "tovi/generated/default.yaml";
    EXPECT_NE(test::readFile(generatedDefault).find("  schema_list:\n  - schema: luna_pinyin\n  - schema: double_pinyin_flypy\n"), std::string::npos);

    store.set(7, *pageSize);
    EXPECT_NE(test::readFile(generatedDefault).find("\n  menu/page_size: 7\n"), std::string::npos);
    const std::string managed = test::readFile(user / "default.custom.yaml");
    EXPECT_TRUE(managed.starts_with("# Managed by TOVI"));
    EXPECT_NE(managed.find("menu/page_size: 7"), std::string::npos);
    // Two writes went to the same target, yet it is recorded once.
    EXPECT_EQ(test::readFile(user / "tovi/.dirty"), "default");
    EXPECT_EQ(store.value(*pageSize), ConfigValue(7));
    EXPECT_TRUE(store.isCustomized(*pageSize));

    // The generated layer is written again with the same bytes; nothing else is touched.
    auto before = snapshot(user.path());
    store.set(7, *pageSize);
    auto after = snapshot(user.path());
    // Copies the old time over the new one, so for this file just the bytes are compared. Every
    // other file must match in time too, which rules out a needless rewrite of the managed file or
    // the dirty mark.
    after[generatedDefault].second = before[generatedDefault].second;
    EXPECT_EQ(after, before);

    for (const ConfigValue& wrong : {ConfigValue(0), ConfigValue(99), ConfigValue(10.5)}) {
        try {
            store.set(wrong, *pageSize);
            ADD_FAILURE() << "accepted an out-of-range value";
        } catch (const SettingsStore::WriteError& error) {
            EXPECT_EQ(error.description(), "value out of range for menu.page_size");
            EXPECT_EQ(error.kind(), SettingsStore::WriteError::Kind::OutOfRange);
        }
    }
    // Three refused writes later, the last accepted value still stands.
    EXPECT_EQ(store.value(*pageSize), ConfigValue(7));

    store.reset(*pageSize);
    EXPECT_FALSE(store.isCustomized(*pageSize));
    // A reset takes the line out of the managed file as well as out of the generated layer.
    EXPECT_EQ(test::readFile(user / "default.custom.yaml").find("menu/page_size"), std::string::npos);
}

TEST_F(SettingsStoreTest, BoundsAreInclusive) {
    const Setting page = setting("menu.page_size");
    for (const ConfigValue& accepted : {ConfigValue(4), ConfigValue(1), ConfigValue(4.0)}) {
        store.set(accepted, page);
        // All three accepted values must end up as integers. The fallback of 4 serves the double
        // 4.0, should intValue() give nothing for it.
        EXPECT_EQ(generatedValue(ConfigTarget::defaultConfig(), "menu/page_size"), ConfigValue(accepted.intValue().value_or(4)));
    }
    // Range is judged before wholeness: 4.5 is above 4 and is reported as out of range, whereas
    // 2.5, inside the range, is reported as not accepted in the next test. NaN and both infinities
    // count as out of range for this bounded setting.
    for (const ConfigValue& refused : {ConfigValue(5), ConfigValue(4.5), ConfigValue(0), ConfigValue(std::nan("")),
                                       ConfigValue(HUGE_VAL), ConfigValue(-HUGE_VAL)}) {
        try {
            store.set(refused, page);
            ADD_FAILURE() << "accepted " << refused.yamlString();
        } catch (const SettingsStore::WriteError& error) {
            EXPECT_EQ(error.kind(), SettingsStore::WriteError::Kind::OutOfRange) << refused.yamlString();
        }
    }
    // The last accepted value was 4.0, stored as 4, and no refused value replaced it.
    EXPECT_EQ(generatedValue(ConfigTarget::defaultConfig(), "menu/page_size"), ConfigValue(4));
}

// librime replaces a value of another kind by its default without a word: the
// store takes each setting's own kind only, and says what that is.
TEST_F(SettingsStoreTest, EachSettingTakesValuesOfItsOwnKindOnly) {
    // The spelling toggle needs a built list to edit, and the schema list makes luna_pinyin the
    // primary schema, which is used because the calls below pass no schema id.
    writeBuilt("luna_pinyin.schema", "speller:\n  algebra: [xform/a/b/]\n");
    writeBuilt("default", "schema_list:\n  - schema: luna_pinyin\n");
    const ConfigValue list(ConfigValue::List{ConfigValue("a"), ConfigValue("b")});
    const ConfigValue map = ConfigValue::map({{"a", 1}});
    // The last field is the part of the error message that tells the user what the setting takes.
    struct Case {
        std::string id;
        std::vector<ConfigValue> accepted;
        std::vector<ConfigValue> refused;
        std::string takes;
    };
    // Text that looks like another kind is still text, so "3", "16" and "true" are refused, and 1
    // is no boolean. A caption does take the number 7, and a hotkey takes an empty string. The
    // value 2.5 lies between 1 and 4 and fails for not being whole. The font size has no bounds,
    // so infinity and NaN are refused as the wrong kind here, not as out of range.
    for (const Case& c : std::vector<Case>{
             {"menu.page_size", {ConfigValue(2), ConfigValue(3.0)},
              {ConfigValue("abc"), ConfigValue("3"), ConfigValue(true), ConfigValue(list), map, ConfigValue(),
               ConfigValue(2.5), ConfigValue("０x9")},
              "1 到 4 之间的整数"},
             {"style.font_point", {ConfigValue(15.5), ConfigValue(16)},
              {ConfigValue("16"), ConfigValue(false), map, ConfigValue(HUGE_VAL), ConfigValue(std::nan(""))}, "数"},
             {"keys.paging_brackets", {ConfigValue(true), ConfigValue(false)},
              {ConfigValue("maybe"), ConfigValue(1), ConfigValue("true"), ConfigValue()}, "true 或 false"},
             {"spelling.zh", {ConfigValue(true)}, {ConfigValue("maybe"), ConfigValue(list)}, "true 或 false"},
             {"switcher.caption", {ConfigValue("〔方案〕"), ConfigValue(7)}, {ConfigValue(list), map, ConfigValue()},
              "一行文本"},
             {"key_binder.select_first_character", {ConfigValue("minus"), ConfigValue("")}, {ConfigValue(list)},
              "一行文本"},
         }) {
        const Setting s = setting(c.id);
        // Accepted values go first, so that the refused ones have stored data they could damage.
        for (const ConfigValue& value : c.accepted) EXPECT_NO_THROW(store.set(value, s)) << c.id << " " << value.yamlString();
        const auto before = snapshot(user.path());
        for (const ConfigValue& value : c.refused) {
            try {
                store.set(value, s);
                ADD_FAILURE() << c.id << " accepted " << value.yamlString();
            } catch (const SettingsStore::WriteError& error) {
                EXPECT_EQ(error.kind(), SettingsStore::WriteError::Kind::NotAccepted) << c.id << " " << value.yamlString();
                // A setting with a title is named by title and id, one without by its id alone.
                const std::string named = s.title.empty() ? "「" + c.id + "」" : "「" + s.title + "」（" + c.id + "）";
                // The message puts a space between Chinese and ASCII text: "1 到 4" and "true 或
                // false" begin with an ASCII byte and get one, "数" begins with a byte of 0x80 or
                // more and gets none. The cast is needed because plain char may be signed, which
                // would make such bytes negative.
                const std::string gap = static_cast<unsigned char>(c.takes.front()) < 0x80 ? " " : "";
                EXPECT_EQ(error.description(), named + "只接受" + gap + c.takes + "，未保存");
            }
        }
        // One comparison after all refused values covers contents and times, so even a rewrite
        // with equal bytes would fail.
        EXPECT_EQ(snapshot(user.path()), before) << c.id;
    }
}

TEST_F(SettingsStoreTest, AnIntegerSettingStoresWholeNumbersAsIntegers) {
    const Setting page = setting("menu.page_size");
    for (const auto& [given, stored] : std::vector<std::pair<ConfigValue, ConfigValue>>{
             {ConfigValue(3.0), ConfigValue(3)}, {ConfigValue(2.0), ConfigValue(2)}, {ConfigValue(4), ConfigValue(4)}}) {
        // validate() is static and returns the value in the form it will be stored in, so 3.0
        // comes back as 3 before anything is written.
        EXPECT_EQ(SettingsStore::validate(given, page), stored) << given.yamlString();
        store.set(given, page);
        EXPECT_EQ(generatedValue(ConfigTarget::defaultConfig(), "menu/page_size"), stored) << given.yamlString();
        // The kind is checked separately, so that a stored double 3.0 can't pass for the integer
        // 3, whatever equality makes of the two.
        EXPECT_EQ(generatedValue(ConfigTarget::defaultConfig(), "menu/page_size")->kind(), stored.kind());
    }
    // A double setting keeps its fractions.
    EXPECT_EQ(SettingsStore::validate(ConfigValue(15.5), setting("style.font_point")), ConfigValue(15.5));
}

TEST_F(SettingsStoreTest, EveryWriterRefusesControlCharactersWithOneMessage) {
    writeBuilt("default", "schema_list:\n  - schema: luna_pinyin\n");
    // Valid values are stored through all three writers first, so that the refusals can be shown
    // to leave them intact.
    store.setSyncDir("/srv/词库");
    store.setAppOption({.bundleID = "org.gnome.Terminal", .vimMode = true});
    store.setEnabledSchemas({"luna_pinyin", "pinyin_simp"});
    const auto before = snapshot(user.path());

    struct Case {
        std::string name;
        std::function<void(const std::string&)> write;
        std::string title;
    };
    // These writers don't go through a catalogue setting, so each has a fixed title in its
    // message. The bad text follows a harmless prefix, or a valid schema id in the list, so
    // checking the first character or first item would not be enough.
    const std::vector<Case> writers = {
        {"setSyncDir", [&](const std::string& text) { store.setSyncDir("/srv/" + text); }, "同步文件夹"},
        {"setAppOption", [&](const std::string& text) { store.setAppOption({.bundleID = "org." + text}); }, "应用程序"},
        {"setEnabledSchemas", [&](const std::string& text) { store.setEnabledSchemas({"luna_pinyin", "x" + text}); },
         "输入方案"},
    };
    for (const Case& writer : writers) {
        // Besides ASCII controls this covers DEL, the direction override U+202E, the C1 control
        // U+0085 and the byte 0xFF, which is not valid UTF-8 and gets the same message.
        for (const std::string text : {"a\x1b[31mb", "a\nb", "a\tb", "a\u202Eb", "a\x7F", "a\x01", "a\u0085b", "a\xff"}) {
            try {
                writer.write(text);
                ADD_FAILURE() << writer.name << " stored " << escapingControlCharacters(text);
            } catch (const SettingsStore::WriteError& error) {
                EXPECT_EQ(error.kind(), SettingsStore::WriteError::Kind::UnsafeText) << writer.name;
                EXPECT_EQ(error.description(), "「" + writer.title + "」不能含有控制字符（换行、制表符、方向控制符等），未保存");
            }
        }
    }
    // A list with one bad id is refused whole: luna_pinyin, valid in the same call, is not written
    // on its own.
    EXPECT_EQ(snapshot(user.path()), before);
    EXPECT_EQ(store.syncDir(), "/srv/词库");
    EXPECT_EQ(store.pendingSchemas(), (std::vector<std::string>{"luna_pinyin", "pinyin_simp"}));
}

TEST_F(SettingsStoreTest, TextWithControlCharactersIsRefusedAnywhereInTheValue) {
    const Setting caption = setting("switcher.caption");
    store.set("〔新标题〕😀", caption);
    // The bad character may sit in a list item, a map key or a list nested in a map. A caption
    // takes neither lists nor maps, yet the error is about unsafe text, so the text check runs
    // before the kind check; a clean list gives NotAccepted in the earlier test.
    const ConfigValue refused[] = {
        ConfigValue("〔新\u0001标题\n第二行〕😀"),
        ConfigValue("第一行\n第二行"),
        ConfigValue("甲\t乙"),
        ConfigValue("标题\u202E"),
        ConfigValue("\xff"),
        ConfigValue(ConfigValue::List{"好", "坏\x7F"}),
        ConfigValue::map({{"key\r", "值"}}),
        ConfigValue::map({{"key", ConfigValue::List{"\u0085"}}}),
    };
    for (const ConfigValue& value : refused) {
        try {
            store.set(value, caption);
            ADD_FAILURE() << "accepted a control character";
        } catch (const SettingsStore::WriteError& error) {
            EXPECT_EQ(error.kind(), SettingsStore::WriteError::Kind::UnsafeText);
            EXPECT_EQ(error.description(), "「方案选单标题」不能含有控制字符（换行、制表符、方向控制符等），未保存");
        }
    }
    // The stored caption also shows that brackets outside ASCII and an emoji pass the check.
    EXPECT_EQ(generatedValue(ConfigTarget::defaultConfig(), "switcher/caption"), ConfigValue("〔新标题〕😀"));
    // The language model's name is checked before it is handed on.
    EXPECT_THROW(store.set("a\nb", setting("grammar.language"), "luna_pinyin"), SettingsStore::WriteError);
}

TEST_F(SettingsStoreTest, SchemaSettingsNeedASchema) {
    const Setting zh = setting("spelling.zh");
    const Setting ascii = setting("switches.ascii_mode.reset");
    // With no deployed schema list there is no primary schema to fall back on, so reading gives
    // the catalogue default. A reset without a target does nothing, while a write throws.
    EXPECT_EQ(store.value(ascii), ConfigValue(0));
    EXPECT_FALSE(store.isCustomized(ascii));
    EXPECT_NO_THROW(store.reset(ascii));
    try {
        store.set(1, ascii);
        ADD_FAILURE();
    } catch (const SettingsStore::WriteError& error) {
        EXPECT_EQ(error.description(), "no config target for setting switches.ascii_mode.reset");
    }
    // A schema id that can't be a layer file name has no target either.
    for (const char* id : {"../escape", ".."}) {
        // Such ids would name a path outside the layer folder. Writing throws, and reading gives
        // nothing, not even false.
        EXPECT_THROW(store.set(true, zh, id), SettingsStore::WriteError) << id;
        EXPECT_EQ(store.value(zh, id), std::nullopt);
    }
    // Refused writes must not leave an empty layer folder behind.
    EXPECT_FALSE(fs::exists(user / "tovi/generated"));

    // With a deployed schema list the first schema is the primary one.
    writeBuilt("default", "schema_list:\n  - schema: luna_pinyin\n  - {schema: other}\n");
    writeBuilt("luna_pinyin.schema", "schema:\n  schema_id: luna_pinyin\n");
    // Without an id this goes to luna_pinyin. Its built file has no algebra list, which counts as
    // an empty one; a schema with no built file at all would be refused.
    store.set(true, zh);
    EXPECT_EQ(store.value(zh, "luna_pinyin"), ConfigValue(true));
    // This schema has no built file, but reading its toggle gives false, unlike the invalid ids
    // above, which give nothing.
    EXPECT_EQ(store.value(zh, "other"), ConfigValue(false));
}

TEST_F(SettingsStoreTest, LanguageModelIsHandedOnAndOtherValuesRefused) {
    const Setting grammar = setting("grammar.language");
    // For the language model a value that isn't text is reported as out of range, not as the wrong
    // kind like the other settings.
    for (const ConfigValue& wrong : {ConfigValue(true), ConfigValue(3), ConfigValue(ConfigValue::List{"a"})}) {
        try {
            store.set(wrong, grammar, "luna_pinyin");
            ADD_FAILURE();
        } catch (const SettingsStore::WriteError& error) {
            EXPECT_EQ(error.description(), "value out of range for grammar.language");
        }
    }
}

TEST_F(SettingsStoreTest, ListTogglesInsertRemoveAndRelocate) {
    const ConfigTarget luna = ConfigTarget::schema("luna_pinyin");
    // The built list may be absent, which stands for a schema without speller/algebra. The
    // expected list is the complete one, because the generated layer stores the whole list and not
    // just the change.
    struct Case {
        const char* name;
        std::optional<ConfigValue::List> built;
        const char* setting;
        bool on;
        ConfigValue::List expected;
    };
    // In the first case the derive rules go in at index 1, before abbrev/^a/, the first rule that
    // rewrites, and after the erase rule, which is no anchor. In the last case the built list has
    // xlit at 0 and the zh rules at 1 and 2. Switching abbreviations on first moves the zh rules
    // to the front and then, with no abbreviation to stand before, appends its own rule at the
    // end.
    const std::vector<Case> cases = {
        {"before the first rewriting rule",
         ConfigValue::List{"erase/^xx$/", "abbrev/^a/", "xform/^b/c/"}, "spelling.zh", true,
         {"erase/^xx$/", zhRules[0], zhRules[1], "abbrev/^a/", "xform/^b/c/"}},
        {"an item already present is not doubled", ConfigValue::List{zhRules[0], "xlit/abc/xyz/"}, "spelling.zh", true,
         {zhRules[0], zhRules[1], "xlit/abc/xyz/"}},
        {"at the end without anchors", ConfigValue::List{"erase/^xx$/"}, "spelling.zh", true,
         {"erase/^xx$/", zhRules[0], zhRules[1]}},
        {"abbreviations go before the first abbreviation", ConfigValue::List{"xform/^b/c/", "abbrev/^c/"},
         "spelling.abbrev", true, {"xform/^b/c/", abbrevRule, "abbrev/^c/"}},
        {"switched off", ConfigValue::List{zhRules[1], "xform/^b/c/", zhRules[0]}, "spelling.zh", false,
         {"xform/^b/c/"}},
        {"switched off with no list in the built schema", std::nullopt, "spelling.zh", false, {}},
        {"misplaced variants move before the rewriting rules",
         ConfigValue::List{"xlit/abc/xyz/", zhRules[0], zhRules[1]}, "spelling.abbrev", true,
         {zhRules[0], zhRules[1], "xlit/abc/xyz/", abbrevRule}},
    };
    for (const Case& c : cases) {
        // Without this the generated list of the previous case would be used in place of the new
        // built one.
        fs::remove_all(user / "tovi");
        fs::remove_all(user / "build");
        writeBuilt("luna_pinyin.schema",
                   c.built ? ConfigValue::map({{"speller", ConfigValue::map({{"algebra", *c.built}})}}).yamlString()
                           : "schema:\n  schema_id: luna_pinyin\n");
        const Setting toggle = setting(c.setting);
        store.set(c.on, toggle, "luna_pinyin");
        EXPECT_EQ(generatedValue(luna, "speller/algebra"), ConfigValue(c.expected)) << c.name;
        EXPECT_EQ(store.value(toggle, "luna_pinyin"), ConfigValue(c.on)) << c.name;
        // Switching off counts as a customisation too, even where the resulting list is empty.
        EXPECT_TRUE(store.isCustomized(toggle, "luna_pinyin")) << c.name;

        const auto before = test::readFile(user / "luna_pinyin.custom.yaml");
        // The second call starts from the generated list instead of the built one, so it shows
        // that neither inserting nor moving rules repeats itself.
        store.set(c.on, toggle, "luna_pinyin");
        EXPECT_EQ(generatedValue(luna, "speller/algebra"), ConfigValue(c.expected)) << c.name << " (again)";
        EXPECT_EQ(test::readFile(user / "luna_pinyin.custom.yaml"), before) << c.name;
    }

    // One toggle's reset removes the shared list; a string, which would
    // replace the whole list, is no switch's value.
    store.reset(setting("spelling.abbrev"), "luna_pinyin");
    // Both toggles live in the one stored list, so the spelling.zh state is gone as well.
    EXPECT_FALSE(store.isCustomized(setting("spelling.zh"), "luna_pinyin"));
    // This is the built list of the last case, in its own order: misplaced rules are moved when a
    // toggle is written, not when the list is read.
    EXPECT_EQ(store.algebra(luna), (std::vector<std::string>{"xlit/abc/xyz/", zhRules[0], zhRules[1]}));
    EXPECT_THROW(store.set("derive/x/y/", setting("spelling.zh"), "luna_pinyin"), SettingsStore::WriteError);
    EXPECT_FALSE(store.isCustomized(setting("spelling.zh"), "luna_pinyin"));
}

TEST_F(SettingsStoreTest, ListToggleOfANeverDeployedSchemaIsRefused) {
    try {
        // Nothing is built, so the schema's own rules are unknown. Storing the two toggle rules
        // alone would replace that whole list at the next deploy.
        store.set(true, setting("spelling.zh"), "luna_pinyin");
        ADD_FAILURE();
    } catch (const SettingsStore::WriteError& error) {
        EXPECT_EQ(error.description(), "no deployed list for setting spelling.zh; deploy first");
    }
    EXPECT_FALSE(fs::exists(user / "tovi/generated/luna_pinyin.yaml"));
    EXPECT_FALSE(fs::exists(user / "luna_pinyin.custom.yaml"));
}

TEST(SettingsStoreStatic, InsertionPointAndRelocation) {
    const ConfigValue::List list = {"derive/a/", "xform/b/", "abbrev/c/"};
    // Derive items go before the first rewriting rule, here xform at index 1; the derive rule at 0
    // is no anchor.
    EXPECT_EQ(SettingsStore::insertionPoint({"derive/x/"}, list), 1u);
    // One abbreviation among the items is enough to send the group to the first abbreviation, at
    // index 2, past the xform rule.
    EXPECT_EQ(SettingsStore::insertionPoint({"derive/x/", "abbrev/y/"}, list), 2u);
    EXPECT_EQ(SettingsStore::insertionPoint({"derive/x/"}, {}), 0u);
    // Entries that aren't strings are skipped and not treated as anchors, so the result is the end
    // of the list, 3.
    EXPECT_EQ(SettingsStore::insertionPoint({"derive/x/"}, {"derive/a/", 3, ConfigValue::List{}}), 3u);

    const SettingCatalog catalog = testCatalog();
    const ConfigValue::List unchanged = {zhRules[0], "derive/other/"};
    // The zh rule already stands ahead of any rewriting rule, so nothing moves.
    EXPECT_EQ(SettingsStore::relocatingMisplacedVariants(unchanged, "speller/algebra", catalog), unchanged);
    // The first anchor is abbrev/q/ at 0 and the zh rule stands at 2, so it moves to the front.
    // The catalogue's own abbreviation stays where it is, since it may follow rewriting rules.
    EXPECT_EQ(SettingsStore::relocatingMisplacedVariants({"abbrev/q/", "xform/b/", zhRules[1], abbrevRule},
                                                         "speller/algebra", catalog),
              (ConfigValue::List{zhRules[1], "abbrev/q/", "xform/b/", abbrevRule}));
    // The catalogue has no toggle at this keypath, so the same rule in the same wrong place is
    // left alone.
    EXPECT_EQ(SettingsStore::relocatingMisplacedVariants({"xform/b/", zhRules[1]}, "other/keypath", catalog),
              (ConfigValue::List{"xform/b/", zhRules[1]}));
}

TEST_F(SettingsStoreTest, BracketKeysAreExclusive) {
    const ConfigTarget target = ConfigTarget::defaultConfig();
    const Setting paging = setting("keys.paging_brackets");
    const Setting first = setting("key_binder.select_first_character");
    const Setting last = setting("key_binder.select_last_character");
    // One hotkey sits on a bracket and the other on grave, so the test can tell a cleared conflict
    // from an untouched key. The single binding must survive all the toggling.
    writeBuilt("default", "key_binder:\n  select_first_character: bracketleft\n  select_last_character: grave\n"
                          "  bindings:\n    - {when: composing, accept: Tab, send: Page_Down}\n");

    // Switching paging off claims no keys, so the hotkey on the bracket is left as it is.
    store.set(false, paging);
    EXPECT_EQ(generatedValue(target, "key_binder/select_first_character"), std::nullopt);

    store.set(true, paging);
    // An empty string is stored, not a removal, because the built file still says bracketleft and
    // would show through. The hotkey on grave doesn't conflict and gets no entry.
    EXPECT_EQ(generatedValue(target, "key_binder/select_first_character"), ConfigValue(""));
    EXPECT_EQ(generatedValue(target, "key_binder/select_last_character"), std::nullopt);
    // The one built binding plus the two bracket bindings.
    EXPECT_EQ(store.list(target, "key_binder/bindings").size(), 3u);

    store.set("period", last);
    EXPECT_EQ(store.value(paging), ConfigValue(true));
    // The conflict is settled in favour of the latest change: taking one bracket removes both
    // paging bindings, and the built one is left.
    store.set("bracketright", last);
    EXPECT_EQ(store.value(paging), ConfigValue(false));
    EXPECT_EQ(store.list(target, "key_binder/bindings").size(), 1u);

    // A reset brings the imported bracket key back, which again switches paging off.
    store.set(true, paging);
    EXPECT_EQ(generatedValue(target, "key_binder/select_last_character"), ConfigValue(""));
    // The imported layer lies under the generated one, so the empty string stored above hides this
    // value until the reset removes it.
    test::writeFile(user / "tovi/imported/default.custom.yaml",
                    "patch:\n  key_binder/select_last_character: bracketright\n");
    store.reset(last);
    EXPECT_EQ(generatedValue(target, "key_binder/select_last_character"), std::nullopt);
    EXPECT_EQ(store.value(paging), ConfigValue(false));
}

TEST_F(SettingsStoreTest, SelectorsResolveAgainstTheBuiltConfiguration) {
    const ConfigTarget luna = ConfigTarget::schema("luna_pinyin");
    const Setting ascii = setting("switches.ascii_mode.reset");
    // A selector needs a built list to search, while a plain keypath is returned as it is, built
    // or not.
    EXPECT_EQ(store.resolve("switches/@name=ascii_mode/reset", luna), std::nullopt);  // nothing built yet
    EXPECT_EQ(store.resolve("menu/page_size", luna), "menu/page_size");
    EXPECT_EQ(store.value(ascii, "luna_pinyin"), ConfigValue(0));
    // A read can fall back on the default when the selector finds nothing, but a write has no
    // place to go and throws.
    EXPECT_THROW(store.set(1, ascii, "luna_pinyin"), SettingsStore::WriteError);

    writeBuilt("luna_pinyin.schema", R"(switches:
  - {name: full_shape, id: 3, on: true, tags: [x]}
  - {name: ascii_mode, reset: 1}
  - {name: ascii_mode, reset: 0}
empty: []
)");
    // The first match wins: two entries are named ascii_mode, at 1 and 2, and @1 is the result.
    // Surplus slashes are dropped. The number 3 and the boolean true match their text form, but a
    // list such as tags never matches. A selector at the top finds a map and not a list, so it
    // gives nothing.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"switches/@name=ascii_mode/reset", "switches/@1/reset"},
        {"/switches//@name=full_shape/", "switches/@0"},
        {"switches/@id=3", "switches/@0"},
        {"switches/@on=true", "switches/@0"},
        {"switches/@tags=x", std::nullopt},
        {"switches/@name=missing/reset", std::nullopt},
        {"empty/@name=a", std::nullopt},
        {"@name=a", std::nullopt},
    };
    for (const auto& [keypath, expected] : cases) EXPECT_EQ(store.resolve(keypath, luna), expected) << keypath;

    // The built reset of the matched entry now overrides the catalogue default of 0.
    EXPECT_EQ(store.value(ascii, "luna_pinyin"), ConfigValue(1));
    store.set(0, ascii, "luna_pinyin");
    // The selector is resolved before storing, so the entry is kept under the position.
    EXPECT_EQ(generatedValue(luna, "switches/@1/reset"), ConfigValue(0));
    EXPECT_EQ(store.value(ascii, "luna_pinyin"), ConfigValue(0));
    EXPECT_TRUE(store.isCustomized(ascii, "luna_pinyin"));
}

TEST_F(SettingsStoreTest, StyleValuesFallBackToTheFrontendPreview) {
    const Setting font = setting("style.font_point");
    EXPECT_EQ(store.value(font), ConfigValue(15.0));  // no layer, no deploy, no shipped value

    // The setting's own keypath is style/tovi/font_point. Where that is absent, style/font_point
    // is read, as here from the shipped file.
    test::writeFile(shared / "tovi.yaml", "style:\n  font_point: 18\n  color_scheme: aqua\n");
    EXPECT_EQ(store.value(font), ConfigValue(18));

    // Before the first deploy every frontend layer lies over the shipped file.
    test::writeFile(user / "tovi/imported/tovi.custom.yaml", "patch:\n  style/font_point/=: 19\n  style/font_point/+: 1\n");
    // The /= key is read as a plain assignment and beats the shipped 18; the /+ entry doesn't
    // change the result.
    EXPECT_EQ(store.value(font), ConfigValue(19));

    // After a deploy only the generated layer lies over the built file.
    writeBuilt("tovi", "style:\n  font_point: 16\n");
    // The imported 19 no longer counts, because the built file is taken to include the imported
    // layer already.
    EXPECT_EQ(store.value(font), ConfigValue(16));
    store.layers().setGenerated(ConfigTarget::frontend(), "style/font_point", 17);
    EXPECT_EQ(store.value(font), ConfigValue(17));
    // The shipped file drops out as well after a deploy: its colour scheme is missing from the
    // built file, so the preview has none.
    EXPECT_EQ(store.previewFrontend().valueAt("style/color_scheme"), nullptr);

    writeBuilt("tovi", "style:\n  font_point: 16\n  tovi:\n    font_point: 20\n");
    // The more specific keypath wins even over a higher layer: 20 in the built file beats the 17
    // still stored in the generated layer under style/font_point.
    EXPECT_EQ(store.value(font), ConfigValue(20));
    store.set(21.5, font);
    // set() writes to the setting's own keypath, so it overrides both the built 20 and the
    // generated 17.
    EXPECT_EQ(store.value(font), ConfigValue(21.5));
}

TEST_F(SettingsStoreTest, MembersOfAMapWrittenWholeAreRead) {
    const Setting back = setting("scheme.back");
    const ConfigTarget frontend = ConfigTarget::frontend();
    writeBuilt("tovi", "preset_color_schemes:\n  mine:\n    back_color: '0xFF000000'\n");
    EXPECT_EQ(store.value(back), ConfigValue("0xFF000000"));
    // The layer now holds one entry for the whole scheme and none for back_color, so a lookup by
    // exact keypath alone would miss the new colour.
    store.layers().setGenerated(frontend, "preset_color_schemes/mine", ConfigValue::map({{"back_color", "0xFFFFFFFF"}}));
    EXPECT_EQ(store.value(back), ConfigValue("0xFFFFFFFF"));
    store.layers().setGenerated(frontend, "preset_color_schemes/mine", ConfigValue::map({{"name", "x"}}));
    // A stored map without the member doesn't hide it: reading goes on to the built file.
    EXPECT_EQ(store.value(back), ConfigValue("0xFF000000"));
    store.set(ConfigValue("0xFF00FF00"), back);
    // The member's own entry is used although the layer also holds the map stored above it.
    EXPECT_EQ(store.value(back), ConfigValue("0xFF00FF00"));
}

TEST_F(SettingsStoreTest, ReadingEachFileOnceKeepsWhatItReadFirst) {
    writeBuilt("default", "schema_list:\n  - schema: a\nmenu:\n  page_size: 7\n");
    writeBuilt("a.schema", "switches:\n  - name: ascii_mode\n    reset: 1\n");
    // Even an empty stored list counts as a customisation of the spelling toggles, which is
    // checked before and after the change below.
    store.layers().setGenerated(ConfigTarget::schema("a"), "speller/algebra", ConfigValue(ConfigValue::List{}));
    const SettingsStore once = store.readingEachFileOnce();
    // Chosen so that the reads cover default, the schema, the generated layer and a frontend with
    // no file at all.
    const std::vector<std::string> ids = {"menu.page_size", "switches.ascii_mode.reset", "spelling.zh",
                                          "style.font_point"};
    // Besides comparing the two stores, this loop makes the caching one read its files. Without it
    // the later checks would load the changed contents.
    for (const auto& id : ids) {
        EXPECT_EQ(once.value(setting(id)), store.value(setting(id))) << id;
        EXPECT_EQ(once.isCustomized(setting(id)), store.isCustomized(setting(id))) << id;
    }

    // Changed behind its back, the files keep the values first read; a plain
    // store reads them afresh.
    writeBuilt("default", "schema_list:\n  - schema: a\nmenu:\n  page_size: 3\n");
    // Passing nullopt removes the entry, so the plain store sees the toggle as not customised,
    // while the caching one still has the list it read.
    store.layers().setGenerated(ConfigTarget::schema("a"), "speller/algebra", std::nullopt);
    EXPECT_EQ(once.value(setting("menu.page_size")), ConfigValue(7));
    EXPECT_TRUE(once.isCustomized(setting("spelling.zh")));
    EXPECT_EQ(store.value(setting("menu.page_size")), ConfigValue(3));
    EXPECT_FALSE(store.isCustomized(setting("spelling.zh")));
}
