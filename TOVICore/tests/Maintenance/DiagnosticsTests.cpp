/*
 * Checks what a diagnostics report contains and, above all, what it must not reveal. Some tests
 * call the static helpers of Diagnostics directly: choosing logs, redacting text, cutting a log's
 * tail, locating the settings application, reading files. The others use a fixture that lays out a
 * workspace, runs exportTo() and reads the resulting zip back into a map from entry name to text.
 * That fixture redirects TMPDIR and the credentials file into temporary folders before a test body
 * runs, so the report is built from what the test wrote there.
 */
#include "TOVICore/Maintenance/Diagnostics.h"

#include "TOVICore/tests/BundleFixture.h"
#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/ZipWriter.h"

#include <gtest/gtest.h>
#include <regex>

using namespace tovi;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The date is set after the write because writing would reset it. "Now" is read anew in each call,
// so of two files given the same minutesAgo the one touched later is slightly newer.
void touch(const fs::path& file, int minutesAgo) {
    test::writeFile(file, "line\n");
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

// Reduces each log to "kind filename", which drops the random temporary folder and lets a test
// compare both choice and order as plain strings.
std::vector<std::string> described(const std::vector<std::pair<std::string, fs::path>>& logs) {
    std::vector<std::string> texts;
    for (const auto& [kind, file] : logs) texts.push_back(kind + " " + file.filename().string());
    return texts;
}

std::vector<fs::path> inFolder(const fs::path& folder) { return Diagnostics::safeFiles(folder); }

// A report exported for a workspace and read back from its zip.
class DiagnosticsReportTest : public ::testing::Test {
protected:
    // Each call writes to the same report.zip, so a test may export repeatedly after changing the
    // workspace and gets the latest report. The map sorts entries by name, which makes the order
    // inside the zip irrelevant to the tests.
    std::map<std::string, std::string> exported(const Diagnostics& diagnostics) {
        const fs::path archive = dir / "report.zip";
        diagnostics.exportTo(archive);
        std::map<std::string, std::string> files;
        for (const auto& [name, contents] : test::zipEntries(archive)) files[name] = contents;
        return files;
    }

    // Were system.json absent, operator[] would yield an empty string and json::parse would throw,
    // so a missing entry fails the test rather than passing as empty facts.
    json system(const Diagnostics& diagnostics) { return json::parse(exported(diagnostics)["system.json"]); }

    // Declared first because the credentials path and the workspace paths below are built from it.
    test::TempDir dir;
    test::TempDir temporary;
    test::ScopedEnv tmpdir{"TMPDIR", temporary.path().string()};
    // The file doesn't exist until a test writes it, so a test without one covers the case of no
    // stored keys.
    test::ScopedEnv credentials{"TOVI_CREDENTIALS_FILE", (dir / "credentials.json").string()};
    // User data, logs and shared data, in that order. The report is written to dir itself, beside
    // these folders and not inside them.
    TOVIPaths paths{dir / "Rime", dir / "Rime/logs", dir / "Shared"};
};

} // namespace

