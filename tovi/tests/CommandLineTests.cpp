/*
 * Checks what the command line answers before any workspace is involved, and where the tool looks
 * for its shared data. The first test runs the tool as a process and reads its output and exit
 * status; the second calls the locator directly on a folder tree it changes step by step, so its
 * checks depend on their order.
 */
#include "tovi/tests/ToviProcess.h"
#include "tovi/SharedSupportLocator.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;

TEST(CommandLine, VersionHelpAndUsageErrors) {
    const test::ToviOutcome version = test::runTovi("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "0.1.12\n");

    // No arguments at all count as a request for help, not as a usage error.
    const test::ToviOutcome help = test::runTovi("");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("TOVI command line — deploy, benchmark and manage your Rime workspace."),
              std::string::npos);

    // The help of a command, asked for in each way the parser offers, names the whole command.
    for (const char* arguments :
         {"package install --help", "help package install", "--user-dir /x help package install"}) {
        const test::ToviOutcome commandHelp = test::runTovi(arguments);
        EXPECT_EQ(commandHelp.status, 0) << arguments;
        EXPECT_NE(commandHelp.out.find("Usage: tovi package install [OPTIONS] id\n"), std::string::npos)
            << arguments << commandHelp.out << commandHelp.err;
    }
    // A group named without a subcommand likewise prints its own help and succeeds.
    const test::ToviOutcome group = test::runTovi("package");
    EXPECT_EQ(group.status, 0);
    EXPECT_NE(group.out.find("Usage: tovi package [OPTIONS] [SUBCOMMAND]\n"), std::string::npos) << group.out;

    const test::ToviOutcome unknown = test::runTovi("--no-such-option");
    EXPECT_EQ(unknown.status, 64);
    // Searching backwards from position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(unknown.err.rfind("Error: ", 0), 0u) << unknown.err;
    EXPECT_NE(unknown.err.find("Usage:"), std::string::npos) << unknown.err;
}

TEST(SharedSupportLocator, SearchesEightLevelsUpwards) {
    test::TempDir dir;
    const fs::path deep = dir / "1/2/3/4/5/6/7/bin";
    fs::create_directories(deep);

    // No SharedSupport exists yet, so the search has to come back empty.
    EXPECT_EQ(SharedSupportLocator::locate(deep), std::nullopt);

    // "../SharedSupport" from the seventh level up is the highest candidate.
    test::writeFile(dir / "SharedSupport/default.yaml", "");
    EXPECT_EQ(SharedSupportLocator::locate(deep), dir / "SharedSupport");
    fs::remove_all(dir / "SharedSupport");

    // One level higher is out of reach.
    const fs::path deeper = dir / "1/2/3/4/5/6/7/8/bin";
    // The search now starts one folder further down, so its eighth and last candidate is
    // "1/SharedSupport", just short of the one written next.
    fs::create_directories(deeper);
    test::writeFile(dir / "SharedSupport/default.yaml", "");
    EXPECT_EQ(SharedSupportLocator::locate(deeper), std::nullopt);

    // The bundle layout: Contents/Helpers/tovi finds Contents/SharedSupport first.
    test::writeFile(dir / "1/2/3/4/5/6/7/SharedSupport/default.yaml", "");
    test::writeFile(dir / "1/2/3/4/5/6/7/bin/build/SharedSupport/default.yaml", "");
    // Three folders compete here, as the one at the top is still in place. The one beside "bin"
    // wins over both that and the one in "bin/build".
    EXPECT_EQ(SharedSupportLocator::locate(deep), dir / "1/2/3/4/5/6/7/SharedSupport");
}
