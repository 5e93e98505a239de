/*
 * Checks the bench command from outside, by running the tool on temporary workspaces, and its
 * arithmetic from inside, by calling Bench directly. The process tests read three things: the
 * report on standard output, the messages on standard error and the exit status, which is 1 for a
 * missed time limit and 64 for arguments or a workspace the command refuses. The direct tests
 * cover what a run can't pin down, since real timings vary: which sample each percentile takes,
 * and which key symbol each character becomes.
 */
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/Bench.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>

#include <regex>

using namespace tovi;
namespace fs = std::filesystem;
using test::runTovi;
using test::workspaceArguments;

namespace {

// Timings differ from run to run, so only their form is checked: digits, three decimals and the
// unit.
const std::string figure = R"(\d+\.\d{3}ms)";
// 550 samples are the 11 keys of "nihaoshijie" pressed in each of 50 iterations. The pattern ends
// in a newline and is used with regex_match, so nothing else may stand beside the report.
const std::regex reportLine("schema=luna_pinyin keys=nihaoshijie samples=550  p50=" + figure + "  p90=" + figure +
                            "  p99=" + figure + "  max=" + figure + "\n");

} // namespace

TEST(Bench, ReportsPercentilesOfEveryTimedKeyPress) {
    test::TempDir user;
    const auto outcome = runTovi("bench --schema luna_pinyin --iterations 50 --print-candidates " +
                                 workspaceArguments(user.path()));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The candidates are printed ahead of the report, so this offset splits the output into the
    // two parts checked below.
    const size_t report = outcome.out.find("schema=");
    ASSERT_NE(report, std::string::npos) << outcome.out;
    EXPECT_TRUE(std::regex_match(outcome.out.substr(report), reportLine)) << outcome.out;
    // The first page of luna_pinyin for the keys, labelled as librime labels it.
    EXPECT_TRUE(outcome.out.starts_with("1. 你好世界\n2. ")) << outcome.out;
    // Exactly five numbered lines, each a candidate with an optional comment set off by two
    // spaces.
    EXPECT_TRUE(std::regex_match(outcome.out.substr(0, report), std::regex("([1-5]\\. [^ \n]+(  [^\n]+)?\n){5}")))
        << outcome.out;
    // Without --no-deploy the command builds the workspace first: this folder started out empty.
    EXPECT_TRUE(fs::exists(user / "build/luna_pinyin.schema.yaml"));
}

TEST(Bench, MeasuresTheShippedFullPinyinSchemaWithItsDefaults) {
    test::TempDir user;
    const auto outcome = runTovi("bench " + workspaceArguments(user.path()));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The defaults are told from the numbers: 11000 samples over 11 keys are 1000 iterations.
    EXPECT_TRUE(outcome.out.starts_with("schema=luna_pinyin_simp keys=nihaoshijie samples=11000  p50=")) << outcome.out;
}

TEST(Bench, FailsWhenP99ExceedsTheLimitAndLeavesTheWorkspaceUndeployedWithNoDeploy) {
    test::TempDir user;
    ASSERT_EQ(runTovi("deploy " + workspaceArguments(user.path())).status, 0);
    ASSERT_EQ(runTovi("set menu.page_size 7 " + workspaceArguments(user.path())).status, 0);
    // The set above was not deployed, so the mark of a pending change is there. It is read before
    // the bench run to show later that the run left it alone.
    const std::string pendingDirty = test::readFile(user / "tovi/.dirty");
    const auto builtDefault = fs::last_write_time(user / "build/default.yaml");

    const auto outcome = runTovi("bench --schema luna_pinyin --iterations 50 --no-deploy --assert-p99-ms 0.000001 " +
                                 workspaceArguments(user.path()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(std::regex_match(outcome.out, reportLine)) << outcome.out;
    // The limit of 0.000001 ms is printed with three decimals, hence "0.000ms". The report still
    // goes to standard output before the command fails.
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex("(^|\n)p99 " + figure + " exceeds limit 0\\.000ms\n$")))
        << outcome.err;

    // Without this, two empty strings would satisfy the comparison that follows.
    EXPECT_FALSE(pendingDirty.empty());
    EXPECT_EQ(test::readFile(user / "tovi/.dirty"), pendingDirty);
    EXPECT_EQ(fs::last_write_time(user / "build/default.yaml"), builtDefault);

    // The same command with a limit no key press should reach succeeds, so the failure above came
    // from the limit.
    const auto generous = runTovi("bench --schema luna_pinyin --iterations 5 --no-deploy --assert-p99-ms 100000 " +
                                  workspaceArguments(user.path()));
    EXPECT_EQ(generous.status, 0) << generous.err;
}

