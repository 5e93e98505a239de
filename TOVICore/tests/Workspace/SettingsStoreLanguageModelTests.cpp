/*
 * Checks how choosing, resetting and disabling a language model changes a schema's generated
 * configuration layer. A choice first finds the schema and the model file, then writes the model's
 * name together with tuning values that no other layer gives, and a record of what it supplied.
 * Later choices and resets compare that record with the present values to tell the program's
 * values from the user's edits. The tests arrange the shared, imported, built and user files on
 * disk, call the store and read the generated layer back.
 */
#include "TOVICore/Support/FileLock.h"
#include "TOVICore/Workspace/LanguageModelSettingsError.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tovi;
namespace fs = std::filesystem;
using Entry = ConfigValue::Entry;
using ErrorKind = LanguageModelSettingsError::Kind;

namespace {

// Order and duplicates are kept, so a comparison with this list also checks where entries stand.
std::vector<std::string> keys(const ConfigValue::Map& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) result.push_back(entry.key);
    return result;
}

// Each test gets its own two folders. They are declared before the store because members are
// initialised in that order and the store is built from their paths.
class LanguageModelTest : public testing::Test {
protected:
    test::TempDir user;
    test::TempDir shared;
    SettingsStore store{TOVIPaths(user.path(), std::nullopt, shared.path()), SettingCatalog::bundled()};
    const ConfigTarget luna = ConfigTarget::schema("luna");

    // The schema is only in the shared folder and the models only in the user's, so a test can add
    // the other copy to see which one counts. The models have contents because an empty file isn't
    // accepted as one.
    void SetUp() override {
        test::writeFile(shared / "luna.schema.yaml", "schema:\n  schema_id: luna\n  name: Luna\n");
        test::writeFile(user / "lm.gram", "model");
        test::writeFile(user / "other.gram", "model");
    }

