#include "TOVICore/tests/TestSupport.h"
#include "tovi/SharedSupportLocator.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output;  // standard output and standard error together
};

Outcome runTovi(const std::string& arguments) {
    const std::string command = std::string(TOVI_EXECUTABLE) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome;
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) outcome.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace

TEST(CommandLine, VersionHelpAndUsageErrors) {
    const Outcome version = runTovi("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "0.1.12\n");

    const Outcome help = runTovi("");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("TOVI command line — deploy, benchmark and manage your Rime workspace."),
              std::string::npos);

    const Outcome unknown = runTovi("--no-such-option");
    EXPECT_EQ(unknown.status, 64);
    EXPECT_EQ(unknown.output.rfind("Error: ", 0), 0u) << unknown.output;
    EXPECT_NE(unknown.output.find("Usage:"), std::string::npos) << unknown.output;
}

TEST(SharedSupportLocator, SearchesEightLevelsUpwards) {
    test::TempDir dir;
    const fs::path deep = dir / "1/2/3/4/5/6/7/bin";
    fs::create_directories(deep);

    EXPECT_EQ(SharedSupportLocator::locate(deep), std::nullopt);

    // "../SharedSupport" from the seventh level up is the highest candidate.
    test::writeFile(dir / "SharedSupport/default.yaml", "");
    EXPECT_EQ(SharedSupportLocator::locate(deep), dir / "SharedSupport");
    fs::remove_all(dir / "SharedSupport");

    // One level higher is out of reach.
    const fs::path deeper = dir / "1/2/3/4/5/6/7/8/bin";
    fs::create_directories(deeper);
    test::writeFile(dir / "SharedSupport/default.yaml", "");
    EXPECT_EQ(SharedSupportLocator::locate(deeper), std::nullopt);

    // The bundle layout: Contents/Helpers/tovi finds Contents/SharedSupport first.
    test::writeFile(dir / "1/2/3/4/5/6/7/SharedSupport/default.yaml", "");
    test::writeFile(dir / "1/2/3/4/5/6/7/bin/build/SharedSupport/default.yaml", "");
    EXPECT_EQ(SharedSupportLocator::locate(deep), dir / "1/2/3/4/5/6/7/SharedSupport");
}
