#include "TOVI_Settings/Model/InputMethodSettings.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Kind = InputMethodSettings::Kind;

// Fake programs on a PATH of their own, each writing its arguments to a file.
class InputMethodSettingsTests : public testing::Test {
protected:
    void install(const std::string& program) {
        const fs::path file = bin / program;
        writeFile(file, "#!/bin/sh\necho \"$0 $*\" > '" + (folder / "ran").string() + "'\n");
        ::chmod(file.c_str(), 0755);
    }

    TempDir folder;
    fs::path bin = folder / "bin";
    ScopedEnv path{"PATH", bin.string()};
};

TEST_F(InputMethodSettingsTests, TheFirstInstalledOfGnomeFcitxAndIBus) {
    EXPECT_FALSE(InputMethodSettings::find());

    struct Case {
        std::string added;
        Kind kind;
        std::string program;
    };
    // Each program added comes before the ones added so far.
    const std::vector<Case> cases{
        {"ibus-setup", Kind::ibus, "ibus-setup"},
        {"fcitx-configtool", Kind::fcitx, "fcitx-configtool"},
        {"fcitx5-config-qt", Kind::fcitx5, "fcitx5-config-qt"},
        {"fcitx5-configtool", Kind::fcitx5, "fcitx5-configtool"},
        {"gnome-control-center", Kind::gnome, "gnome-control-center"},
    };
    for (const Case& c : cases) {
        install(c.added);
        const auto settings = InputMethodSettings::find();
        ASSERT_TRUE(settings) << c.added;
        EXPECT_EQ(settings->kind, c.kind) << c.added;
        EXPECT_EQ(settings->program, (bin / c.program).string());
    }

    ASSERT_TRUE(InputMethodSettings::find()->open());
    ASSERT_TRUE(waitUntil([&] { return fs::exists(folder / "ran") && !readFile(folder / "ran").empty(); }, 10s));
    EXPECT_EQ(readFile(folder / "ran"), (bin / "gnome-control-center").string() + " keyboard\n");
}

} // namespace
} // namespace tovi
