/*
 * Checks how SettingsModel looks for, offers, skips and installs releases, against a local
 * UpdateServer. The fixture publishes a signed manifest and an installer, and points the model at
 * them through environment variables that must be set before a model is made. Results reach the
 * tests in three ways: the model's state and notice, the state file on disk, and the server's hit
 * count, which shows whether a request was made at all. A development build and a distribution
 * build follow different rules, so many tests switch the model to the latter first.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Support/SHA256.h"
#include "TOVICore/tests/UpdateServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;

// A fixed present for the tests that replace the model's clock, so that the daily limit can be
// checked to the second.
const Date march1 = *parseISO8601("2025-03-01T08:00:00Z");

// The size is fixed at 4096, the length of the fixture's installer, so the two must change
// together or the manifest no longer describes the file.
std::string manifestText(const std::string& version, int build, const std::string& sha256) {
    return R"({"product": "tovi", "version": ")" + version + R"(", "build": )" + std::to_string(build) +
           R"(, "files": {"pkg": {"name": "TOVI-)" + version + R"(.pkg", "size": 4096, "sha256": ")" + sha256 +
           R"("}}})";
}

class SettingsModelUpdatesTests : public testing::Test {
protected:
    SettingsModelUpdatesTests() {
        // The members are all initialized by the time this body runs, so the key and the installer
        // can be used although the installer is declared last.
        publish("1.5.0", 120);
        server.put("/tovi/1.5.0/TOVI-1.5.0.pkg", installer);
        // A stand-in for the desktop's opener, to prove nothing is opened.
        writeFile(bin / "xdg-open", "#!/bin/sh\necho \"$@\" >> '" + (bin / "opened.log").string() + "'\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }

    void publish(const std::string& version, int build, const std::string& channel = "latest") {
        // The signature covers this exact text, so manifest and signature have to be replaced
        // together; a new manifest next to the old signature would not verify.
        const std::string text = manifestText(version, build, SHA256::ofData(installer));
        server.put("/tovi/" + channel + ".json", text);
        server.put("/tovi/" + channel + ".json.sig", key.signatureBase64(text) + "\n");
    }
    // Both helpers go through the file on disk, so a test can set up a state before the model
    // loads it and compare what was saved with what the model holds.
    void storeState(const AppUpdateState& state) { state.save(TOVIPaths(home.userDir())); }
    AppUpdateState storedState() { return AppUpdateState::load(TOVIPaths(home.userDir())); }

    SettingsHome home;
    SigningKey key;
    UpdateServer server;
    // The settings below read the server, the key and the bin folder, so those members must be
    // declared ahead of the ones that use them.
    ScopedEnv serverSetting{"TOVI_UPDATE_URL", server.root()};
    ScopedEnv keySetting{"TOVI_UPDATE_PUBLIC_KEY", key.publicKeyBase64()};
    TempDir bin;
    ScopedEnv path{"PATH", bin.path().string() + ":" + std::getenv("PATH")};
    const std::string installer = std::string(4096, 'p');
};

TEST_F(SettingsModelUpdatesTests, ADevelopmentBuildChecksOnlyWhenAsked) {
    SettingsModel model;
    ASSERT_FALSE(model.isDistributionBuild());
    await(model.refreshUpdates());
    EXPECT_EQ(server.hits(), 0);
    EXPECT_EQ(model.updateState(), AppUpdateState());

    await(model.checkForUpdates(true));
    EXPECT_EQ(model.updateNotice(), "开发版：最新正式版为 1.5.0 (120)");
    EXPECT_EQ(model.updateState(), storedState());
    EXPECT_TRUE(model.updateState().available);
    EXPECT_FALSE(model.updateChecking());

    publish("2.0.0-rc.1", 130);  // not for the stable channel
    await(model.checkForUpdates(true));
    EXPECT_EQ(model.updateNotice(), "开发版：没有更新的正式版");

    server.remove("/tovi/latest.json");
    // Kept to show that a failed check changes only the notice; the release found earlier and the
    // time of the last check stay as they were.
    const AppUpdateState before = model.updateState();
    await(model.checkForUpdates(true));
    EXPECT_EQ(model.updateNotice(), "检查失败：更新服务器返回 404");
    EXPECT_EQ(model.updateState(), before);
}

TEST_F(SettingsModelUpdatesTests, ADistributionBuildChecksOnceADay) {
    // The limit is one day, 86400 s, and is inclusive: after 86399 s nothing is asked, one second
    // later it is. Without a last check the model asks at once, and with autoCheck off it doesn't
    // ask however long ago the last check was.
    const struct {
        bool autoCheck;
        std::optional<int> secondsSinceLastCheck;
        bool checks;
    } cases[] = {
        {true, 86399, false},
        {true, 86400, true},
        {true, std::nullopt, true},
        {true, -60, false},  // a last check in the future
        {false, std::nullopt, false},
        {false, 200000, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::to_string(item.secondsSinceLastCheck.value_or(-1)) + (item.autoCheck ? " auto" : " manual"));
        AppUpdateState state;
        state.autoCheck = item.autoCheck;
        if (item.secondsSinceLastCheck) state.lastCheck = march1 - std::chrono::seconds(*item.secondsSinceLastCheck);
        // Saved before the model is made, as the model reads its state from this file.
        storeState(state);
        SettingsModel model;
        model.setDistributionBuildForTesting(true);
        model.clock = [] { return march1; };
        const int hits = server.hits();

        await(model.refreshUpdates());
        EXPECT_EQ(server.hits() > hits, item.checks);
        // The time is recorded only when a check ran. In the other cases the stored value lies
        // before or after march1, or is empty, so the comparison gives false.
        EXPECT_EQ(storedState().lastCheck == march1, item.checks);
        EXPECT_EQ(model.updateNotice(), std::nullopt);  // automatic checks never report
        EXPECT_EQ(model.updateState(), storedState());
    }
}

TEST_F(SettingsModelUpdatesTests, AUserCheckInADistributionBuildOffersTheReleaseOnTheCard) {
    SettingsModel model;
    model.setDistributionBuildForTesting(true);
    await(model.checkForUpdates(true));
    // The offer shows through the pending release in the state, so there is no notice as well; a
    // notice appears only when there is nothing to offer.
    EXPECT_EQ(model.updateNotice(), std::nullopt);
    ASSERT_TRUE(model.updateState().pending(model.currentVersion()));

    publish("0.0.1-beta", 1);
    await(model.checkForUpdates(true));
    EXPECT_EQ(model.updateNotice(), "已是最新版本");
}

TEST_F(SettingsModelUpdatesTests, ACheckWhileOneRunsIsDropped) {
    SettingsModel model;
    // Provokes a failure first, so that there is a notice whose survival can be checked below.
    server.remove("/tovi/latest.json");
    await(model.checkForUpdates(true));
    ASSERT_EQ(model.updateNotice(), "检查失败：更新服务器返回 404");
    publish("1.5.0", 120);
    const int hits = server.hits();

    const QFuture<void> automatic = model.checkForUpdates(false);
    // The second call returns a finished future at once and leaves the notice alone, even though
    // the user asked for it. Had it run as well, the server would count 4 hits instead of 2.
    const QFuture<void> asked = model.checkForUpdates(true);
    EXPECT_TRUE(asked.isFinished());
    EXPECT_EQ(model.updateNotice(), "检查失败：更新服务器返回 404");
    await(automatic);
    EXPECT_EQ(server.hits() - hits, 2);  // one manifest and its signature
    EXPECT_EQ(model.updateNotice(), "检查失败：更新服务器返回 404");
}

TEST_F(SettingsModelUpdatesTests, ASkippedReleaseComesBackWithAHigherBuild) {
    SettingsModel model;
    await(model.checkForUpdates(true));
    model.skipUpdate();
    // The skip is stored with version and build, so 1.5.0 (121) doesn't match it and is offered
    // again although the version is the same.
    EXPECT_EQ(model.updateState().skipped, "1.5.0 (120)");
    EXPECT_EQ(storedState().skipped, "1.5.0 (120)");
    EXPECT_FALSE(model.updateState().pending(model.currentVersion()));

    publish("1.5.0", 121);
    await(model.checkForUpdates(true));
    const auto offered = model.updateState().pending(model.currentVersion());
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->build, 121);
}

TEST_F(SettingsModelUpdatesTests, TheBetaSwitchStartsTheChannelAfresh) {
    SettingsModel model;
    model.clock = [] { return march1; };
    await(model.checkForUpdates(true));
    model.skipUpdate();
    model.setAutoUpdate(false);
    EXPECT_FALSE(storedState().autoCheck);

    // What was found, skipped and timed belongs to the old channel and is cleared. The switch for
    // automatic checks is the user's own choice and stays off.
    model.setReceiveBeta(true);
    const AppUpdateState beta = storedState();
    EXPECT_TRUE(beta.receiveBeta);
    EXPECT_FALSE(beta.skipped);
    EXPECT_FALSE(beta.available);
    EXPECT_FALSE(beta.lastCheck);
    EXPECT_FALSE(beta.autoCheck);
    EXPECT_EQ(model.updateState(), beta);

    // The same value leaves the record alone, yet clears the notice and writes the file.
    server.remove("/tovi/latest-beta.json");
    await(model.checkForUpdates(true));
    ASSERT_TRUE(model.updateNotice());
    const fs::path file = AppUpdateState::file(TOVIPaths(home.userDir()));
    // An atomic write puts a new file in place of the old one, so a changed inode proves a write
    // that equal contents could not show.
    const ino_t written = inode(file);
    model.setReceiveBeta(true);
    EXPECT_EQ(model.updateNotice(), std::nullopt);
    EXPECT_EQ(storedState(), beta);
    EXPECT_NE(inode(file), written);  // replaced by an atomic write
}

TEST_F(SettingsModelUpdatesTests, AChannelThatCantBeSavedIsReportedAndUndone) {
    // A plain file where the folder should be makes saving fail. The switch must then go back, so
    // that the model doesn't show a channel that was not stored.
    writeFile(home.userDir() / "tovi", "in the way");
    SettingsModel model;
    model.setReceiveBeta(true);
    EXPECT_EQ(model.updateNotice(), "无法保存更新通道");
    EXPECT_FALSE(model.updateState().receiveBeta);
}

TEST_F(SettingsModelUpdatesTests, InstallingNeedsADistributionBuildAndARelease) {
    SettingsModel model;
    await(model.checkForUpdates(true));
    // Read after the check, so a download started by either refused call would show as an extra
    // hit.
    const int hits = server.hits();
    EXPECT_TRUE(model.installUpdate().isFinished());  // a development build never installs
    model.setDistributionBuildForTesting(true);
    model.skipUpdate();
    EXPECT_TRUE(model.installUpdate().isFinished());  // nothing on offer
    EXPECT_EQ(model.updateProgress(), std::nullopt);
    EXPECT_EQ(server.hits(), hits);
}

TEST_F(SettingsModelUpdatesTests, AnInstallerWithoutATrustedSignatureIsNeverOpened) {
    SettingsModel model;
    model.setDistributionBuildForTesting(true);
    await(model.checkForUpdates(true));
    std::vector<std::optional<double>> progress;
    // Connected only after the check, so the list holds the installation's progress alone: 0 at
    // the start and empty at the end.
    QObject::connect(&model, &SettingsModel::updateProgressChanged,
                     [&] { progress.push_back(model.updateProgress()); });

    const QFuture<void> install = model.installUpdate();
    // Set before the call returns, without a turn of the event loop, which is also what lets the
    // second call see that an installation is under way.
    EXPECT_EQ(model.updateProgress(), 0.0);
    EXPECT_TRUE(model.installUpdate().isFinished());  // one installation at a time
    await(install);

    EXPECT_EQ(model.updateNotice(), "更新失败：安装包签名不可信：没有签名");
    EXPECT_EQ(model.updateProgress(), std::nullopt);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), std::nullopt);
    // The file arrives whole, with the size and hash the manifest promises, and stays in the
    // cache. The installation fails only afterwards, because the 4096 letters carry no signature.
    EXPECT_TRUE(fs::exists(home.userDir() / "tovi/cache/updates/TOVI-1.5.0.pkg"));
    // Gives a wrongly started opener time to write its log before the test looks for it.
    pump(200ms);
    EXPECT_FALSE(fs::exists(bin / "opened.log"));
}

} // namespace
} // namespace tovi