TEST(DiagnosticsLogs, ChoosesRecentLogsByKind) {
    test::TempDir logs;
    // Three INFO logs of one kind, of which the expected list keeps the two newest: the one from
    // 30 minutes ago is dropped although the list has room left.
    touch(logs / "rime.tovi.host.root.log.INFO.20250301-080000.1", 30);
    touch(logs / "rime.tovi.host.root.log.INFO.20250301-090000.2", 20);
    touch(logs / "rime.tovi.host.root.log.INFO.20250301-100000.3", 10);
    // The level is part of the kind, so this file is counted apart from the INFO logs and does not
    // use up one of their two places.
    touch(logs / "rime.tovi.host.root.log.WARNING.20250301-100000.3", 10);
    touch(logs / "rime.tovi.INFO", 1);  // a link named after the level, no ".log."
    touch(logs / "deploy.log", 5);
    touch(logs / "notes.txt", 1);
    EXPECT_EQ(described(Diagnostics::recentLogs(inFolder(logs.path()))),
              (std::vector<std::string>{"deploy deploy.log", "rime WARNING rime.tovi.host.root.log.WARNING.20250301-100000.3",
                                        "rime INFO rime.tovi.host.root.log.INFO.20250301-100000.3",
                                        "rime INFO rime.tovi.host.root.log.INFO.20250301-090000.2"}));

    // Covers how a kind is read from a name: a level after ".log." gives "rime" plus that level,
    // with or without a number behind it, while "old.log.1" loses just its last extension. Order
    // between kinds is not by age: old.log.1 is touched first, so it is the oldest, yet leads. In
    // this list and the one above, other kinds come before rime's, and rime's run from the most
    // severe level down.
    test::TempDir rotated;
    touch(rotated / "old.log.1", 5);
    touch(rotated / "x.log.ERROR", 5);
    touch(rotated / "y.log.FATAL.1", 5);
    EXPECT_EQ(described(Diagnostics::recentLogs(inFolder(rotated.path()))),
              (std::vector<std::string>{"old.log old.log.1", "rime FATAL y.log.FATAL.1", "rime ERROR x.log.ERROR"}));

    // Ten kinds with one file each show the overall limit of eight, so i and j drop out. Touching
    // from j to a makes a the newest as well as the first by name.
    test::TempDir ten;
    for (char c = 'j'; c >= 'a'; --c) touch(ten / (std::string(1, c) + ".log"), 1);
    EXPECT_EQ(described(Diagnostics::recentLogs(inFolder(ten.path()))),
              (std::vector<std::string>{"a a.log", "b b.log", "c c.log", "d d.log", "e e.log", "f f.log", "g g.log", "h h.log"}));

    test::TempDir same;
    touch(same / "tool.log", 10);
    touch(same / "tool.log.1", 5);  // kind "tool.log", not "tool"
    touch(same / "tool.log.gz", 5);
    // Only the file passed in is returned: recentLogs() works on the given list and does not look
    // for neighbours in the folder.
    EXPECT_EQ(described(Diagnostics::recentLogs({same / "tool.log"})), std::vector<std::string>{"tool tool.log"});
    // The date is copied instead of calling touch() again, since two calls would read the clock at
    // different moments and give no true tie.
    const auto sameDate = fs::last_write_time(same / "tool.log");
    test::writeFile(same / "other/tool.log", "x");
    fs::last_write_time(same / "other/tool.log", sameDate);
    // With equal dates the file that is first both in the argument and by path leads.
    EXPECT_EQ(Diagnostics::recentLogs({same / "other/tool.log", same / "tool.log"}).front().second, same / "other/tool.log");
    touch(same / "newer/tool.log", 1);
    // The newer file is passed second and still comes first, so the date outweighs the order of
    // the argument.
    EXPECT_EQ(Diagnostics::recentLogs({same / "tool.log", same / "newer/tool.log"}).front().second, same / "newer/tool.log");
}

TEST(DiagnosticsRedaction, MasksSensitiveLinesKeysTokensAndAddresses) {
    const struct {
        const char* text;
        const char* redacted;
    } cases[] = {
        {"ready\nno secrets here\n", "ready\nno secrets here\n"},
        {"input method ready\n", "input method ready\n"},
        {"  \"apiKey\": \"abc\",\nnext\n", "[已脱敏]\nnext\n"},
        {"    \"APIKEY\" : 1\n", "[已脱敏]\n"},
        {"input = nihao\n", "[已脱敏]\n"},
        {"Base-URL: x\n", "[已脱敏]\n"},
        {"常用语：x\n常用语=x\n", "常用语：x\n[已脱敏]\n"},
        {"key sk-AbC_12-3x used", "key [已脱敏] used"},
        {"key SK-abc", "key [已脱敏]"},
        {"Authorization: Bearer abc.def-ghi\n", "Authorization: [已脱敏]\n"},
        {"fetch http://user:pw@example.org:8080/v1/chat?q=1 done", "fetch https://example.org/[已脱敏] done"},
        {"<https://api.example.com/v1>", "<https://api.example.com/[已脱敏]>"},
        {"a \"http://[::1]:80/x\" b", "a \"https://[::1]/[已脱敏]\" b"},
    };
    for (const auto& item : cases) EXPECT_EQ(Diagnostics::redact(item.text), item.redacted) << item.text;
}

