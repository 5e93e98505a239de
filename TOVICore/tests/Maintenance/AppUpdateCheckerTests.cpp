/*
 * Runs the update checker against a test server and checks its result, the state in update.json
 * and what is left in the download folder. The fixture publishes release 1.5.0 with a signature
 * and an installer, and points the settings at that server and key, so a checker built without
 * arguments finds both. Data flows from the manifest and its signature to a stored offer, and from
 * a release through a .part file to the finished installer. Tests then vary the served data, the
 * stored state, the settings or the fetch functions.
 */
#include "TOVICore/Maintenance/AppUpdateChecker.h"

#include "TOVICore/Maintenance/AppUpdateState.h"
#include "TOVICore/Support/SHA256.h"
#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/UpdateServer.h"

#include <gtest/gtest.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

using test::SigningKey;
using test::UpdateServer;

// A fixed time passed to check(), so that the lastCheck text in the state file can be compared
// exactly.
const Date march1 = *parseISO8601("2025-03-01T08:00:00Z");
// Three chunks of 65,536 bytes make 196,608, which leaves 10 bytes for a short last chunk. The
// manifest text repeats this size as a literal, so both must change together.
constexpr size_t installerSize = 196'618;

// Gives the same bytes on each run, so the digest is stable. The i / 256 term makes neighbouring
// 256-byte blocks differ: byte 0 is 0 and byte 256 is 1.
std::string installerBytes() {
    std::string bytes(installerSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return bytes;
}

// Builds the manifest as text because the signature covers its exact bytes. The arguments are
// pasted in unescaped, and a non-empty extra must start with a comma since it follows the build
// number.
std::string manifestText(const std::string& version, const std::string& sha256, const std::string& extra = "") {
    return R"({"product": "tovi", "version": ")" + version + R"(", "build": 120)" + extra +
           R"(, "files": {"pkg": {"name": "TOVI-)" + version + R"(.pkg", "size": 196618, "sha256": ")" + sha256 +
           R"("}}})";
}

// Gives each test its own user folder, key and server. Members are initialized in the order they
// are declared, so paths must follow user, the settings must follow the server and key they read,
// and manifest must follow installer.
class AppUpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        publishManifest(manifest);
        server.put("/tovi/1.5.0/TOVI-1.5.0.pkg", installer);
    }

    // Serves the text and, beside it, a detached signature over exactly those bytes. The line
    // break after the Base64 text is deliberate input: the checker must accept it at the end,
    // though it refuses one in the middle.
    void publishManifest(const std::string& text, const std::string& channel = "latest") {
        server.put("/tovi/" + channel + ".json", text);
        server.put("/tovi/" + channel + ".json.sig", key.signatureBase64(text) + "\n");
    }

    // Makes two requests, one for the manifest and one for its signature. Tests that compare
    // server.hits() have to count them.
    AppRelease fetchedRelease() { return AppUpdateChecker().fetchLatest(); }

    test::TempDir user;
    TOVIPaths paths{user.path()};
    SigningKey key;
    UpdateServer server;
    test::ScopedEnv serverSetting{"TOVI_UPDATE_URL", server.root()};
    test::ScopedEnv keySetting{"TOVI_UPDATE_PUBLIC_KEY", key.publicKeyBase64()};
    const std::string installer = installerBytes();
    const std::string manifest = manifestText("1.5.0", SHA256::ofData(installer));
    const fs::path downloads = user / "tovi/cache/updates";
};

} // namespace

TEST_F(AppUpdateCheckerTest, CheckRecordsTheVerifiedReleaseAndReturnsIt) {
    const auto offered = AppUpdateChecker().check(paths, AppVersion("1.4.0", 100), march1);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->appVersion().description(), "1.5.0 (120)");
    // The whole file is compared, so a new key or another format shows up here. Values the
    // manifest lacks, such as prerelease, are not written as null.
    EXPECT_EQ(test::readFile(user / "tovi/update.json"),
              "{\n"
              "  \"autoCheck\" : true,\n"
              "  \"available\" : {\n"
              "    \"build\" : 120,\n"
              "    \"files\" : {\n"
              "      \"pkg\" : {\n"
              "        \"name\" : \"TOVI-1.5.0.pkg\",\n"
              "        \"sha256\" : \"" + SHA256::ofData(installer) + "\",\n"
              "        \"size\" : 196618\n"
              "      }\n"
              "    },\n"
              "    \"product\" : \"tovi\",\n"
              "    \"version\" : \"1.5.0\"\n"
              "  },\n"
              "  \"lastCheck\" : \"2025-03-01T08:00:00Z\",\n"
              "  \"receiveBeta\" : false\n"
              "}");
}