    ConfigLayers::Entries generated() const { return store.layers().generatedPatch(luna); }
    // Searches from the end, so the last of several entries with one key is returned. The pointer
    // leads into the given entries: with a temporary list it may be used only within the same full
    // expression.
    const ConfigValue* generatedValue(const ConfigLayers::Entries& entries, std::string_view key) const {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (entry->key == key) return &entry->value;
        return nullptr;
    }
    // Catches only this one error type. Others, such as YAMLError, pass through and are checked
    // with EXPECT_THROW instead.
    std::optional<LanguageModelSettingsError> errorOf(const std::function<void()>& operation) const {
        try {
            operation();
        } catch (const LanguageModelSettingsError& error) {
            return error;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(LanguageModelTest, FindsTheSchemaOrSaysWhy) {
    // No schema is named and there is no built default.yaml to take one from, so the error carries
    // no ID.
    auto error = errorOf([&] { store.setLanguageModel("lm"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, LanguageModelSettingsError::missingSchema(std::nullopt));
    EXPECT_EQ(error->description(), "未找到输入方案：尚未选择默认方案");

    // A default that isn't a plain schema ID counts as no default at all, so the error is again
    // without an ID. The same text given as an argument is reported back by name.
    test::writeFile(user / "build/default.yaml", "schema_list:\n  - schema: ../luna\n");
    EXPECT_EQ(errorOf([&] { store.setLanguageModel("lm"); }), LanguageModelSettingsError::missingSchema(std::nullopt));
    EXPECT_EQ(errorOf([&] { store.setLanguageModel("lm", "../luna"); }), LanguageModelSettingsError::missingSchema("../luna"));
    EXPECT_EQ(errorOf([&] { store.setLanguageModel("lm", "mars"); })->description(), "未找到输入方案：mars");

    // The user's copy decides, even when it names another schema.
    test::writeFile(user / "luna.schema.yaml", "schema:\n  schema_id: luna_user\n");
    EXPECT_EQ(errorOf([&] { store.resetLanguageModel("luna"); }), LanguageModelSettingsError::missingSchema("luna"));
    // A user copy that can't be parsed is an error of its own. The valid shared copy isn't used in
    // its place.
    test::writeFile(user / "luna.schema.yaml", "schema: [unclosed\n");
    EXPECT_THROW(store.setLanguageModel("lm", "luna"), YAMLError);
    fs::remove(user / "luna.schema.yaml");

    // With no schema named, the one listed in the built default.yaml is used.
    test::writeFile(user / "build/default.yaml", "schema_list:\n  - schema: luna\n");
    store.setLanguageModel("lm");
    EXPECT_EQ(*generatedValue(generated(), "grammar/language"), ConfigValue("lm"));

    // A schema of the system's RIME data folder, as librime builds it from there.
    store.setLanguageModel("lm", "terra_pinyin");
    const auto terra = store.layers().generatedPatch(ConfigTarget::schema("terra_pinyin"));
    EXPECT_EQ(*generatedValue(terra, "grammar/language"), ConfigValue("lm"));
}

TEST_F(LanguageModelTest, ChecksNamesAndModelFiles) {
    // The refused names have two dots in a row, a first character that is a dot, underscore or
    // hyphen, 201 characters, non-ASCII characters, a slash or a space. The accepted names below
    // show the other side: single dots, hyphens and underscores inside a name, and a length of
    // exactly 200.
    for (const std::string& name : std::vector<std::string>{"a..b", ".lm", "_lm", "-lm", std::string(201, 'a'), "模型", "lm/x", "lm x"}) {
        const auto error = errorOf([&] { store.setLanguageModel(name, "luna"); });
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(*error, LanguageModelSettingsError::invalidName(name));
    }
    EXPECT_EQ(errorOf([&] { store.setLanguageModel("a..b", "luna"); })->description(), "语言模型名称无效：a..b");
    EXPECT_EQ(errorOf([&] { store.setLanguageModel("absent", "luna"); })->description(),
              "未找到可用的本地语言模型：absent.gram");

    test::writeFile(shared / "zh.hans-1_v2.gram", "model");
    store.setLanguageModel("zh.hans-1_v2", "luna");  // only in the shared data directory
    test::writeFile(user / (std::string(200, 'b') + ".gram"), "m");
    store.setLanguageModel(std::string(200, 'b'), "luna");

    test::writeFile(shared / "good.gram", "model");
    // The user's copy hides the shared one even when it is empty, so the good shared model isn't
    // found.
    test::writeFile(user / "good.gram", "");
    EXPECT_EQ(errorOf([&] { store.setLanguageModel("good", "luna"); }), LanguageModelSettingsError::missingModel("good"));
    fs::remove(user / "good.gram");
    // A symbolic link isn't accepted as a model, although it leads to a file with contents.
    fs::create_symlink(shared / "good.gram", user / "good.gram");
    EXPECT_EQ(errorOf([&] { store.setLanguageModel("good", "luna"); }), LanguageModelSettingsError::missingModel("good"));
}

TEST_F(LanguageModelTest, EmptyNameOnlySwitchesTheModelOff) {
    store.setLanguageModel("lm", "luna");
    const auto before = generated();
    // With the model file gone, the next call succeeds only because an empty name needs no file.
    fs::remove(user / "lm.gram");
    store.setLanguageModel("", "luna");
    // Only the last entry, the model's name, changes to an empty text. The tuning values and their
    // record stay as they were.
    auto expected = before;
    expected.pop_back();
    expected.emplace_back("grammar/language", "");
    EXPECT_EQ(generated(), expected);
}

// Three of the six tuning values are given elsewhere: one by the schema, one by the imported layer
// and one by the build. The first two are not written again, but the build's 8 is copied into the
// generated layer, since the next build would otherwise lose it.
TEST_F(LanguageModelTest, SuppliesTuningValuesNothingElseGives) {
    test::writeFile(shared / "luna.schema.yaml", "schema:\n  schema_id: luna\ngrammar:\n  rear_penalty: -30\n");
    test::writeFile(user / "tovi/imported/luna.custom.yaml", "patch:\n  grammar/collocation_penalty: -10\n");
    test::writeFile(user / "build/luna.schema.yaml", "grammar:\n  collocation_max_length: 8\n");
    // An unrelated generated entry, which has to survive each choice and keep its place at the
    // front.
    store.layers().setGenerated(luna, "speller/auto_select", true);
    store.setLanguageModel("lm", "luna");

    auto entries = generated();
    EXPECT_EQ(keys(entries), (std::vector<std::string>{"speller/auto_select", "grammar/collocation_max_length",
                                                       "grammar/collocation_min_length", "grammar/non_collocation_penalty",
                                                       "grammar/weak_collocation_penalty", "tovi/_language_model_defaults",
                                                       "grammar/language"}));
    EXPECT_EQ(*generatedValue(entries, "grammar/collocation_max_length"), ConfigValue(8));
    EXPECT_EQ(*generatedValue(entries, "grammar/weak_collocation_penalty"), ConfigValue(-100));
    // The record holds each supplied value, the copied 8 as well as the defaults 2, -6 and -100,
    // and so has four entries.
    EXPECT_EQ(*generatedValue(entries, "tovi/_language_model_defaults"),
              ConfigValue::map({Entry("grammar/collocation_max_length", 8), Entry("grammar/collocation_min_length", 2),
                                Entry("grammar/non_collocation_penalty", -6),
                                Entry("grammar/weak_collocation_penalty", -100)}));

    // After a deploy the build holds the copied 8; the next choice gives the default.
    test::writeFile(user / "build/luna.schema.yaml", "grammar:\n  collocation_max_length: 8\n  language: lm\n");
    store.setLanguageModel("other", "luna");
    entries = generated();
    EXPECT_EQ(*generatedValue(entries, "grammar/collocation_max_length"), ConfigValue(6));
    EXPECT_EQ(entries.back(), Entry("grammar/language", "other"));
    // A new choice takes out the old record and name and puts them at the end again, the record
    // just before the name.
    EXPECT_EQ(entries[entries.size() - 2].key, "tovi/_language_model_defaults");
    EXPECT_EQ(entries.front().key, "speller/auto_select");
}

TEST_F(LanguageModelTest, ResetTakesBackOnlyWhatTheProgramSupplied) {
    store.setLanguageModel("lm", "luna");
    ASSERT_EQ(generated().size(), 8u);  // six values, the record, the model
    // The user edits one supplied value; another is rewritten as text of the same number.
    store.layers().updateGenerated(luna, [](ConfigLayers::Entries& entries) {
        for (auto& entry : entries) {
            if (entry.key == "grammar/rear_penalty") entry.value = ConfigValue(-25);
            // The supplied value was the number -14. Text that reads as the same number counts as
            // unchanged, so the next choice still treats it as the program's own and writes it as
            // a number again.
            if (entry.key == "grammar/collocation_penalty") entry.value = ConfigValue("-14.0");
        }
    });
    store.setLanguageModel("other", "luna");
    auto entries = generated();
    EXPECT_EQ(*generatedValue(entries, "grammar/rear_penalty"), ConfigValue(-25));
    EXPECT_EQ(*generatedValue(entries, "grammar/collocation_penalty"), ConfigValue(-14));
    const ConfigValue* record = generatedValue(entries, "tovi/_language_model_defaults");
    ASSERT_TRUE(record);
    // The edited -25 no longer equals the recorded value, so it now belongs to the user and leaves
    // the record. Five of the six entries remain.
    EXPECT_EQ((*record)["grammar/rear_penalty"], nullptr);
    EXPECT_EQ(record->entries()->size(), 5u);

    // Resetting and setting through the catalog's setting follow the same rules as the language
    // model calls.
    const SettingsStore::Setting grammar = *store.catalog().setting("grammar.language");
    store.reset(grammar, "luna");
    // The reset removes the five recorded values, the record and the name. The user's -25 is all
    // that stays.
    EXPECT_EQ(generated(), (ConfigLayers::Entries{Entry("grammar/rear_penalty", -25)}));
    store.set(ConfigValue("lm"), grammar, "luna");
    EXPECT_EQ(generated().back(), Entry("grammar/language", "lm"));
    // Choosing a model again doesn't overwrite the user's value with the default.
    EXPECT_EQ(*generatedValue(generated(), "grammar/rear_penalty"), ConfigValue(-25));
}

// The model may be in use through the generated layer, as in luna, or only through the build, as
// in mars. Venus names another model and must stay untouched.
TEST_F(LanguageModelTest, DisablingSwitchesOffEverySchemaUsingTheModel) {
    test::writeFile(shared / "mars.schema.yaml", "schema:\n  schema_id: mars\n");
    test::writeFile(shared / "venus.schema.yaml", "schema:\n  schema_id: venus\ngrammar:\n  language: other\n");
    test::writeFile(user / "build/mars.schema.yaml", "grammar:\n  language: lm\n");  // only in the build
    store.setLanguageModel("lm", "luna");

    EXPECT_EQ(errorOf([&] { store.disableLanguageModelReferences("../lm"); }), LanguageModelSettingsError::invalidName("../lm"));
    store.disableLanguageModelReferences("lm");
    EXPECT_EQ(generated().back(), Entry("grammar/language", ""));
    // Switching off writes just the empty name, without tuning values or a record.
    EXPECT_EQ(store.layers().generatedPatch(ConfigTarget::schema("mars")),
              (ConfigLayers::Entries{Entry("grammar/language", "")}));
    EXPECT_TRUE(store.layers().generatedPatch(ConfigTarget::schema("venus")).empty());

    // One schema that can't be examined stops everything before any write.
    store.setLanguageModel("lm", "luna");
    const auto before = generated();
    // This ID sorts after luna. If schemas were checked and written one by one, luna would already
    // be changed when this one fails.
    test::writeFile(shared / "zzz.schema.yaml", "schema:\n  schema_id: zzz\n");
    test::writeFile(user / "tovi/generated/zzz.yaml", "patch: [not, a, map]\n");
    EXPECT_THROW(store.disableLanguageModelReferences("lm"), ConfigLayers::LayerError);
    EXPECT_EQ(generated(), before);
}

// The layers a choice answers from are read under the layer lock: a value
// another writer's layer gives meanwhile is not supplied a second time.
TEST_F(LanguageModelTest, ReadsTheLayersItAnswersFromUnderTheLayerLock) {
    // Declared outside the block so that the thread can be joined after the lock is released.
    // Joining it while the lock is held would wait forever.
    std::optional<std::thread> chooser;
    {
        const FileLock held(store.layers().layerLockURL());
        chooser.emplace([&] { store.setLanguageModel("lm", "luna"); });
        // The layer is written only once the other thread is seen waiting, so the test doesn't
        // depend on timing: the choice can't have the lock before the new value is on disk.
        EXPECT_TRUE(test::someoneWaitsForLock(store.layers().layerLockURL()));
        test::writeFile(store.layers().importedURL(luna), "patch:\n  grammar/rear_penalty: -30\n");
    }
    chooser->join();
    const auto entries = generated();
    // The imported -30 was seen, so no default was written over it. The next check shows that a
    // value nobody gave was still supplied.
    EXPECT_EQ(generatedValue(entries, "grammar/rear_penalty"), nullptr);
    ASSERT_NE(generatedValue(entries, "grammar/collocation_penalty"), nullptr);
    EXPECT_EQ(*generatedValue(entries, "grammar/language"), ConfigValue("lm"));
}
