#include "TOVI_Settings/Model/InputMethodSettings.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Kind = InputMethodSettings::Kind;

// Programs on a PATH of their own, each writing how it was started to a file.
TEST(InputMethodSettingsTests, TheSettingsOfTheFrameworkThatRuns) {
    using Framework = RimeFrontend::Kind;
    struct Case {
        Framework framework;
        std::string desktop;
        std::vector<std::string> installed;
        std::optional<Kind> kind;  // of the settings found; nothing: none
        std::string program;
        std::string ran;  // what it was started with
    };
    const std::vector<Case> cases{
        {Framework::fcitx5, "XFCE", {}, std::nullopt, "", ""},
        // An IBus user is not sent to Fcitx 5's tool, nor the other way round.
        {Framework::fcitx5, "XFCE", {"ibus-setup", "gnome-control-center"}, std::nullopt, "", ""},
        {Framework::fcitx5, "GNOME", {"fcitx5-config-qt", "gnome-control-center"}, Kind::fcitx5, "fcitx5-config-qt", ""},
        {Framework::fcitx5, "XFCE", {"fcitx5-config-qt", "fcitx5-configtool"}, Kind::fcitx5, "fcitx5-configtool", ""},
        {Framework::ibus, "KDE", {"fcitx5-configtool", "gnome-control-center", "ibus-setup"}, Kind::ibus, "ibus-setup", ""},
        // On GNOME, IBus's engines are GNOME's input sources.
        {Framework::ibus, "ubuntu:GNOME", {"ibus-setup", "gnome-control-center"}, Kind::gnome, "gnome-control-center",
         " keyboard"},
        {Framework::ibus, "GNOME", {"ibus-setup"}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        const TempDir folder;
        const fs::path bin = folder / "bin";
        const ScopedEnv path("PATH", bin.string());
        const ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
        for (const std::string& program : c.installed) {
            writeFile(bin / program, "#!/bin/sh\necho \"$0\" \"$@\" > '" + (folder / "ran").string() + "'\n");
            ::chmod((bin / program).c_str(), 0755);
        }
        const auto settings = InputMethodSettings::find(c.framework);
        ASSERT_EQ(settings ? std::optional(settings->kind) : std::nullopt, c.kind) << c.desktop;
        if (!settings) continue;
        EXPECT_EQ(InputMethodSettings::kindFor(c.framework), settings->kind);
        ASSERT_TRUE(settings->open());
        ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "ran") && !readFile(folder / "ran").empty(); }, 60s));
        EXPECT_EQ(readFile(folder / "ran"), (bin / c.program).string() + c.ran + "\n");
    }
}

} // namespace
} // namespace tovi