TEST_F(AppUpdateCheckerTest, CheckClearsAReleaseItMayNotOffer) {
    // The reasons are a prerelease suffix, a prerelease flag without a suffix, the same version
    // and build as the running app, and a minimum system out of reach. The first two count because
    // the stored state is on the stable channel.
    const struct {
        std::string version;
        std::string extra;
        AppVersion running;
    } cases[] = {
        {"2.0.0-rc.1", "", AppVersion("1.4.0")},
        {"2.0.0", R"(, "prerelease": true)", AppVersion("1.4.0")},
        {"1.5.0", "", AppVersion("1.5.0", 120)},
        {"1.5.0", R"(, "minimumSystemVersion": "999")", AppVersion("1.4.0")},
    };
    for (const auto& item : cases) {
        AppUpdateState stale;
        // This older offer is newer than 1.4.0, so it would still be offered to most rows unless
        // check() removes it.
        stale.available = AppRelease{.product = "tovi", .version = "1.4.5"};
        stale.save(paths);
        // The digest "00" does no harm because check() reads only the manifest and does not fetch
        // the installer.
        publishManifest(manifestText(item.version, "00", item.extra));
        EXPECT_FALSE(AppUpdateChecker().check(paths, item.running, march1)) << item.version << item.extra;
        const AppUpdateState state = AppUpdateState::load(paths);
        // A check that finds nothing to offer has still succeeded, so its time is recorded.
        EXPECT_EQ(state.lastCheck, march1);
        EXPECT_FALSE(state.available) << item.version << item.extra;
    }
}

TEST_F(AppUpdateCheckerTest, AChannelSwitchDuringTheCheckWinsAndNothingIsWritten) {
    AppUpdateChecker checker;
    // Switches the stored channel before passing the request on, as if the user did so while the
    // check was waiting. check() can only notice this by reading the state again after fetching.
    checker.fetch = [&](const HTTPRequest& request) {
        AppUpdateState switched;
        switched.setReceiveBeta(true);
        switched.save(paths);
        return HTTPClient::data(request);
    };
    EXPECT_FALSE(checker.check(paths, AppVersion("1.4.0"), march1));
    // This is exactly what the switch saved. A lastCheck or an offer from the stable manifest
    // would delay or falsify the first check on the new channel.
    EXPECT_EQ(test::readFile(user / "tovi/update.json"), "{\n  \"autoCheck\" : true,\n  \"receiveBeta\" : true\n}");
}

TEST_F(AppUpdateCheckerTest, TheStoredChannelChoosesTheManifestUnlessAnAddressIsGiven) {
    publishManifest(manifestText("1.6.0-beta.1", "00"), "latest-beta");
    AppUpdateState beta;
    beta.receiveBeta = true;
    beta.save(paths);
    EXPECT_EQ(AppUpdateChecker().check(paths, AppVersion("1.4.0"), march1)->version, "1.6.0-beta.1");

    AppUpdateState().save(paths);
    // A given address replaces the channel's own, but check() still applies the stored channel to
    // what it finds. The stable state therefore turns the beta down, while fetchLatest() returns
    // it unfiltered.
    const AppUpdateChecker explicitBeta(Url::parse(server.root() + "/tovi/latest-beta.json"));
    EXPECT_FALSE(explicitBeta.check(paths, AppVersion("1.4.0"), march1));
    EXPECT_EQ(explicitBeta.fetchLatest().version, "1.6.0-beta.1");
}

