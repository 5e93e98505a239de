/*
 * Runs SubscriptionManager::liveFetch and githubCommitDate against a loopback host, and liveFetch
 * against local files as well. The fixture adds two routes of its own to the host, one that
 * streams without a length and one that announces too much and then stalls. The tests fix which
 * outcomes are values, such as a 404 or an unreadable date, and which are exceptions, such as a
 * body over the cap or a missing local file.
 */
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/tests/TestSupport.h"
#include "TOVICore/tests/VocabularyHost.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono;
using namespace tovi;
namespace fs = std::filesystem;

namespace {

Url url(const std::string& text) { return *Url::parse(text); }

constexpr auto cap = static_cast<size_t>(SubscriptionManager::maxBytes);
const std::string tooLargeText = "词库文件超过 20 MB 上限";

// Fails when the body returns normally, and checks the message as well as the kind, since the text
// is what a user would read.
void expectTooLarge(const std::function<void()>& body) {
    try {
        body();
        ADD_FAILURE() << "no error";
    } catch (const SubscriptionError& error) {
        EXPECT_EQ(error.kind(), SubscriptionError::Kind::tooLarge);
        EXPECT_EQ(error.description(), tooLargeText);
    }
}

class SubscriptionDownloads : public ::testing::Test {
protected:
    // Both routes are registered before host.start(), so they exist when the first request
    // arrives.
    void SetUp() override {
        // Streams `size` bytes of a word list without announcing a length.
        host.server.server.Get(R"(/streamed/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const size_t total = std::stoul(req.matches[1]);
            res.set_chunked_content_provider("text/plain", [total](size_t offset, httplib::DataSink& sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                // The first chunk is all "w" and later ones are all line breaks. The minimum cuts
                // the last chunk so that the total is exact to the byte, which the tests at cap
                // and cap + 1 rely on.
                const std::string chunk(std::min<size_t>(65536, total - offset), offset == 0 ? 'w' : '\n');
                sink.write(chunk.data(), chunk.size());
                return true;
            });
        });
        // Announces a length over the cap, then sends nothing until released:
        // a client that waited for the body would time out instead.
        host.server.server.Get("/announced", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(cap + 1, "text/plain", [this](size_t, size_t, httplib::DataSink&) {
                // Waits at most 1000 × 10 ms, so a forgotten release ends after about ten seconds.
                // Returning false then breaks off the response.
                for (int i = 0; i < 1000 && !released; ++i) std::this_thread::sleep_for(milliseconds(10));
                return false;
            });
        });
        host.start();
    }

    // Runs before the members are destroyed, so a handler still waiting in "/announced" lets go
    // before the host shuts down.
    void TearDown() override { released = true; }

    // Declared before host and therefore destroyed after it: the handler polls this flag for as
    // long as the server lives.
    std::atomic<bool> released = false;
    test::VocabularyHost host;
};

} // namespace

TEST_F(SubscriptionDownloads, ReturnsBodyTagAndDateOfAnyStatus) {
    host.put("/words.txt", {.body = "你好\n", .etag = "\"v1\"", .lastModified = "Wed, 21 Oct 2015 07:28:00 GMT"});
    // This date is in ISO form, not the HTTP one. It must cost only the date, not the download.
    host.put("/odd-date.txt", {.body = "x\n", .lastModified = "2015-10-21T07:28:00Z"});

    const auto fetched = SubscriptionManager::liveFetch(url(host.url("/words.txt")), std::nullopt);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.data, "你好\n");
    EXPECT_EQ(fetched.etag, "\"v1\"");
    EXPECT_EQ(fetched.lastModified, sys_days(2015y / October / 21) + 7h + 28min);

    const auto odd = SubscriptionManager::liveFetch(url(host.url("/odd-date.txt")), std::nullopt);
    EXPECT_EQ(odd.lastModified, std::nullopt);
    EXPECT_EQ(odd.etag, std::nullopt);

    // An error status is returned with its body, not thrown; judging it is left to the caller.
    const auto missing = SubscriptionManager::liveFetch(url(host.url("/missing.txt")), std::nullopt);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.data, "not found");
}

TEST_F(SubscriptionDownloads, SendsTheStoredTagBackExactlyAndGivesNoDataFor304) {
    // The weak prefix, the quotes and the inner space must all survive the trip out and back, or
    // the host would not recognise its tag.
    host.put("/words.txt", {.body = "你好\n", .etag = "W/\"v 2\""});

    const auto unchanged = SubscriptionManager::liveFetch(url(host.url("/words.txt")), "W/\"v 2\"");
    EXPECT_EQ(unchanged.status, 304);
    // No data, as opposed to an empty string, keeps "unchanged" apart from "now empty".
    EXPECT_EQ(unchanged.data, std::nullopt);
    EXPECT_EQ(unchanged.etag, "W/\"v 2\"");
    EXPECT_EQ(host.requests("/words.txt").back().ifNoneMatch, "W/\"v 2\"");

    // A stored tag with a line break would smuggle a header of its own.
    const auto full = SubscriptionManager::liveFetch(url(host.url("/words.txt")), "\"x\"\r\nX-Injected: 1");
    // The whole tag is dropped rather than trimmed: the host sees no If-None-Match and answers in
    // full.
    EXPECT_EQ(full.status, 200);
    EXPECT_EQ(host.requests("/words.txt").back().ifNoneMatch, std::nullopt);
}