TEST(DiagnosticsLogs, TailKeepsTheLastCompleteLines) {
    test::TempDir dir;
    std::string big;
    // Grows the text to 3 MiB. At about 52 bytes a line that is some sixty thousand lines, far
    // more than the 500 the tail may hold. The number in each line makes it unique, so the suffix
    // check below cannot match at a wrong place.
    for (int i = 0; big.size() < 3u << 20; ++i) big += "line " + std::to_string(i) + " " + std::string(40, 'x') + "\n";
    big += "unfinished";
    test::writeFile(dir / "big.log", big);
    const std::string tail = Diagnostics::tailLines(dir / "big.log");
    // The 500 newlines are 499 complete lines plus the unfinished last one, which is given a
    // newline of its own.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 500);
    EXPECT_TRUE(tail.ends_with("\nunfinished\n"));
    // Without that added newline the tail must be an exact suffix of the file, so no line is
    // skipped, altered or repeated.
    EXPECT_TRUE(big.ends_with(tail.substr(0, tail.size() - 1)));
    // Starting with "line" shows that the cut falls on a line boundary rather than inside a line.
    EXPECT_EQ(tail.find("line"), 0u);

    // Text that lacks a final newline gains one, but an empty file stays empty. The byte 0xff is
    // not valid UTF-8 and becomes U+FFFD, written here as ef bf bd. The space after each escape
    // matters: a hex escape takes in every hex digit that follows, and the b of "byte" is one.
    const struct {
        std::string text;
        std::string tail;
    } small[] = {{"a\nb\n", "a\nb\n"}, {"a\nb", "a\nb\n"}, {"", ""}, {"\n", "\n"}, {"bad \xff byte\n", "bad \xef\xbf\xbd byte\n"}};
    for (const auto& item : small) {
        test::writeFile(dir / "small.log", item.text);
        EXPECT_EQ(Diagnostics::tailLines(dir / "small.log"), item.tail) << item.text;
    }
    // A missing file is an error, kept distinct from an empty one, which returns an empty string
    // above.
    EXPECT_THROW(Diagnostics::tailLines(dir / "missing.log"), fs::filesystem_error);
}

TEST(DiagnosticsFacts, NamesTheArchitectureAndTheArchive) {
    EXPECT_EQ(Diagnostics::architecture("aarch64"), "ARM64 (aarch64)");
    // Both spellings of the 64-bit ARM name give one text, while a name that is not recognised,
    // like riscv64 below, is passed through unchanged.
    EXPECT_EQ(Diagnostics::architecture("arm64"), "ARM64 (aarch64)");
    EXPECT_EQ(Diagnostics::architecture("x86_64"), "x86-64 (x86_64)");
    EXPECT_EQ(Diagnostics::architecture("riscv64"), "riscv64");
    {
        // The archive is named after the local date: 18:00 UTC on 1 March is 02:00 on 2 March in
        // Shanghai. The C library caches the time zone, so tzset() has to follow the change of TZ.
        test::ScopedEnv zone("TZ", "Asia/Shanghai");
        tzset();
        EXPECT_EQ(Diagnostics::filename(*parseISO8601("2025-03-01T18:00:00Z")), "TOVI-diagnostics-2025-03-02.zip");
    }
    // Runs after the block, when zone has been destroyed, so the cached time zone doesn't stay at
    // Shanghai for later tests in the same process.
    tzset();
}

