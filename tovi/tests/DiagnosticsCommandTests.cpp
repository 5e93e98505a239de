/*
 * Runs the tovi command's diagnostics export from the outside and checks the zip it leaves, its
 * messages and its exit status. The fixture gives each test its own home, user and temporary
 * folders and an environment that points the process at them. One test plants secrets in the
 * settings and a log, exports, and reads the archive back; the other covers runs that must end
 * without a report. Both finish by checking that the temporary folder is empty.
 */
#include "RimeKit/RimeEngine.h"
#include "TOVICore/Maintenance/Diagnostics.h"
#include "TOVICore/tests/ZipWriter.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace tovi;
namespace fs = std::filesystem;
using test::quoted;
using test::runTovi;

namespace {

class DiagnosticsCommandTest : public ::testing::Test {
protected:
    // Shell assignments for runTovi; with the credentials path set as well as HOME, the key
    // planted by the test is the one in force.
    std::string environment() const {
        return "HOME=" + quoted(home.path()) + " TMPDIR=" + quoted(temporary.path()) +
               " TOVI_CREDENTIALS_FILE=" + quoted(home / "credentials.json");
    }

    test::TempDir home;
    test::TempDir user;
    test::TempDir temporary;
};

} // namespace

TEST_F(DiagnosticsCommandTest, WritesTheFilteredReportWhereOutputSays) {
    test::writeFile(home / "credentials.json", R"({"openai": "sk-cmdSECRET42"})");
    test::writeFile(user / "tovi/features.json", R"({"aiBaseURL": "https://ai.internal.example/v1"})");
    // The API key and the host are also configured values, while the bearer token and the quoted
    // apiKey value occur only in this log, so filtering by known values alone would miss them.
    test::writeFile(user / "logs/deploy.log", "key sk-cmdSECRET42 set\n"
                                              "posting to https://ai.internal.example/v1/chat/completions\n"
                                              "Authorization: Bearer tok-XYZ987\n"
                                              "  \"apiKey\": \"zzz-plain-key\",\n");

    // The single quotes keep the shell from expanding the tilde, so the command itself has to
    // resolve ~/d.zip to home / "d.zip".
    const auto outcome = runTovi("diagnostics --user-dir " + quoted(user.path()) + " --output '~/d.zip'", environment());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, std::string("诊断信息已导出。") + Diagnostics::disclosure + "\n");

    const fs::path archive = home / "d.zip";
    struct stat info {};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::map<std::string, std::string> files;
    // The map sorts by name, so the list compared below doesn't depend on the order of entries in
    // the zip.
    for (const auto& [name, contents] : test::zipEntries(archive)) files[name] = contents;
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    EXPECT_EQ(names, (std::vector<std::string>{"log-0-deploy.txt", "system.json", "update.json"}));
    for (const auto& [name, contents] : files)
        for (const std::string secret : {"sk-cmdSECRET42", "ai.internal.example", "tok-XYZ987", "zzz-plain-key"})
            EXPECT_EQ(contents.find(secret), std::string::npos) << name << " holds " << secret;

    const auto facts = nlohmann::json::parse(files["system.json"]);
    EXPECT_EQ(facts["apiKey"], "已配置");
    EXPECT_EQ(facts["baseURL"], "已配置");
    EXPECT_EQ(facts["librime"], RimeEngine::shared().version());
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}

TEST_F(DiagnosticsCommandTest, RefusesWithoutOutputAndFailsForAMissingFolder) {
    const auto unnamed = runTovi("diagnostics --user-dir " + quoted(user.path()), environment());
    // A missing option is a usage error, 64 as in EX_USAGE; the unwritable destination below gives
    // 1.
    EXPECT_EQ(unnamed.status, 64);
    EXPECT_EQ(unnamed.out, "");
    EXPECT_TRUE(unnamed.err.starts_with("Error: ")) << unnamed.err;

    const auto missing =
        runTovi("diagnostics --user-dir " + quoted(user.path()) + " --output " + quoted(home / "missing/d.zip"), environment());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("Error: ")) << missing.err;
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}