TEST_F(AppUpdateCheckerTest, RefusesWhatDoesNotVerifyAndLeavesTheStateAsItWas) {
    const std::string signature = key.signatureBase64(manifest);
    std::string flipped = manifest;
    // Index 10 is the colon after "product", and flipping its lowest bit makes it a semicolon. The
    // text is then no longer JSON, yet the signature error is expected, so verification has to
    // come before parsing.
    flipped[10] ^= 1;
    // An absent signature removes the .sig file, and an absent publicKey keeps the fixture's key.
    // The row with other whitespace has the same JSON content but different bytes, which is enough
    // to be refused.
    const struct {
        const char* situation;
        std::string manifest;
        std::optional<std::string> signature;
        std::optional<std::string> publicKey;
        std::string error;
    } cases[] = {
        {"a flipped manifest byte", flipped, signature, std::nullopt, "版本清单签名校验失败，已忽略"},
        {"other whitespace", nlohmann::json::parse(manifest).dump(2), signature, std::nullopt,
         "版本清单签名校验失败，已忽略"},
        {"a line break inside the signature", manifest, signature.substr(0, 40) + "\n" + signature.substr(40),
         std::nullopt, "版本清单签名校验失败，已忽略"},
        {"a signature that is not UTF-8", manifest, signature + "\xff", std::nullopt, "版本清单签名校验失败，已忽略"},
        {"no signature", manifest, std::nullopt, std::nullopt, "更新服务器返回 404"},
        {"no key", manifest, signature, "", "版本清单签名校验失败，已忽略"},
        {"another key", manifest, signature, SigningKey().publicKeyBase64(), "版本清单签名校验失败，已忽略"},
    };
    // Both values differ from the defaults, so a state that was reset or written anew cannot pass
    // for the earlier one.
    AppUpdateState earlier;
    earlier.autoCheck = false;
    earlier.lastCheck = march1 - std::chrono::hours(48);
    earlier.save(paths);
    const std::string before = test::readFile(user / "tovi/update.json");
    for (const auto& item : cases) {
        server.put("/tovi/latest.json", item.manifest);
        if (item.signature) server.put("/tovi/latest.json.sig", *item.signature);
        else server.remove("/tovi/latest.json.sig");
        // Hides the fixture member of the same name and lives for one row, so the next row sets
        // its own key.
        test::ScopedEnv keySetting("TOVI_UPDATE_PUBLIC_KEY", item.publicKey.value_or(key.publicKeyBase64()));
        try {
            AppUpdateChecker().check(paths, AppVersion("1.4.0"), march1 + std::chrono::hours(1));
            ADD_FAILURE() << item.situation << " was accepted";
        } catch (const AppUpdateError& error) {
            EXPECT_EQ(error.description(), item.error) << item.situation;
        }
        // A refused check must not even move lastCheck, or the next automatic check would be put
        // off by a failed one.
        EXPECT_EQ(test::readFile(user / "tovi/update.json"), before) << item.situation;
    }
}