TEST(DiagnosticsFacts, LocatesTheSettingsApplication) {
    test::TempDir dir;
    const fs::path imApp = dir / "Input Methods/TOVI.app";
    const fs::path settings = dir / "Applications/TOVI Settings.app";
    test::writeBundle(settings, {{"CFBundleIdentifier", std::string("app.brelt.tovi.settings.dev")}}, test::PlistFormat::xml);
    // A path that is itself the settings bundle wins. At this point imApp does not exist yet, so
    // nothing else could have been found.
    EXPECT_EQ(Diagnostics::locateSettings(settings, {imApp}), settings);

    fs::create_directories(imApp / "Contents/Applications/TOVI Settings.app");
    // A path inside the application leads up to the application and from there to its embedded
    // settings. Contents/Helpers was not created, so the search goes by the path alone.
    EXPECT_EQ(Diagnostics::locateSettings(imApp / "Contents/Helpers", {}), imApp / "Contents/Applications/TOVI Settings.app");
    // When the path gives no answer, the listed applications are tried in turn; none.app doesn't
    // exist and is passed over.
    EXPECT_EQ(Diagnostics::locateSettings(dir / "elsewhere", {dir / "none.app", imApp}),
              imApp / "Contents/Applications/TOVI Settings.app");
    // With nothing found, the result is a fixed default location and not an empty value, so
    // callers must still check that something is there.
    EXPECT_EQ(Diagnostics::locateSettings(dir / "elsewhere", {dir / "none.app"}), "/Applications/TOVI Settings.app");
}

TEST(DiagnosticsFacts, ReadsNothingThroughALinkOrOverOneMebibyte) {
    test::TempDir dir;
    test::writeFile(dir / "real/small.json", "{}");
    // The limit is inclusive: exactly 1048576 bytes are read, one byte more gives no data.
    test::writeFile(dir / "real/big.json", std::string((1 << 20) + 1, ' '));
    test::writeFile(dir / "real/exact.json", std::string(1 << 20, ' '));
    // Two links with different reach: one stands for a folder in the middle of a path, the other
    // is the last component. Both must be refused, though the files they lead to can be read
    // directly.
    fs::create_symlink(dir / "real", dir / "linked");
    fs::create_symlink(dir / "real/small.json", dir / "real/link.json");
    EXPECT_EQ(Diagnostics::regularData(dir / "real/small.json"), "{}");
    EXPECT_EQ(Diagnostics::regularData(dir / "real/exact.json")->size(), 1u << 20);
    EXPECT_FALSE(Diagnostics::regularData(dir / "real/big.json"));
    EXPECT_FALSE(Diagnostics::regularData(dir / "linked/small.json"));
    EXPECT_FALSE(Diagnostics::regularData(dir / "real/link.json"));
    EXPECT_FALSE(Diagnostics::regularData(dir / "real"));
    // The result is sorted and leaves out link.json, although its target is in the list under its
    // own name.
    EXPECT_EQ(Diagnostics::safeFiles(dir / "real"),
              (std::vector<fs::path>{dir / "real/big.json", dir / "real/exact.json", dir / "real/small.json"}));
    EXPECT_TRUE(Diagnostics::safeFiles(dir / "linked").empty());
    EXPECT_TRUE(Diagnostics::isSafePath("/"));
    // A ".." component is no reason for refusal by itself.
    EXPECT_TRUE(Diagnostics::isSafePath("/tmp/../tmp/x"));
}

