// The default script chosen through the settings model, as Fcitx 5 types it:
// the model writes the starting state of each schema's own switch, the tool
// deploys, and Fcitx 5's RIME engine loads the deploy.

#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using namespace test;
using namespace std::chrono_literals;

TEST(FrontendStartingStates, Fcitx5TypesTheDefaultScriptChosenThroughTheModel) {
    DesktopSession session;
    SettingsHome home;  // the bundle with the tool; the XDG folders stay the session's
    home.installBundle();
    writeFcitxProfile(true);
    const RimeFrontend fcitx{RimeFrontend::Kind::fcitx5};
    ScopedEnv userDir("TOVI_USER_DIR", fcitx.userDataDir().string());

    SettingsModel model;
    model.pauseAutoDeploy();
    const auto deploy = [&] {
        await(model.deploy(false), 180s);
        ASSERT_EQ(model.deployState().kind, SettingsModel::DeployState::Kind::succeeded)
            << model.deployState().message;
    };
    deploy();  // the workspace as shipped, so that the schema list is known

    RunningFramework framework(RimeFrontend::Kind::fcitx5);
    const auto client = TypingClient::open(RimeFrontend::Kind::fcitx5);
    for (const bool traditional : {true, false}) {
        model.updateFeatures([traditional](TOVIFeatures& features) { features.traditional = traditional; });
        EXPECT_TRUE(model.hasPendingChanges());
        deploy();
        fcitx.deploy();
        const std::string expected = traditional ? "中國" : "中国";
        EXPECT_TRUE(client->typeUntil("zhongguo", [&](const TypedState& state) {
            return !state.candidates.empty() && state.candidates.front() == expected;
        })) << expected << "\n" << framework.log();
    }
}

} // namespace
} // namespace tovi
