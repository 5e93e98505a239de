// What the user types through the desktop's real frameworks after a change
// made with tovi, while another application holds a RIME session.

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/tests/FrontendHarness/FrontendHarness.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

using namespace tovi;
using namespace tovi::test;
namespace fs = std::filesystem;
using Kind = RimeFrontend::Kind;

namespace {

bool listShown(const TypedState& state) { return !state.candidates.empty(); }

std::string inFolder(const fs::path& folder) { return " --user-dir " + quoted(folder) + " --shared-dir " + quoted(sharedSupport()); }

class FrontendEndToEnd : public testing::TestWithParam<Kind> {
protected:
    FrontendEndToEnd() {
        if (GetParam() == Kind::fcitx5) writeFcitxProfile(true);
        else writeIBusPreloadEngines({"rime"});
    }

    RimeFrontend frontend() const { return {GetParam()}; }
    std::string name() const { return std::string(frontend().name()); }
    // Fcitx 5 answers once its engine has begun the reload; IBus only takes the request.
    std::string reloadedLine() const {
        return "input method: " + name() + (GetParam() == Kind::ibus ? " was asked to reload\n" : " reloaded\n");
    }
    fs::path folder() const { return frontend().userDataDir(); }

    DesktopSession session;
};

} // namespace

TEST_P(FrontendEndToEnd, APageSizeSetWithToviShowsInEveryApplicationAtOnce) {
    const auto first = runTovi("deploy" + inFolder(folder()));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("\ninput method: " + name() +
                             " is not running; the change takes effect when it next starts\n"),
              std::string::npos)
        << first.out;

    RunningFramework framework(GetParam());
    // This application keeps its RIME session through what follows.
    auto holder = TypingClient::open(GetParam());
    ASSERT_TRUE(holder->typeUntil("zhongguo", listShown)) << framework.log();
    const size_t before = holder->state().candidates.size();
    ASSERT_NE(before, 7u);

    const auto set = runTovi("set menu.page_size 7 --deploy" + inFolder(folder()));
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "menu.page_size → 7\ndeploy: ok\n" + reloadedLine());

    const auto sevenShown = [](const TypedState& state) { return state.candidates.size() == 7; };
    auto another = TypingClient::open(GetParam());
    EXPECT_TRUE(another->typeUntil("zhongguo", sevenShown)) << framework.log();
    EXPECT_TRUE(holder->typeUntil("zhongguo", sevenShown)) << framework.log();
}

TEST_P(FrontendEndToEnd, TheSimplifiedFirstSchemaListTypesSimplifiedCharacters) {
    RunningFramework framework(GetParam());
    const auto deployed = runTovi("deploy" + inFolder(folder()));
    ASSERT_EQ(deployed.status, 0) << deployed.err;
    EXPECT_NE(deployed.out.find("\n" + reloadedLine()), std::string::npos) << deployed.out;

    auto client = TypingClient::open(GetParam());
    ASSERT_TRUE(client->typeUntil("zhongguo", [](const TypedState& state) {
        return !state.candidates.empty() && state.candidates.front() == "中国";
    })) << (client->state().candidates.empty() ? "" : client->state().candidates.front());
    client->type(" ");
    EXPECT_TRUE(eventually([&] { return client->state().committed == "中国"; }, std::chrono::seconds(10)))
        << client->state().committed;
}

TEST_P(FrontendEndToEnd, SyncGoesThroughTheRunningFrameworkThatHoldsTheUserDictionaries) {
    const auto first = runTovi("deploy" + inFolder(folder()));
    ASSERT_EQ(first.status, 0) << first.err;
    RunningFramework framework(GetParam());
    auto client = TypingClient::open(GetParam());
    ASSERT_TRUE(client->typeUntil("zhongguo", listShown)) << framework.log();
    client->type(" ");  // a commit: the user dictionary is open and learns

    const auto synced = runTovi("sync" + inFolder(folder()));
    ASSERT_EQ(synced.status, 0) << synced.err;
    const std::string id =
        ConfigValue::load(folder() / "installation.yaml")["installation_id"]->stringValue().value_or("");
    ASSERT_FALSE(id.empty());
    const fs::path snapshots = folder() / "sync" / id;
    EXPECT_EQ(synced.out, "asked " + name() + " to sync with " + snapshots.string() + "\n");
    // The framework's engine then writes the snapshot of each user dictionary.
    EXPECT_TRUE(eventually([&] {
        std::error_code error;
        for (fs::directory_iterator it(snapshots, error), end; !error && it != end; it.increment(error))
            if (it->path().string().ends_with(".userdb.txt")) return true;
        return false;
    })) << framework.log();
}

INSTANTIATE_TEST_SUITE_P(Frameworks, FrontendEndToEnd, testing::Values(Kind::fcitx5, Kind::ibus),
                         [](const auto& info) { return info.param == Kind::fcitx5 ? "Fcitx5" : "IBus"; });

TEST(FrontendReload, AReloadTheFrameworkRefusesFailsTheDeployButKeepsTheBuild) {
    DesktopSession session;
    writeFcitxProfile(true);
    RunningFramework framework(Kind::fcitx5);
    // Fcitx 5 with its RIME addon turned off can't load anything.
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    ASSERT_GE(sd_bus_call_method(bus, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
                                 "SetAddonsState", nullptr, nullptr, "a(sb)", 1, "rime", 0),
              0);
    sd_bus_flush_close_unref(bus);

    const fs::path folder = framework.frontend().userDataDir();
    const auto deployed = runTovi("deploy" + inFolder(folder));
    EXPECT_EQ(deployed.status, 1);
    EXPECT_TRUE(deployed.out.starts_with("deploy: ok in ")) << deployed.out;
    EXPECT_EQ(deployed.out.find("input method:"), std::string::npos) << deployed.out;
    EXPECT_TRUE(deployed.err.starts_with("input method: Fcitx 5 did not reload: ")) << deployed.err;
    EXPECT_TRUE(fs::exists(folder / "build/default.yaml"));
}
