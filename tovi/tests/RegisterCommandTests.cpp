#include "TOVICore/tests/BundleFixture.h"
#include "tovi/InputSourceRegistrar.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovi;
namespace fs = std::filesystem;
using test::quoted;
using test::runTovi;

namespace {

// A fresh home folder for the tool, with the registry at its default place.
std::string homeEnvironment(const fs::path& home) { return "-u TOVI_INPUT_SOURCES_FILE HOME=" + quoted(home); }

std::string sourcesJSON(const std::vector<std::pair<std::string, bool>>& sources) {
    std::string list;
    for (const auto& [id, enabled] : sources)
        list += std::string(list.empty() ? "" : ", ") + R"({"id": ")" + id +
                R"(", "bundleID": "app.brelt.inputmethod.tovi", "bundlePath": "/x/TOVI.app", "enabled": )" +
                (enabled ? "true" : "false") + "}";
    return R"({"sources": [)" + list + "]}";
}

} // namespace

TEST(Register, ReportsAMissingBundleAndStillExitsZero) {
    test::TempDir home;
    const auto outcome = runTovi("register", homeEnvironment(home.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "register " + (home / "Library/Input Methods/TOVI.app").string() +
                               ": error -1\n"
                               "input source: not registered (run `tovi register`)\n");

    const auto enabling = runTovi("register --enable", homeEnvironment(home.path()));
    EXPECT_EQ(enabling.status, 0) << enabling.err;
    EXPECT_NE(enabling.out.find("\nenable: not yet listed — log out and back in, then retry\n"), std::string::npos)
        << enabling.out;
}

TEST(Register, RegistersTheInstalledBundleAndEnablesItsSources) {
    test::TempDir home;
    const fs::path bundle = home / "Library/Input Methods/TOVI.app";
    test::writeTOVIBundle(bundle, "1.0", "1", test::PlistFormat::binary);

    const auto registered = runTovi("register", homeEnvironment(home.path()));
    EXPECT_EQ(registered.status, 0) << registered.err;
    EXPECT_EQ(registered.out, "register " + bundle.string() +
                                  ": ok\n"
                                  "input source: registered (enable it in System Settings › Keyboard › Input Sources)\n");
    EXPECT_TRUE(fs::exists(home / "Library/TOVI/input-sources.json"));

    const auto enabled = runTovi("register --enable", homeEnvironment(home.path()));
    EXPECT_EQ(enabled.status, 0) << enabled.err;
    EXPECT_EQ(enabled.out, "register " + bundle.string() + ": ok\nenable: ok\ninput source: registered, enabled\n");
}

TEST(Register, PrintsTheAppAsWrittenAndUsesTheRegistryTheEnvironmentNames) {
    test::TempDir home, work;
    test::writeTOVIBundle(work / "rel/TOVI.app", "1.0", "1");
    const fs::path registry = work / "state/sources.json";
    const auto outcome = test::runShell("cd " + quoted(work.path()) + " && env HOME=" + quoted(home.path()) +
                                        " TOVI_INPUT_SOURCES_FILE=" + quoted(registry) + " " + TOVI_EXECUTABLE +
                                        " --user-dir /ignored register --app rel/TOVI.app");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "register rel/TOVI.app: ok\n"
                           "input source: registered (enable it in System Settings › Keyboard › Input Sources)\n");
    EXPECT_EQ(nlohmann::json::parse(test::readFile(registry))["sources"][0]["bundlePath"], (work / "rel/TOVI.app").string());
    EXPECT_FALSE(fs::exists(home / "Library"));
}

TEST(Register, TheStatusLineFollowsTheRegistry) {
    test::TempDir root;
    const test::ScopedEnv place("TOVI_INPUT_SOURCES_FILE", (root / "sources.json").string());
    const std::string hans = InputSourceRegistrar::simplifiedModeID;
    const std::string own = InputSourceRegistrar::bundleSourceID;
    const std::string enabled = "registered, enabled";
    const std::string enableIt = "registered (enable it in System Settings › Keyboard › Input Sources)";
    using Sources = std::vector<std::pair<std::string, bool>>;
    struct Case {
        std::optional<Sources> sources;  // nothing: no file
        std::string status;
    };
    const Case cases[] = {
        {std::nullopt, "not registered (run `tovi register`)"},
        {Sources{}, "not registered (run `tovi register`)"},
        {Sources{{own, true}}, enableIt},
        {Sources{{own, true}, {hans, false}}, enableIt},
        {Sources{{hans, true}}, enabled},
        {Sources{{own, true}, {hans, true}}, enabled},
        {Sources{{own, false}, {hans, true}}, "registered, pending (log out and back in once so the system lists TOVI)"},
    };
    for (const Case& c : cases) {
        fs::remove(root / "sources.json");
        if (c.sources) test::writeFile(root / "sources.json", sourcesJSON(*c.sources));
        EXPECT_EQ(InputSourceRegistrar::status(), c.status) << (c.sources ? sourcesJSON(*c.sources) : "no file");
    }
}

TEST(Register, TheStagedBundleDeclaresItsModeSoEnablingLeavesItEnabled) {
    test::TempDir home;
    const fs::path staged = fs::path(TOVI_TEST_BINARY_DIR) / "TOVI.app";
    const auto outcome = runTovi("register --enable --app " + quoted(staged), homeEnvironment(home.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "register " + staged.string() + ": ok\nenable: ok\ninput source: registered, enabled\n");
}

TEST(Register, AnUnreadableRegistryIsKeptAsideNotWrittenOver) {
    test::TempDir home;
    const fs::path bundle = home / "Library/Input Methods/TOVI.app";
    test::writeTOVIBundle(bundle, "1.0", "1");
    const fs::path registry = home / "Library/TOVI/input-sources.json";
    const std::string trailingComma =
        R"({"sources": [{"id": "org.example.ime", "bundleID": "org.example.ime", "bundlePath": "/x", "enabled": true},]})";
    test::writeFile(registry, trailingComma);

    const auto outcome = runTovi("register --enable", homeEnvironment(home.path()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "register " + bundle.string() +
                               ": error -3\n"
                               "enable: not yet listed — log out and back in, then retry\n"
                               "input source: not registered (run `tovi register`)\n");
    EXPECT_NE(outcome.err.find(registry.string() + ".unreadable"), std::string::npos) << outcome.err;
    EXPECT_EQ(test::readFile(registry.string() + ".unreadable"), trailingComma);
    EXPECT_FALSE(fs::exists(registry));
}
