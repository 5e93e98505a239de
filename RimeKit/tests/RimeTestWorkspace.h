#pragma once

#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "TOVICore/Workspace/TOVIPaths.h"
#include "TOVICore/tests/TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tovi::test {

// The traits of a test engine on a user folder over the assembled shared data.
inline RimeTraits testTraits(const std::filesystem::path& userDir, const std::filesystem::path& logDir) {
    return RimeTraits{
        .sharedDataDir = sharedSupport(),
        .userDataDir = userDir,
        .logDir = logDir,
        .stagingDir = std::nullopt,
        .prebuiltDataDir = sharedSupport() / "build",
        .appName = "rime.tovi",
        .distributionName = "TOVI",
        .distributionCodeName = "TOVI",
        .distributionVersion = "test",
        .minLogLevel = 2,
    };
}

// The traits of a test engine typing into a user folder that `tovi` deployed:
// librime's shared and prebuilt data are the system's RIME data folder and its
// "build" folder, as the tool has them.
inline RimeTraits deployedTraits(const std::filesystem::path& userDir, const std::filesystem::path& logDir) {
    RimeTraits traits = testTraits(userDir, logDir);
    traits.sharedDataDir = TOVIPaths::rimeDataDir();
    traits.prebuiltDataDir = TOVIPaths::rimeDataDir() / "build";
    return traits;
}

enum class CandidatePages { first, all };

// The candidate texts for keys typed afresh on a schema, each key expected to
// be taken; the composition is cleared after.
inline std::vector<std::string> candidatesFor(RimeSession& session, const std::string& schemaID,
                                              const std::string& keys,
                                              CandidatePages pages = CandidatePages::first) {
    EXPECT_TRUE(session.selectSchema(schemaID));
    session.clearComposition();
    for (char key : keys) EXPECT_TRUE(session.processKey(RimeKey::keysymForCharacter(key), 0)) << key;
    std::vector<std::string> texts;
    do {
        for (const auto& candidate : session.context().candidates) texts.push_back(candidate.text);
    } while (pages == CandidatePages::all && !session.context().isLastPage && session.changePage(false));
    session.clearComposition();
    return texts;
}

// A temporary user folder over the assembled shared data whose default configuration
// lists only two installed schemas (so deploys are quick and complete), with
// the engine initialised on it and its notifications collected.
class RimeWorkspace {
public:
    // extraDefaultPatch: more lines for the "patch" map of default.custom.yaml.
    explicit RimeWorkspace(const std::string& extraDefaultPatch = "") {
        writeFile(userDir() / "default.custom.yaml",
                  "patch:\n"
                  "  schema_list:\n"
                  "    - schema: luna_pinyin\n"
                  "    - schema: double_pinyin_flypy\n" +
                      extraDefaultPatch);
        std::filesystem::create_directories(dir_ / "logs");
    }

    ~RimeWorkspace() {
        auto& engine = RimeEngine::shared();
        engine.finalize();
        MainQueue::shared().drain();
        engine.notificationHandler = nullptr;
    }

    std::filesystem::path userDir() const { return dir_ / "user"; }
    std::filesystem::path buildDir() const { return userDir() / "build"; }

    RimeTraits traits() const { return testTraits(userDir(), dir_ / "logs"); }

    RimeEngine& initialize() {
        auto& engine = RimeEngine::shared();
        engine.notificationHandler = [this](const RimeNotification& notification) {
            notifications.push_back(notification);
        };
        engine.initialize(traits());
        return engine;
    }

    RimeEngine& initializeAndDeploy() {
        auto& engine = initialize();
        engine.deployAndWait(true);
        pump();
        return engine;
    }

    void pump() { MainQueue::shared().pump(std::chrono::milliseconds(10)); }

    std::vector<RimeNotification> notifications;

private:
    TempDir dir_;
};

} // namespace tovi::test
