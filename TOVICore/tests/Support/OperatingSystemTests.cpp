/*
 * Writes small os-release files into a temporary folder and hands their paths to the readers, so
 * the results don't depend on the machine's own file.
 */
#include "TOVICore/Support/OperatingSystem.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(OperatingSystem, ReadsTheVersionFromOSRelease) {
    const struct {
        const char* file;
        OperatingSystemVersion version;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", {12, 0, 0}},
        {"VERSION_ID=22.04\n", {22, 4, 0}},
        {"VERSION_ID='1.2.3.4'\n", {1, 2, 3}},
        {"VERSION_ID=\"rolling\"\n", {0, 0, 0}},
        {"NAME=Debian\n", {0, 0, 0}},
    };
    test::TempDir folder;
    for (const auto& item : cases) {
        test::writeFile(folder / "os-release", item.file);
        EXPECT_EQ(OperatingSystem::version(folder / "os-release"), item.version) << item.file;
    }
    EXPECT_EQ(OperatingSystem::version(folder / "missing"), OperatingSystemVersion{});
}

TEST(OperatingSystem, UnquotesOSReleaseValues) {
    test::TempDir folder;
    // On disk the inner quotes carry backslashes, so the reader has to drop the outer quotes and
    // the escapes alike.
    test::writeFile(folder / "os-release", "PRETTY_NAME=\"Debian \\\"GNU\\\" 12\"\nID=debian\n");
    EXPECT_EQ(OperatingSystem::osReleaseValue("PRETTY_NAME", folder / "os-release"), "Debian \"GNU\" 12");
    EXPECT_EQ(OperatingSystem::osReleaseValue("ID", folder / "os-release"), "debian");
    EXPECT_EQ(OperatingSystem::osReleaseValue("VERSION", folder / "os-release"), std::nullopt);
}