TEST(Bench, RefusesWhatItCannotMeasure) {
    test::TempDir user;
    struct Case {
        std::string arguments;
        std::string message;
    };
    // The products lie just past the bound where that matters: 11 keys times 909091 is 10000001,
    // and 10 keys times 1000001 is 10000010. 2147483647 times 11 doesn't fit in 32 bits and must
    // get the same message.
    const std::vector<Case> cases = {
        {"--iterations 0", "--iterations must be at least 1"},
        {"--iterations -5", "--iterations must be at least 1"},
        // The samples are held in memory: 11 keys 2147483647 times won't fit.
        {"--iterations 2147483647", "--iterations times the number of keys must be at most 10000000"},
        {"--iterations 909091", "--iterations times the number of keys must be at most 10000000"},
        {"--keys abcdefghij --iterations 1000001", "--iterations times the number of keys must be at most 10000000"},
        {"--assert-p99-ms nan", "--assert-p99-ms must be 0 or more"},
        {"--assert-p99-ms -1", "--assert-p99-ms must be 0 or more"},
        {"--iterations 5 --schema no_such_schema --no-deploy", "schema 'no_such_schema' is not available"},
        // Each key press works through the whole composition: a long one is refused before the deploy.
        {"--keys " + std::string(201, 'a'), "--keys holds 201 keys; at most 200 are typed as one composition"},
        {"--keys " + std::string(20000, 'n'), "--keys holds 20000 keys; at most 200 are typed as one composition"},
    };
    for (const Case& c : cases) {
        const auto outcome = runTovi("bench " + c.arguments + " " + workspaceArguments(user.path()));
        EXPECT_EQ(outcome.status, 64) << c.arguments;
        EXPECT_EQ(outcome.out, "") << c.arguments;
        EXPECT_NE(outcome.err.find("Error: " + c.message + "\n"), std::string::npos) << c.arguments << outcome.err;
    }

    // Taken only after the cases above, so that their messages can't come from the lock. It is
    // held to the end of the test, and the bench run, which would deploy, has to give up at once.
    const auto lock = WorkspaceLock::acquire(TOVIPaths(user.path()), false);
    ASSERT_TRUE(lock);
    const auto locked = runTovi("bench --schema luna_pinyin " + workspaceArguments(user.path()));
    EXPECT_EQ(locked.status, 64);
    EXPECT_NE(locked.err.find("Error: 另一个部署/导入正在进行（输入法或其他 tovi 进程），请稍后重试。\n"),
              std::string::npos)
        << locked.err;
}

TEST(Bench, PercentilesPickTheSampleAtTheTruncatedRank) {
    std::vector<double> samples(11000);
    // The samples fall from 11000 to 1, so the report has to order them. In rising order index i
    // holds i + 1: p50 is index 5500 with value 5501, p99 index 10890 with value 10891. Taken as
    // given, index 5500 would hold 5500.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(samples.size() - i);
    const Bench::Report report = Bench::report(samples);
    EXPECT_EQ(report.samples, 11000u);
    EXPECT_EQ(report.p50, 5501);
    EXPECT_EQ(report.p90, 9901);
    EXPECT_EQ(report.p99, 10891);
    EXPECT_EQ(report.max, 11000);

    // With one sample every truncated rank is 0, so p50 and p99 are that sample.
    const Bench::Report single = Bench::report({2.5});
    EXPECT_EQ(single.p50, 2.5);
    EXPECT_EQ(single.p99, 2.5);

    // Nothing typed: every figure is 0 rather than a read before the samples.
    EXPECT_EQ(Bench::reportLine("luna_pinyin", "", Bench::report({})),
              "schema=luna_pinyin keys= samples=0  p50=0.000ms  p90=0.000ms  p99=0.000ms  max=0.000ms");
}

TEST(Bench, SendsLatin1AsItselfAndEveryOtherCharacterAsAUnicodeKeySymbol) {
    EXPECT_EQ(Bench::keySymbols("a ~"), (std::vector<int>{'a', ' ', '~'}));
    EXPECT_EQ(Bench::keySymbols("\u00a0\u00ff"), (std::vector<int>{0xA0, 0xFF}));
    // Characters outside the printable Latin-1 ranges become 0x1000000 plus the code point: 你 is
    // U+4F60, so 0x1004F60. Tab and U+007F are control characters and go the same way.
    EXPECT_EQ(Bench::keySymbols("你\t\u007f"), (std::vector<int>{0x1004F60, 0x1000009, 0x100007F}));
    // A character above U+FFFF is one key symbol, not a pair of surrogates.
    EXPECT_EQ(Bench::keySymbols("😀"), (std::vector<int>{0x101F600}));
    EXPECT_TRUE(Bench::keySymbols("").empty());
}