TEST_F(AppUpdateCheckerTest, DownloadsTheInstallerInChunksWithProgress) {
    std::vector<double> progress;
    const fs::path file = AppUpdateChecker().download(fetchedRelease(), paths, [&](double p) { progress.push_back(p); });
    EXPECT_EQ(file, downloads / "TOVI-1.5.0.pkg");
    EXPECT_EQ(test::readFile(file), installer);
    // Progress is the received bytes over the full size after each chunk: about 0.333, 0.667 and
    // 0.99995, then 1.0 with the last 10 bytes. Exact comparison works because both sides divide
    // the same numbers.
    EXPECT_EQ(progress, (std::vector<double>{65'536.0 / installerSize, 131'072.0 / installerSize,
                                             196'608.0 / installerSize, 1.0}));
    EXPECT_FALSE(fs::exists(downloads / "TOVI-1.5.0.pkg.part"));

    const int hits = server.hits();
    progress.clear();
    // The finished file already matches the digest, so it is returned as it is and progress is not
    // called.
    EXPECT_EQ(AppUpdateChecker().download(fetchedRelease(), paths, [&](double p) { progress.push_back(p); }), file);
    EXPECT_EQ(server.hits(), hits + 2);  // the manifest and its signature, no installer
    EXPECT_TRUE(progress.empty());
}

TEST_F(AppUpdateCheckerTest, ReplacesACorruptedCachedInstaller) {
    // Has the right name but the wrong digest, so the name alone must not make the checker reuse
    // it.
    test::writeFile(downloads / "TOVI-1.5.0.pkg", "damaged");
    AppRelease release = fetchedRelease();
    std::string& digest = *release.files["pkg"].sha256;
    // Hex digits may come in either case, so an upper-case digest must still match. The unsigned
    // char parameter is needed because std::toupper is undefined for negative values other than
    // EOF.
    std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(test::readFile(AppUpdateChecker().download(release, paths)), installer);
}

TEST_F(AppUpdateCheckerTest, WithoutSizeOrLengthOnlyTheEndIsReported) {
    server.put("/tovi/1.6.0/chunked.pkg", installer);
    // Built by hand with a name alone. Without a size there is no fraction to report along the
    // way, and without a digest a file on disk cannot be recognized as complete.
    const AppRelease release{.product = "tovi", .version = "1.6.0", .files = {{"pkg", {"chunked.pkg"}}}};
    std::vector<double> progress;
    AppUpdateChecker().download(release, paths, [&](double p) { progress.push_back(p); });
    EXPECT_EQ(progress, std::vector<double>{1.0});
    const int hits = server.hits();
    AppUpdateChecker().download(release, paths);  // no digest: downloaded again
    // Just one request is added because this release did not come from fetchedRelease().
    EXPECT_EQ(server.hits(), hits + 1);
}

TEST_F(AppUpdateCheckerTest, AWrongDigestDeletesThePartFileAndKeepsTheOlderFile) {
    // Does not match the digest, so a download starts. The new bytes are checked as a .part file
    // before they replace anything, which is why this file survives the mismatch.
    test::writeFile(downloads / "TOVI-1.5.0.pkg", "older");
    AppRelease release = fetchedRelease();
    release.files["pkg"].sha256 = std::string(64, '0');
    try {
        AppUpdateChecker().download(release, paths);
        ADD_FAILURE() << "a wrong digest was accepted";
    } catch (const AppUpdateError& error) {
        EXPECT_EQ(error, AppUpdateError::checksumMismatch());
        EXPECT_EQ(error.description(), "安装包校验失败（SHA-256 不一致），已删除");
    }
    EXPECT_EQ(test::readFile(downloads / "TOVI-1.5.0.pkg"), "older");
    EXPECT_FALSE(fs::exists(downloads / "TOVI-1.5.0.pkg.part"));
}

TEST_F(AppUpdateCheckerTest, AMissingInstallerLeavesNoPartFile) {
    // Only the installer goes away. The manifest is still served, so fetchedRelease() succeeds and
    // the 404 belongs to the download.
    server.remove("/tovi/1.5.0/TOVI-1.5.0.pkg");
    // The lambda turns the outcome into text, and an accepted download gives an empty one that
    // fails the comparison. The outer parentheses keep the macro from splitting its argument at a
    // comma.
    EXPECT_EQ(([&] {
                  try {
                      AppUpdateChecker().download(fetchedRelease(), paths);
                  } catch (const AppUpdateError& error) {
                      return error.description();
                  }
                  return std::string();
              }()),
              "更新服务器返回 404");
    // fs::is_empty throws for a missing path, so this also requires that the folder was created
    // before the request failed.
    EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(AppUpdateCheckerTest, RefusesInstallerNamesThatLeaveTheDownloadFolder) {
    // The last name needs its length of 7, since a plain C string would end at the zero byte and
    // leave the valid name "x".
    for (const std::string& name : std::vector<std::string>{"../x.pkg", "", ".", "..", "a/b.pkg", std::string("x\0y.pkg", 7)}) {
        // Skips fromJSON, which would refuse several of these names itself, so that download() has
        // to make its own check.
        const AppRelease release{.product = "tovi", .version = "1.5.0", .files = {{"pkg", {name}}}};
        server.put("/tovi/1.5.0/" + name, installer);
        try {
            AppUpdateChecker().download(release, paths);
            ADD_FAILURE() << name << " was downloaded";
        } catch (const AppUpdateError& error) {
            EXPECT_EQ(error, AppUpdateError::noInstaller()) << name;
        }
    }
    // No entry at all may exist below the user folder, so the refusal comes before the download
    // folder is made. A file written as "../x.pkg" would land in tovi/cache and be counted too.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(user.path()), fs::recursive_directory_iterator()), 0);
}

TEST_F(AppUpdateCheckerTest, ARefusedRedirectToPlainHttpIsNamedForManifestsAndInstallers) {
    const std::string refused = "http://mirror.example/tovi/latest.json";
    // Stands in for the HTTP client. The return type must be written out because a body that only
    // throws would be deduced as void, which does not fit the fetch function.
    const auto refuse = [&](const HTTPRequest&) -> HTTPDataResult { throw HTTPError::insecureRedirect(refused); };
    const auto refuseStream = [&](const HTTPRequest&, const HTTPClient::ResponseHandler&,
                                  const HTTPClient::BodyHandler&) -> HTTPResponse {
        throw HTTPError::insecureRedirect(refused);
    };
    // Expects the HTTPError to arrive as an AppUpdateError that still names the refused address.
    // An exception of another type is not caught here and fails the test.
    const auto expectRefused = [&](const std::function<void()>& run) {
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const AppUpdateError& error) {
            EXPECT_EQ(error.kind(), AppUpdateError::Kind::insecureRedirect);
            EXPECT_EQ(error.description(), "更新服务器把请求重定向到不加密的地址 " + refused + "，已拒绝");
        }
    };
    expectRefused([&] { AppUpdateChecker(std::nullopt, refuse).check(paths, AppVersion("1.4.0"), march1); });
    const AppRelease release = fetchedRelease();
    // The manifest fetch is the real one and only the streaming function refuses, so the error has
    // to come from the installer request.
    expectRefused([&] { AppUpdateChecker(std::nullopt, &HTTPClient::data, refuseStream).download(release, paths); });
    EXPECT_TRUE(!fs::exists(downloads) || fs::is_empty(downloads));
    EXPECT_FALSE(AppUpdateState::load(paths).available);
}

TEST_F(AppUpdateCheckerTest, WithoutAnUpdateServerNothingIsRequested) {
    // Must be fetched while the server setting is still in place. The download below then fails
    // for want of a base address, not for want of a release.
    const AppRelease release = fetchedRelease();
    const int hits = server.hits();
    test::ScopedEnv noServer("TOVI_UPDATE_URL", std::nullopt);
    EXPECT_FALSE(AppUpdateChecker().manifestURL());
    // Returns the error text, or an empty string if nothing was thrown. It catches the base class
    // Error, so the operations need not share one error type.
    const auto failure = [](const auto& operation) {
        try {
            operation();
        } catch (const Error& error) {
            return error.description();
        }
        return std::string();
    };
    const std::string text = "未设置更新服务器地址（TOVI_UPDATE_URL）";
    EXPECT_EQ(failure([&] { AppUpdateChecker().check(paths, AppVersion("1.0"), march1); }), text);
    EXPECT_EQ(failure([&] { AppUpdateChecker().fetchLatest(); }), text);
    EXPECT_EQ(failure([&] { AppUpdateChecker().download(release, paths); }), text);
    EXPECT_EQ(server.hits(), hits);
    EXPECT_FALSE(fs::exists(user / "tovi/update.json"));
}

TEST(AppUpdateSignature, NoInstallerIsTrustedOnThisPlatform) {
    test::TempDir folder;
    test::writeFile(folder / "TOVI.pkg", "xar!");
    try {
        // The file exists, so the refusal is about its signature and not about a missing path. The
        // reason follows the colon in the message.
        AppUpdateChecker::verifySignature(folder / "TOVI.pkg");
        ADD_FAILURE() << "an unsigned package was trusted";
    } catch (const AppUpdateError& error) {
        EXPECT_EQ(error.description(), "安装包签名不可信：没有签名");
    }
    // Without a team identifier "()" would match any output.
    EXPECT_EQ(AppUpdateChecker::teamID(), "");
    EXPECT_FALSE(AppUpdateChecker::isTrusted(
        "Status: signed by a developer certificate issued by Apple for distribution\n"
        "   1. Developer ID Installer: Someone ()\n"));
}