TEST_F(SubscriptionDownloads, EnforcesTheSizeCapWhileReadingAndOnTheAnnouncedLength) {
    // The cap is inclusive: exactly cap bytes pass, and one more fails. The streamed route
    // announces no length, so there the limit can only be noticed while reading.
    const auto atCap = SubscriptionManager::liveFetch(url(host.url("/streamed/" + std::to_string(cap))), std::nullopt);
    EXPECT_EQ(atCap.data->size(), cap);

    expectTooLarge([&] { SubscriptionManager::liveFetch(url(host.url("/streamed/" + std::to_string(cap + 1))), std::nullopt); });
    expectTooLarge([&] { SubscriptionManager::liveFetch(url(host.url("/announced")), std::nullopt); });
}

TEST_F(SubscriptionDownloads, ReadsLocalFilesWithinTheCap) {
    test::TempDir dir;
    test::writeFile(dir / "words.txt", "你好\n");
    // A stored tag has no effect on a local file: the answer is 200 with the data, never a 304.
    const auto local = SubscriptionManager::liveFetch(url("file://" + (dir / "words.txt").string()), "\"ignored\"");
    EXPECT_EQ(local.status, 200);
    EXPECT_EQ(local.data, "你好\n");
    EXPECT_EQ(local.etag, std::nullopt);

    EXPECT_THROW(SubscriptionManager::liveFetch(url("file://" + (dir / "missing.txt").string()), std::nullopt),
                 fs::filesystem_error);

    test::writeFile(dir / "huge.txt", "");
    // Growing an empty file gives it a size over the cap without the test having to write the
    // bytes.
    fs::resize_file(dir / "huge.txt", 21'000'000);
    expectTooLarge([&] { SubscriptionManager::liveFetch(url("file://" + (dir / "huge.txt").string()), std::nullopt); });
    // Only regular files are read: a device may never end, a FIFO would wait for a writer.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string& address : {std::string("file:///dev/zero"), "file://" + (dir / "fifo").string()}) {
        try {
            SubscriptionManager::liveFetch(url(address), std::nullopt);
            ADD_FAILURE() << address;
        } catch (const SubscriptionError& error) {
            EXPECT_EQ(error.kind(), SubscriptionError::Kind::notAFile) << address;
        }
    }
}

TEST(SubscriptionManagerHTTPDate, ReadsOnlyTheFixedForm) {
    // The two refused dates are the older RFC 850 and asctime spellings of the same moment, so
    // only the form makes the difference.
    EXPECT_EQ(SubscriptionManager::httpDate("Wed, 21 Oct 2015 07:28:00 GMT"),
              sys_days(2015y / October / 21) + 7h + 28min);
    EXPECT_EQ(SubscriptionManager::httpDate("Wednesday, 21-Oct-15 07:28:00 GMT"), std::nullopt);
    EXPECT_EQ(SubscriptionManager::httpDate("Wed Oct 21 07:28:00 2015"), std::nullopt);
    EXPECT_EQ(SubscriptionManager::httpDate(""), std::nullopt);
}

TEST_F(SubscriptionDownloads, LooksUpCommitDatesOfRawFilesOnly) {
    // Both addresses point to the loopback host, so its paths count as raw files and the lookups
    // reach it too.
    const test::ScopedEnv raw("TOVI_GITHUB_RAW_URL", host.root());
    const test::ScopedEnv api("TOVI_GITHUB_API_URL", host.root());
    const auto lookUp = [&](const std::string& path) { return SubscriptionManager::githubCommitDate(url(host.url(path))); };

    // The date comes from the first element; the second has none and must not matter.
    host.put("/repos/ow ner/repo/commits",
             {.body = R"([{"commit": {"committer": {"date": "2024-06-30T12:00:00Z"}}}, {"commit": {}}])"});
    // The path is read as owner, repository, ref and file. "v1.0" becomes the sha value, and the
    // rest, "dir/my?words#.txt" once decoded, becomes the path value.
    EXPECT_EQ(lookUp("/ow%20ner/repo/v1.0/dir/my%3Fwords%23.txt"), sys_days(2024y / June / 30) + 12h);
    const auto asked = host.requests("/repos/ow ner/repo/commits");
    ASSERT_EQ(asked.size(), 1u);
    // The "?" and "#" of the file name stayed inside the path value.
    EXPECT_EQ(asked[0].query, "path=dir/my?words#.txt&per_page=1&sha=v1.0");

    // Valid JSON without a commit date means "unknown" and gives nothing, whereas the HTML answer
    // below is no JSON at all and throws.
    for (const std::string body : {"[]", R"({"message": "Not Found"})", R"([{"commit": {"committer": {}}}])"}) {
        host.put("/repos/ow ner/repo/commits", {.body = body});
        EXPECT_EQ(lookUp("/ow%20ner/repo/main/words.txt"), std::nullopt) << body;
    }
    host.put("/repos/ow ner/repo/commits", {.body = "<html>rate limited</html>"});
    EXPECT_THROW(lookUp("/ow%20ner/repo/main/words.txt"), std::exception);

    // The first address has three segments, one short of owner, repository, ref and file; the
    // second is on another host. Neither may cost a request, hence the unchanged count.
    const size_t before = host.requestCount();
    EXPECT_EQ(lookUp("/owner/repo/words.txt"), std::nullopt);
    EXPECT_EQ(SubscriptionManager::githubCommitDate(url("https://example.com/o/r/main/words.txt")), std::nullopt);
    EXPECT_EQ(host.requestCount(), before);
}