TEST_F(DiagnosticsReportTest, ReportsFactsWithoutSecrets) {
    // The second key matches no token pattern, so it can be masked only by looking for the stored
    // value itself. The first would be caught either way.
    test::writeFile(dir / "credentials.json", R"({"openai": "sk-secretKEY1234", "other": "plain-secret-value"})");
    // With this host configured, its address in the log is masked completely. Other addresses
    // would keep their host.
    test::writeFile(paths.toviDir() / "features.json", R"({"aiBaseURL": "https://llm.internal.example/v1"})");
    test::writeFile(paths.userDataDir / "user.yaml", "var:\n  previously_selected_schema: luna_pinyin\n");
    // Mixes valid fields with ones of the wrong type and unknown ones. The report keeps what
    // passes a check for each field: receiveBeta and prerelease are strings instead of booleans
    // and vanish, notes and extra are not known, and skipped is reduced to whether a value is set.
    test::writeFile(paths.toviDir() / "update.json",
                    R"({"autoCheck": false, "receiveBeta": "yes", "lastCheck": "2025-03-01T08:00:00Z", "skipped": "1.5.0",
                        "available": {"version": "1.5.0-beta.1", "build": 12, "prerelease": "no", "notes": "x"}, "extra": 1})");
    test::writeFile(paths.toviDir() / "imported/default.custom.yaml", "patch: {}\n");
    // Sits in a layer's folder but is not listed in the report, which names only the YAML file
    // there.
    test::writeFile(paths.toviDir() / "imported/notes.txt", "");
    test::writeFile(paths.userDataDir / "default.custom.yaml", "# Managed by TOVI\n");
    test::writeFile(*paths.sharedDataDir / "tovi/LIBRIME_VERSION", "1.8.5\n");
    test::writeFile(*paths.sharedDataDir / "tovi/defaults/default.yaml", "patch: {}\n");
    test::writeFile(paths.logDir / "deploy.log",
                    "start\nusing plain-secret-value now\ncalling https://llm.internal.example/v1/chat/completions?x=1 ok\n"
                    "header Bearer tok123\nkey sk-secretKEY1234\n");

    Diagnostics diagnostics(paths, std::nullopt, dir / "TOVI Settings.app");
    // The report names installations by their position in this list, not by their real path: the
    // first appears as ~/.local/lib/tovi/TOVI.app, the second as /usr/lib/tovi/TOVI.app. The
    // temporary folders used here therefore do not show up.
    diagnostics.appURLs = {dir / "user/TOVI.app", dir / "system/TOVI.app"};
    test::writeBundle(dir / "user/TOVI.app", {{"CFBundleShortVersionString", std::string("1.4.0")}, {"CFBundleVersion", std::string("318")}},
                      test::PlistFormat::binary);
    auto files = exported(diagnostics);

    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    EXPECT_EQ(names, (std::vector<std::string>{"log-0-deploy.txt", "system.json", "update.json"}));
    // Checks each secret against each file of the report, not just the log, since a value could
    // also slip into system.json or update.json.
    for (const auto& [name, contents] : files)
        for (const std::string secret : {"sk-secretKEY1234", "plain-secret-value", "llm.internal.example", "tok123"})
            EXPECT_EQ(contents.find(secret), std::string::npos) << name << " holds " << secret;
    EXPECT_EQ(files["log-0-deploy.txt"],
              "# deploy\nstart\nusing [已脱敏] now\ncalling [已脱敏] ok\nheader [已脱敏]\nkey [已脱敏]\n");

    const json facts = json::parse(files["system.json"]);
    EXPECT_EQ(facts["privacy"], Diagnostics::disclosure);
    EXPECT_EQ(facts["apiKey"], "已配置");
    EXPECT_EQ(facts["baseURL"], "已配置");
    EXPECT_EQ(facts["librime"], "1.8.5");
    EXPECT_EQ(facts["schemaID"], "luna_pinyin");
    EXPECT_EQ(facts["architecture"], Diagnostics::architecture());
    EXPECT_EQ(facts["installationStatus"], "无重复安装");
    EXPECT_EQ(facts["installations"],
              json::parse(R"J([{"location": "~/.local/lib/tovi/TOVI.app", "exists": true,
                                 "bundle": {"version": "1.4.0 (318)", "distributionBuild": false}},
                                {"location": "/usr/lib/tovi/TOVI.app", "exists": false, "bundle": {"status": "未找到"}}])J"));
    EXPECT_EQ(facts["TOVI Settings"], json::parse(R"({"status": "未找到"})"));
    // A layer without files is still listed, with an empty array. Sizes are bytes: "patch: {}"
    // with its newline is 10, "# Managed by TOVI" with its newline is 18.
    EXPECT_EQ(facts["configLayers"], json::parse(R"([
        {"layer": "defaults", "files": []},
        {"layer": "shippedDefaults", "files": [{"name": "default.yaml", "size": 10}]},
        {"layer": "imported", "files": [{"name": "default.custom.yaml", "size": 10}]},
        {"layer": "generated", "files": []},
        {"layer": "composed", "files": [{"name": "default.custom.yaml", "size": 18}]}])"));
    EXPECT_NE(files["system.json"].find("\"~/.local/lib/tovi/TOVI.app\""), std::string::npos);  // "/" as is
    EXPECT_EQ(json::parse(files["update.json"]),
              json::parse(R"({"autoCheck": false, "lastCheck": "2025-03-01T08:00:00Z", "skipped": "已配置",
                              "available": {"version": "1.5.0-beta.1", "build": 12}})"));
    // The export stages its files under TMPDIR and has to clear them away after success.
    EXPECT_TRUE(fs::is_empty(temporary.path()));

    // Two existing locations make a duplicate installation. The second is just the workspace
    // folder, with no bundle in it, so existence alone decides.
    diagnostics.appURLs = {dir / "user/TOVI.app", dir / "Rime"};
    EXPECT_EQ(system(diagnostics)["installationStatus"], "重复安装");
}

