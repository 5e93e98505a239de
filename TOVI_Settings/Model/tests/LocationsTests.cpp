/*
 * Checks how the input method bundle, the settings application and the shared data are located.
 * The first test reads the bundle that the build leaves in its output folder; the others use the
 * running test program itself or temporary folders. As a program's answer depends on where it
 * lies, a probe is copied into a made-up bundle and run as a process of its own, and the paths it
 * prints are compared.
 */
#include "TOVI_Settings/Model/Locations.h"

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include "TOVICore/Maintenance/AppVersion.h"
#include "TOVICore/Maintenance/TOVIInstallations.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(LocationsTests, TheBuildStagesTheInputMethodBundle) {
    const fs::path bundle = binaryDir() / "TOVI.app";
    const auto install = TOVIInstallations::read(bundle);
    ASSERT_TRUE(install.has_value());
    EXPECT_GT(install->build, 0);
    EXPECT_EQ(AppVersion::current(bundle).string, TOVI_TEST_PROJECT_VERSION);
    // The helper may be a link, so both sides are resolved before they are compared.
    EXPECT_EQ(fs::canonical(bundle / "Contents/Helpers/tovi"), fs::canonical(TOVI_TEST_TOOL));
    EXPECT_TRUE(fs::exists(bundle / "Contents/SharedSupport/default.yaml"));
    EXPECT_TRUE(fs::exists(bundle / "Contents/Resources/TOVIKit_TOVICore.bundle/catalog.json"));
}

TEST(LocationsTests, AProgramOutsideABundleIsItsOwnFolder) {
    EXPECT_EQ(Locations::mainBundleURL(), fs::canonical("/proc/self/exe").parent_path());
}

// The output of the probe program copied to "TOVI Settings" inside the bundle.
std::string probeInside(const fs::path& bundle) {
    const fs::path program = bundle / "Contents/Applications/TOVI Settings.app/Contents/MacOS/TOVI Settings";
    fs::create_directories(program.parent_path());
    fs::copy_file(TOVI_TEST_LOCATIONS_PROBE, program);
    // The shell that popen starts would split the path at the space in "TOVI Settings", hence the
    // single quotes.
    FILE* pipe = popen(("'" + program.string() + "'").c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t read = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    pclose(pipe);
    return output;
}

TEST(LocationsTests, TheSettingsApplicationFindsTheBundleItShipsIn) {
    SettingsHome home;
    TempDir folder;
    const fs::path bundle = folder / "TOVI.app";
    // An empty file is enough: its presence makes the folder count as the input method bundle. The
    // second folder lacks it, and the probe prints "-".
    writeFile(bundle / "Contents/Helpers/tovi", "");
    EXPECT_EQ(probeInside(bundle),
              (bundle / "Contents/Applications/TOVI Settings.app").string() + "\n" + bundle.string() + "\n");

    const fs::path withoutTool = folder / "Other.app";
    EXPECT_EQ(probeInside(withoutTool),
              (withoutTool / "Contents/Applications/TOVI Settings.app").string() + "\n-\n");
}

TEST(LocationsTests, FindsTheInstalledInputMethodInTheUsersLibrary) {
    SettingsHome home;
    EXPECT_EQ(Locations::inputMethodApp(), std::nullopt);
    home.installBundle();
    EXPECT_EQ(Locations::inputMethodApp(), home.bundle());
    // The installed bundle's data wins over the variable.
    ScopedEnv shared("TOVI_SHARED_DIR", "/srv/rime-shared");
    EXPECT_EQ(Locations::sharedSupport(), home.bundle() / "Contents/SharedSupport");
}

TEST(LocationsTests, AnEmptySharedDirectoryVariableCountsAsUnset) {
    SettingsHome home;
    // With no bundle installed either, an empty value has to give no folder at all, not an empty
    // path.
    ScopedEnv shared("TOVI_SHARED_DIR", "");
    EXPECT_EQ(Locations::sharedSupport(), std::nullopt);
}

} // namespace
} // namespace tovi
