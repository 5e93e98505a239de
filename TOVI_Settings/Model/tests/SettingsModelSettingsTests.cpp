/*
 * Drives a SettingsModel against the files of a SettingsHome and checks both the model's state and
 * what reaches the disk. Settings, schemas and colour schemes go through the model into its store
 * and are read back through the config layers, while feature flags are read back with
 * TOVIFeatures::load. Revision, change count, pending flag and last error form the bookkeeping
 * that these writes share. Where a deploy would disturb that state, a test calls pauseAutoDeploy
 * before writing; where timing or threads matter, it pumps the event loop until the model reports.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"
#include "TOVI_Settings/Model/tests/NotificationRecorder.h"

#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/ConfigTarget.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The home is a fixture member, so it is built before the model a test body creates and outlives
// it.
class SettingsModelSettingsTests : public testing::Test {
protected:
    // The lookup runs once, with the first model passed in; later calls return that same setting
    // whichever model they name. The result is dereferenced unchecked, so the catalog has to know
    // menu.page_size.
    const SettingCatalog::Setting& pageSize(const SettingsModel& model) {
        static const auto setting = model.catalog().setting("menu.page_size");
        return *setting;
    }
    // For "tovi" this gives tovi/generated/tovi.yaml, the file that
    // generatedPatch(ConfigTarget::frontend()) reads back below.
    fs::path generated(const std::string& name) const { return home.userDir() / "tovi/generated" / (name + ".yaml"); }
    // Keeps the entries' order, so a comparison with the result also checks where a patch puts new
    // entries.
    std::vector<std::string> keys(const ConfigLayers::Entries& entries) {
        std::vector<std::string> result;
        for (const auto& entry : entries) result.push_back(entry.key);
        return result;
    }

    SettingsHome home;
};

// A write that succeeds clears the earlier error, sets the pending flag and raises the change
// count by one. A write that fails replaces the error and leaves the flag and the count alone. The
// revision rises by one either way.
TEST_F(SettingsModelSettingsTests, WritesKeepTheBookkeeping) {
    const struct Case {
        const char* name;
        bool pendingBefore;
        // Puts a plain file where the tovi folder belongs, so that a valid value still can't be
        // written.
        bool toviIsAFile;
        std::function<void(SettingsModel&, const SettingCatalog::Setting&)> write;
        // Without a text the write has to succeed.
        std::optional<std::string> error;  // "*": any text
    } cases[] = {
        {"a value while changes are pending", true, false,
         [](SettingsModel& model, const auto& setting) { model.set(ConfigValue(7), setting); }, std::nullopt},
        {"a value out of range", false, false,
         [](SettingsModel& model, const auto& setting) { model.set(ConfigValue(11), setting); },
         "value out of range for menu.page_size"},
        {"a write where the tovi folder is a file", true, true,
         [](SettingsModel& model, const auto& setting) { model.set(ConfigValue(7), setting); }, "*"},
        {"a reset", false, false, [](SettingsModel& model, const auto& setting) { model.reset(setting); },
         std::nullopt},
        {"an empty schema list", false, false,
         [](SettingsModel& model, const auto&) { model.setEnabledSchemas({}); }, std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // A home per case, so that a file put in the way or a value written by one case isn't
        // there for the next. It has to come before the model, which works in it.
        SettingsHome caseHome;
        if (item.toviIsAFile) writeFile(caseHome.userDir() / "tovi", "in the way");
        SettingsModel model;
        model.pauseAutoDeploy();
        if (item.pendingBefore) model.setHasPendingChanges(true);
        model.setLastError("earlier");
        // Read after the setup, so that the differences checked below come from item.write alone.
        const int changes = model.changeCount();
        const int revision = model.revision();

        item.write(model, pageSize(model));

        EXPECT_EQ(model.revision(), revision + 1);
        if (!item.error) {
            EXPECT_EQ(model.lastError(), std::nullopt);
            EXPECT_TRUE(model.hasPendingChanges());
            EXPECT_EQ(model.changeCount(), changes + 1);
        } else {
            ASSERT_TRUE(model.lastError());
            if (*item.error != "*") {
                EXPECT_EQ(*model.lastError(), *item.error);
            }
            // For the "*" case this is the whole check on the text: the failure's own message has
            // taken the place of the old one.
            EXPECT_NE(*model.lastError(), "earlier");
            // A failure neither sets nor clears the flag: it stays false for the value out of
            // range and true for the blocked folder.
            EXPECT_EQ(model.hasPendingChanges(), item.pendingBefore);
            EXPECT_EQ(model.changeCount(), changes);
            // With tovi being a file nothing can exist below it, so the check would prove nothing
            // there. For a refused value it shows that validation comes before the file is
            // created.
            if (!item.toviIsAFile) {
                EXPECT_FALSE(fs::exists(caseHome.userDir() / "tovi/generated/default.yaml"));
            }
        }
    }
}

// setAll returns how many values were written and goes on after a failure. Its error outlives
// later successes, unlike the error of a single set, which the next successful write clears.
TEST_F(SettingsModelSettingsTests, ABatchKeepsTheErrorsOfItsUnwrittenValues) {
    SettingsModel model;
    model.pauseAutoDeploy();
    const auto& setting = pageSize(model);
    const int revision = model.revision();
    // The failure in the middle isn't cleared by the success after it.
    EXPECT_EQ(model.setAll({{ConfigValue(7), setting}, {ConfigValue(11), setting}, {ConfigValue(6), setting}}), 2);
    // The account counts 2 written and 1 unwritten, then gives the setting's title and the reason.
    // That reason is worded for the user, while a single set reports the same failure as "value
    // out of range for menu.page_size".
    const std::string account = "2 项修改已写入，1 项未写入：" + setting.title + "：取值超出允许的范围";
    EXPECT_EQ(model.lastError(), account);
    EXPECT_TRUE(model.hasPendingChanges());
    // Only a rise is required here; by how many steps a batch moves the revision is left open.
    EXPECT_GT(model.revision(), revision);
    // The values are applied in order: 7 is written, 11 refused, 6 written, so 6 is what remains.
    EXPECT_EQ(model.store().value(setting), ConfigValue(6));

    // Later writes that succeed leave it on screen: only the user dismisses it.
    model.set(ConfigValue(4), setting);
    EXPECT_EQ(model.setAll({{ConfigValue(5), setting}}), 1);
    EXPECT_EQ(model.lastError(), account);
    // Another failure replaces it, and a success then clears that one as usual.
    model.set(ConfigValue(12), setting);
    // The text of the single failure, not the account: a new error takes over even from one that
    // successes leave standing.
    EXPECT_EQ(model.lastError(), "value out of range for menu.page_size");
    model.set(ConfigValue(4), setting);
    EXPECT_EQ(model.lastError(), std::nullopt);

    // A batch in which nothing could be written returns 0. Once its error is dismissed, a batch
    // that succeeds must not bring it back.
    EXPECT_EQ(model.setAll({{ConfigValue(11), setting}}), 0);
    model.dismissError();
    EXPECT_EQ(model.setAll({{ConfigValue(5), setting}}), 1);
    EXPECT_EQ(model.lastError(), std::nullopt);
}

TEST_F(SettingsModelSettingsTests, AnEmptySchemaListIsWrittenAsSuch) {
    SettingsModel model;
    model.pauseAutoDeploy();
    model.setEnabledSchemas({"luna_pinyin"});
    // Replaces a list that had one schema, so the empty list can't be mistaken for a value that
    // was simply not written yet.
    model.setEnabledSchemas({});
    const auto schemaList = model.store().layers().generatedValue(ConfigTarget::defaultConfig(), "schema_list");
    // Tells an absent value from an empty list: clearing the list must store an empty one, not
    // remove the key.
    ASSERT_TRUE(schemaList);
    EXPECT_EQ(*schemaList, ConfigValue(ConfigValue::List{}));
    EXPECT_TRUE(model.store().pendingSchemas().empty());
}

// Pending changes start a 400 ms wait at 0 and the write comes at about 250 ms. If the write
// restarts the wait, the deploy starts near 650 ms, 0.4 s after the write; if it didn't, the
// deploy would start near 400 ms, only 0.15 s after it.
TEST_F(SettingsModelSettingsTests, ASuccessfulWriteRestartsTheWaitForTheDeploy) {
    SettingsModel model;
    model.autoDeployDelay = 400ms;
    const Clock::time_point start = Clock::now();
    double deployStarted = -1;
    QObject::connect(&model, &SettingsModel::deployStateChanged, [&] {
        // Keeps the first state change, the start of the deploy; the changes that follow as it
        // runs and ends must not overwrite the time.
        if (deployStarted < 0) deployStarted = secondsSince(start);
    });
    model.setHasPendingChanges(true);
    pump(250ms);
    // Taken before the write, so time spent in set can only lengthen the measured wait and not
    // make the check below fail.
    const double written = secondsSince(start);
    model.set(ConfigValue(7), pageSize(model));
    ASSERT_TRUE(waitUntil([&] { return deployStarted >= 0; }));
    // Leaves 20 ms of slack under the 400 ms delay.
    EXPECT_GE(deployStarted - written, 0.38);
}

TEST_F(SettingsModelSettingsTests, TheUserSchemeReplacesItselfAndLeavesOtherEntries) {
    // The record mixes what must go with lookalikes that must stay. The path below tovi_custom/
    // and the exact key style/color_scheme are replaced, but tovi_custom_night and
    // style/color_scheme_x only share a prefix with them, so a plain prefix match would lose them.
    writeFile(generated("tovi"),
              "patch:\n"
              "  \"preset_color_schemes/tovi_custom/back_color\": \"0xFF000000\"\n"
              "  \"preset_color_schemes/tovi_custom_night\": {name: Night}\n"
              "  \"style/color_scheme\": aqua\n"
              "  \"style/color_scheme_x\": kept\n"
              "  \"style/font_point\": 15\n");
    SettingsModel model;
    model.pauseAutoDeploy();
    PanelTheme theme = PanelTheme::fallback();
    theme.backColor = ThemeColor{1, 0.5, 0, 1};
    model.customizeScheme(theme);
    theme.textColor = ThemeColor{0, 0, 1, 1};
    // The second call has to replace the first one's entries; otherwise the keys below would
    // appear twice.
    model.customizeScheme(theme);

    EXPECT_TRUE(model.hasPendingChanges());
    // One step for each of the two customizeScheme calls.
    EXPECT_EQ(model.revision(), 2);
    const auto entries = model.store().layers().generatedPatch(ConfigTarget::frontend());
    // Entries that are kept come first in their old order, and the three new ones are appended.
    // The indexes 3, 4 and 5 used below rest on this order.
    EXPECT_EQ(keys(entries), (std::vector<std::string>{"preset_color_schemes/tovi_custom_night", "style/color_scheme_x",
                                                       "style/font_point", "preset_color_schemes/tovi_custom",
                                                       "style/color_scheme", "style/color_scheme_dark"}));
    const ConfigValue& scheme = entries[3].value;
    ASSERT_TRUE(scheme.entries());
    std::vector<std::string> schemeKeys;
    for (const auto& entry : *scheme.entries()) schemeKeys.push_back(entry.key);
    EXPECT_EQ(schemeKeys, (std::vector<std::string>{
                              "name", "author", "color_format", "back_color", "border_color", "preedit_back_color",
                              "text_color", "hilited_text_color", "hilited_back_color", "candidate_text_color",
                              "comment_text_color", "label_color", "hilited_candidate_back_color",
                              "hilited_candidate_text_color", "hilited_comment_text_color",
                              "hilited_candidate_label_color"}));
    EXPECT_EQ(*scheme["name"], ConfigValue("我的配色"));
    EXPECT_EQ(*scheme["author"], ConfigValue("TOVI Settings"));
    EXPECT_EQ(*scheme["color_format"], ConfigValue("argb"));
    // Components are given as red, green, blue, alpha from 0 to 1 and written as alpha, red,
    // green, blue in hex. So {1, 0.5, 0, 1} becomes FF FF 80 00, with 0.5 × 255 = 127.5 rounded up
    // to 128, or 0x80.
    EXPECT_EQ(*scheme["back_color"], ConfigValue("0xFFFF8000"));
    EXPECT_EQ(*scheme["text_color"], ConfigValue("0xFF0000FF"));
    EXPECT_EQ(entries[4].value, ConfigValue("tovi_custom"));
    // The dark variant names the same scheme, so the user's colours apply in both appearances.
    EXPECT_EQ(entries[5].value, ConfigValue("tovi_custom"));
}

TEST_F(SettingsModelSettingsTests, SwitchesComeFromTheMainSchemaAsDeployed) {
    SettingsModel model;
    model.pauseAutoDeploy();
    // The first schema in the list is the main one. double_pinyin gets a built file too, whose
    // switch "other" must not show up.
    model.setEnabledSchemas({"luna_pinyin", "double_pinyin"});
    EXPECT_TRUE(model.availableSwitches().empty());  // not deployed yet

    writeFile(home.userDir() / "build/double_pinyin.schema.yaml", "switches:\n  - {name: other, states: [a, b]}\n");
    writeFile(home.userDir() / "build/luna_pinyin.schema.yaml",
              "switches:\n"
              "  - {name: ascii_mode, states: [中文, 西文]}\n"
              "  - {name: zh_variant, states: [甲, 乙]}\n"
              "  - {name: nested, states: [单, [x]]}\n"
              "  - {name: lonely}\n"
              "  - {options: [a, b], states: [A, B]}\n"
              "  - {name: [not, text], states: [x]}\n"
              "  - {name: emoji, states: [无, 有]}\n");
    model.setRevision(model.revision() + 1);  // as the deploy that built them does
    // ascii_mode and emoji get fixed labels instead of their states. zh_variant takes its second
    // state; nested has a list there, so its first state, 单, is used. lonely has no states and
    // shows its own name. The entry with options and the one whose name is a list are dropped,
    // since neither has a name in text form.
    EXPECT_EQ(model.availableSwitches(), (std::vector<std::pair<std::string, std::string>>{
                                             {"ascii_mode", "中英文"},
                                             {"zh_variant", "乙"},
                                             {"nested", "单"},
                                             {"lonely", "lonely"},
                                             {"emoji", "Emoji"}}));

    // A switches value that isn't a list gives no switches rather than an error.
    writeFile(home.userDir() / "build/luna_pinyin.schema.yaml", "switches: not a list\n");
    model.setRevision(model.revision() + 1);
    EXPECT_TRUE(model.availableSwitches().empty());
}

TEST_F(SettingsModelSettingsTests, LanguageModelsAreRegularNonEmptyGramFilesOfBothFolders) {
    // Set up before the model, which takes its shared folder from TOVI_SHARED_DIR; the ASSERT
    // below confirms that it did.
    TempDir shared;
    ScopedEnv sharedDir("TOVI_SHARED_DIR", shared.path().string());
    const fs::path user = home.userDir();
    writeFile(user / "b.gram", "model");
    writeFile(user / "a.gram", "model");
    writeFile(user / "upper.GRAM", "model");
    writeFile(user / "empty.gram", "");
    fs::create_symlink(user / "a.gram", user / "link.gram");
    fs::create_directories(user / "folder.gram");
    // Gives the folder some content, so that it is left out for being a folder and not for being
    // empty.
    writeFile(user / "folder.gram/inner", "x");
    writeFile(shared / "a.gram", "model");
    writeFile(shared / "z.gram", "model");

    SettingsModel model;
    ASSERT_EQ(model.paths().sharedDataDir, shared.path());
    // Names come sorted and without their extension, and a.gram, present in both folders, is
    // listed once. The upper-case extension, the empty file, the symlink and the folder are left
    // out.
    EXPECT_EQ(model.gramModels(), (std::vector<std::string>{"a", "b", "z"}));
}

TEST_F(SettingsModelSettingsTests, TheFrontendIsDetectedOnAWorkerOneDetectionAtATime) {
    using State = FrontendStatus::State;
    SettingsModel model;
    // The model detects once as it starts; then forget what it found.
    ASSERT_TRUE(waitUntil([&] { return model.frontendStatus().has_value(); }));
    // Done before the signal is connected, so forgetting the first status isn't counted in
    // announced.
    model.setFrontendStatus(std::nullopt);
    int announced = 0;
    QObject::connect(&model, &SettingsModel::frontendStatusChanged, [&] { ++announced; });

    // Each detection waits until the test lets it end, and reports the next state.
    std::mutex mutex;
    std::condition_variable released;
    // allowed, started and threads are shared with the detecting thread and guarded by mutex while
    // detections run.
    int allowed = 0, started = 0;
    std::vector<std::thread::id> threads;
    const std::vector<State> states{State::notRunning, State::engineDisabled, State::engineEnabled};
    model.detectFrontend = [&] {
        std::unique_lock lock(mutex);
        threads.push_back(std::this_thread::get_id());
        const int index = started++;
        // Detection 0 goes on once allowed is 1, detection 1 once it is 2, so one release lets
        // exactly one of them finish. The wait gives up the lock, which lets release and
        // startedCount take it meanwhile.
        released.wait(lock, [&] { return allowed > index; });
        return FrontendStatus{states.at(size_t(index)), RimeFrontend{RimeFrontend::Kind::fcitx5}, "中州韵"};
    };
    const auto release = [&] {
        std::lock_guard lock(mutex);
        ++allowed;
        released.notify_all();
    };
    const auto startedCount = [&] {
        std::lock_guard lock(mutex);
        return started;
    };

    // Asked three times while the first detection runs: one more follows it.
    model.refreshFrontendStatus();
    model.refreshFrontendStatus();
    model.refreshFrontendStatus();
    ASSERT_TRUE(waitUntil([&] { return startedCount() == 1; }));
    // The first detection is still held, so a refresh must not have blocked or invented a status.
    EXPECT_FALSE(model.frontendStatus());
    release();
    ASSERT_TRUE(waitUntil([&] { return model.frontendStatus().has_value(); }));
    EXPECT_EQ(model.frontendStatus()->state, State::notRunning);
    ASSERT_TRUE(waitUntil([&] { return startedCount() == 2; }));
    release();
    ASSERT_TRUE(waitUntil([&] { return model.frontendStatus()->state == State::engineDisabled; }));
    // Three requests led to two detections and two announcements: notRunning, then engineDisabled.
    EXPECT_EQ(announced, 2);
    for (const std::thread::id thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
    // The same status again announces nothing.
    model.setFrontendStatus(model.frontendStatus());
    EXPECT_EQ(announced, 2);

    // A detection that fails as a whole leaves what was known; the one asked
    // for meanwhile (with the detection of that moment) still follows. A third
    // run of the first detection would wait for ever, and nothing would follow.
    model.detectFrontend = []() -> FrontendStatus { throw std::runtime_error("no bus"); };
    model.refreshFrontendStatus();
    // Swapped in while the failing detection may still be running, which is why a detection has to
    // use the function that was set when its turn began.
    model.detectFrontend = [] {
        return FrontendStatus{State::engineEnabled, RimeFrontend{RimeFrontend::Kind::ibus}, "Rime"};
    };
    model.refreshFrontendStatus();
    ASSERT_TRUE(waitUntil([&] { return model.frontendStatus()->state == State::engineEnabled; }));
    // One more than before, for engineEnabled; the failed detection announced nothing.
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(startedCount(), 2);
}

TEST_F(SettingsModelSettingsTests, AFeatureChangeIsSavedAndAnnouncedOnce) {
    NotificationRecorder recorder;
    SettingsModel model;
    const TOVIPaths paths(home.userDir());
    // Pumps the event loop before counting, so that a late or doubled notification would be seen.
    // The count runs over the whole test: 1, still 1, then 2.
    const auto announced = [&] {
        pump(150ms);
        return recorder.count(std::string(TOVIFeatures::changedNotification));
    };

    model.setUsageStats(true);
    EXPECT_TRUE(TOVIFeatures::load(paths).usageStats);
    EXPECT_EQ(announced(), 1u);
    EXPECT_EQ(model.revision(), 1);
    model.setUsageStats(true);  // no change: nothing saved, nothing announced
    EXPECT_EQ(announced(), 1u);
    EXPECT_EQ(model.revision(), 1);
    model.updateFeatures([](TOVIFeatures& features) { features.menuHoldKey = ModifierHold::Key::commandRight; });
    EXPECT_EQ(TOVIFeatures::load(paths).menuHoldKey, ModifierHold::Key::commandRight);
    EXPECT_EQ(announced(), 2u);
    // Neither usageStats nor menuHoldKey is part of the input method's config, so there is nothing
    // to deploy.
    EXPECT_FALSE(model.hasPendingChanges());
}

// The default script and punctuation also become the starting states of the
// pending schemas' switches, which the desktop's RIME frontend reads, and a
// schema enabled later starts as they say.
TEST_F(SettingsModelSettingsTests, DefaultScriptAndPunctuationBecomeTheSchemasStartingStates) {
    home.installBundle();  // the shared data, with the schemas' sources
    SettingsModel model;
    model.pauseAutoDeploy();
    model.setEnabledSchemas({"luna_pinyin", "pinyin_simp"});
    // Reads what the model itself generated for a schema's switch, found by name. nullopt means
    // that the model wrote no starting state, not that the state is 0.
    const auto reset = [&](const std::string& schema, const std::string& switchName) {
        return model.store().layers().generatedValue(ConfigTarget::schema(schema),
                                                     "switches/@name=" + switchName + "/reset");
    };
    // Enabled while the choice is Simplified and Chinese punctuation.
    EXPECT_EQ(reset("luna_pinyin", "simplification"), ConfigValue(1));
    EXPECT_EQ(reset("luna_pinyin", "ascii_punct"), std::nullopt);
    // Cleared so that the flag checked after the next change can only come from that change.
    model.setHasPendingChanges(false);

    model.updateFeatures([](TOVIFeatures& features) { features.traditional = true; });
    EXPECT_EQ(reset("luna_pinyin", "simplification"), ConfigValue(0));
    EXPECT_EQ(reset("pinyin_simp", "simplification"), std::nullopt);  // no script switch
    EXPECT_TRUE(model.hasPendingChanges());

    model.updateFeatures([](TOVIFeatures& features) { features.asciiPunct = true; });
    EXPECT_EQ(reset("luna_pinyin", "ascii_punct"), ConfigValue(1));
    EXPECT_EQ(reset("pinyin_simp", "ascii_punct"), ConfigValue(1));
    // Writing the punctuation must leave the script's state, written earlier, as it was.
    EXPECT_EQ(reset("luna_pinyin", "simplification"), ConfigValue(0));

    // Other flags write no schema; a schema enabled now starts Traditional with ASCII punctuation.
    model.setHasPendingChanges(false);
    model.updateFeatures([](TOVIFeatures& features) { features.draftLayer = true; });
    EXPECT_FALSE(model.hasPendingChanges());
    // The list is given in full; double_pinyin is the only new schema and picks up both choices, 0
    // for Traditional and 1 for ASCII punctuation.
    model.setEnabledSchemas({"luna_pinyin", "pinyin_simp", "double_pinyin"});
    EXPECT_EQ(reset("double_pinyin", "simplification"), ConfigValue(0));
    EXPECT_EQ(reset("double_pinyin", "ascii_punct"), ConfigValue(1));
    EXPECT_EQ(model.lastError(), std::nullopt);
}

// The permission belongs to the host of the base URL. A new path on that host keeps it, while
// another host, or text from which no host can be read, withdraws it.
TEST_F(SettingsModelSettingsTests, RemoteProcessingIsAllowedForOneHostOnly) {
    const struct {
        const char* name;
        std::string baseURL;
        // Gives the permission in the same update that changes the host; it is withdrawn all the
        // same.
        bool allowAgain;
        bool allowed;
    } cases[] = {
        {"another path", "https://api.example.com/v2", false, true},
        {"another host", "https://other.example.com/v1", false, false},
        {"text that is no URL", "http://[oops", false, false},
        {"text without a host", "api.example.com", false, false},
        {"allowed again with a new host", "https://third.example.com/v1", true, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        SettingsHome caseHome;
        SettingsModel model;
        model.updateFeatures([](TOVIFeatures& features) { features.aiBaseURL = "https://api.example.com/v1"; });
        // Has to be an update of its own after the URL is set: permission given together with a
        // new host is dropped, as the last case shows.
        model.updateFeatures([](TOVIFeatures& features) { features.aiRemoteAllowed = true; });
        ASSERT_TRUE(TOVIFeatures::load(model.paths()).aiRemoteAllowed);
        model.updateFeatures([&](TOVIFeatures& features) {
            features.aiBaseURL = item.baseURL;
            if (item.allowAgain) features.aiRemoteAllowed = true;
        });
        const TOVIFeatures saved = TOVIFeatures::load(model.paths());
        // The text is saved as entered even when it is no URL; only the permission depends on the
        // host.
        EXPECT_EQ(saved.aiBaseURL, item.baseURL);
        EXPECT_EQ(saved.aiRemoteAllowed, item.allowed);
    }
}

TEST_F(SettingsModelSettingsTests, AFeatureRecordThatCantBeSavedIsReported) {
    // A plain file in place of the tovi folder makes the save fail.
    writeFile(home.userDir() / "tovi", "in the way");
    NotificationRecorder recorder;
    SettingsModel model;
    model.setUsageStats(true);
    EXPECT_TRUE(model.lastError());
    // The revision still moves after a failed save, as it does for a failed settings write.
    EXPECT_EQ(model.revision(), 1);
    pump(150ms);
    // Nothing may be announced, since a listener that reloaded the record wouldn't find the
    // change.
    EXPECT_TRUE(recorder.names.empty());
}

} // namespace
} // namespace tovi