TEST_F(DiagnosticsReportTest, FallsBackForEveryMissingOrDoubtfulFact) {
    // An empty key or address counts as not configured, though the field is present.
    test::writeFile(dir / "credentials.json", R"({"openai": ""})");
    test::writeFile(paths.toviDir() / "features.json", R"({"aiBaseURL": ""})");
    // The dot is not accepted in a schema ID, so the value is treated as absent instead of being
    // copied into the report.
    test::writeFile(paths.userDataDir / "user.yaml", "var:\n  previously_selected_schema: luna.pinyin\n");
    test::writeFile(paths.toviDir() / "update.json", R"({"available": {"version": "1.2"}, "lastCheck": "yesterday"})");
    // Six hundred files against a limit of 500 for one layer. The names are 1000 to 1599, all of
    // four digits, so sorting by text equals sorting by number and index 499 must be 1499.yaml.
    for (int i = 0; i < 600; ++i) test::writeFile(paths.generatedDir() / (std::to_string(1000 + i) + ".yaml"), "");
    const Diagnostics diagnostics(paths);
    auto files = exported(diagnostics);
    const json facts = json::parse(files["system.json"]);
    EXPECT_EQ(facts["apiKey"], "未配置");
    EXPECT_EQ(facts["baseURL"], "未配置");
    EXPECT_EQ(facts["librime"], "未知（未找到构建元数据）");
    EXPECT_EQ(facts["schemaID"], "未知（未记录最近选用方案）");
    EXPECT_EQ(facts["configLayers"][3]["files"].size(), 500u);
    EXPECT_EQ(facts["configLayers"][3]["files"][499]["name"], "1499.yaml");
    // A version of two parts and a date that cannot be parsed are dropped, while available stays
    // as an empty object and skipped is reported even though the file lacks it.
    EXPECT_EQ(json::parse(files["update.json"]), json::parse(R"({"available": {}, "skipped": "未配置"})"));

    // Leading spaces are valid JSON, so the size is the only ground for ignoring this key.
    test::writeFile(dir / "credentials.json", std::string(1 << 20, ' ') + R"({"openai": "sk-x"})");
    EXPECT_EQ(system(Diagnostics(paths))["apiKey"], "未配置");
    test::writeFile(dir / "real-credentials.json", R"({"openai": "sk-x"})");
    // The old file has to go first, because create_symlink fails when the name is taken.
    fs::remove(dir / "credentials.json");
    fs::create_symlink(dir / "real-credentials.json", dir / "credentials.json");
    EXPECT_EQ(system(Diagnostics(paths))["apiKey"], "未配置");
    // Letters are valid in a schema ID, so these 129 are refused for their length alone.
    test::writeFile(paths.userDataDir / "user.yaml", "var:\n  previously_selected_schema: " + std::string(129, 'a') + "\n");
    EXPECT_EQ(system(Diagnostics(paths))["schemaID"], "未知（未记录最近选用方案）");
}

TEST_F(DiagnosticsReportTest, AWorkspaceReachedThroughALinkIsNotRead) {
    test::writeFile(paths.toviDir() / "features.json", R"({"aiBaseURL": "https://x.example"})");
    test::writeFile(paths.userDataDir / "user.yaml", "var:\n  previously_selected_schema: luna_pinyin\n");
    test::writeFile(paths.toviDir() / "update.json", R"({"autoCheck": true})");
    test::writeFile(paths.importedDir() / "default.custom.yaml", "patch: {}\n");
    test::writeFile(paths.logDir / "deploy.log", "x\n");
    // The whole workspace is valid and filled in; the link in its path is what must keep every
    // fact below at its fallback.
    fs::create_symlink(paths.userDataDir, dir / "Linked");
    auto files = exported(Diagnostics(TOVIPaths(dir / "Linked")));
    const json facts = json::parse(files["system.json"]);
    EXPECT_EQ(facts["baseURL"], "未配置");
    EXPECT_EQ(facts["schemaID"], "未知（未记录最近选用方案）");
    for (const json& layer : facts["configLayers"]) EXPECT_TRUE(layer["files"].empty()) << layer["layer"];
    EXPECT_EQ(files["update.json"], "{\n\n}");
    // Just system.json and update.json remain: no log is included.
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(DiagnosticsReportTest, AFailedExportLeavesTheEarlierFileAndNoTemporaryFolder) {
    test::writeFile(dir / "report.zip", "earlier");
    Diagnostics diagnostics(paths);
    test::writeFile(paths.logDir / "a.log", "x\n");
    // The destination's folder doesn't exist, so the export throws. The staging folder must be
    // removed on this path too, not only after success.
    EXPECT_THROW(diagnostics.exportTo(dir / "missing/report.zip"), fs::filesystem_error);
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    EXPECT_EQ(test::readFile(dir / "report.zip"), "earlier");
}

TEST(DiagnosticsFacts, TheAssembledSharedDataNamesTheLibrimeVersion) {
    test::TempDir user;
    test::TempDir temporary;
    test::ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    Diagnostics(TOVIPaths(user.path(), std::nullopt, test::sharedSupport())).exportTo(user / "d.zip");
    for (const auto& [name, contents] : test::zipEntries(user / "d.zip")) {
        if (name != "system.json") continue;
        const std::string version = json::parse(contents)["librime"];
        // Checks the shape and not a particular number, so updating the bundled librime does not
        // break the test.
        EXPECT_TRUE(std::regex_match(version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << version;
    }
}

TEST_F(DiagnosticsReportTest, MasksRunsAndEncodedFormsOfAKeyAndPathsUnderTheHomeFolder) {
    const fs::path home = dir / "home/alice";
    const test::ScopedEnv homeEnv("HOME", home.string());
    // The key has 22 characters, with '+' and '/' so that its percent-encoded form differs from
    // the stored one. In the log below, its first 14 characters are masked although the rest is
    // cut off, and so are the encoded forms with upper- and lower-case hex digits. The first 7 and
    // the last 6 characters stay, being too short to count as the key.
    test::writeFile(dir / "credentials.json", R"({"openai": "Kx9+Qw/Ez7Lm3Np5Rt8Vb2"})");
    test::writeFile(paths.logDir / "deploy.log",
                    "key starts Kx9+Qw/Ez7Lm3N…\n"
                    "encoded Kx9%2BQw%2FEz7Lm3Np5Rt8Vb2 and Kx9%2bQw%2fEz7Lm3Np5Rt8Vb2\n"
                    "seven Kx9+Qw/ and the tail Rt8Vb2 stay\n"
                    "read " + home.string() + "/Library/Rime/default.yaml, " + home.string() + " and " +
                        home.string() + "2/x\n");

    Diagnostics diagnostics(paths, std::nullopt, dir / "TOVI Settings.app");
    // An empty list keeps installations out of this report.
    diagnostics.appURLs = {};
    // The home folder becomes "~" only where the path component ends: a comma, a space or '/' may
    // follow, but "alice2" is another folder and stays.
    EXPECT_EQ(exported(diagnostics)["log-0-deploy.txt"],
              "# deploy\n"
              "key starts [已脱敏]…\n"
              "encoded [已脱敏] and [已脱敏]\n"
              "seven Kx9+Qw/ and the tail Rt8Vb2 stay\n"
              "read ~/Library/Rime/default.yaml, ~ and " + home.string() + "2/x\n");
}
