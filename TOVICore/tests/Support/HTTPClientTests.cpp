/*
 * Exercises the HTTP client against servers on the loopback interface, through its ways of making
 * a request: the whole body in memory, a download to a file, and a stream of chunks to handlers.
 * Shared routes come from a fixture; tests that need odd behaviour add a route or send raw bytes.
 * A reply of any status is a result, while exceptions mean that the transfer itself failed, broke
 * a limit or was cancelled. Guarded requests add redirect refusal, a total time limit and
 * cancellation, and the last tests check the redirect rules without a network.
 */
#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Support/HTTPGuards.h"

#include "TOVICore/tests/LoopbackServer.h"
#include "TOVICore/tests/RawReplyServer.h"
#include "TOVICore/tests/TestSupport.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace tovi;

namespace {

// The text must be a valid URL, since the parse result is dereferenced unchecked.
HTTPRequest requestFor(const std::string& text) { return HTTPRequest(*Url::parse(text)); }

constexpr const char* binary = "application/octet-stream";

// Gives each test its own running server with a common set of routes. GoogleTest builds a new
// fixture object for every test, so a route added by one test is unknown to the others.
class HTTPClientTest : public ::testing::Test {
protected:
    // Registers the routes first and starts the server last, so that a request can't arrive before
    // its route is there.
    void SetUp() override {
        server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_header("ETag", "\"v1\"");
            res.set_content("no such file", binary);
        });
        server.server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The brackets tell a header sent with an empty value, "[]", from one that wasn't
            // sent, "absent".
            const std::string tag = req.has_header("If-None-Match")
                                        ? "[" + req.get_header_value("If-None-Match") + "]"
                                        : "absent";
            res.set_content(tag + " " + req.get_header_value("Accept"), binary);
        });
        server.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " " + req.body, binary);
        });
        server.server.Get("/unchanged", [](const httplib::Request&, httplib::Response& res) {
            res.status = 304;
            res.set_header("ETag", "\"v2\"");
        });
        server.server.Get("/old", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/new");
        });
        server.server.Get("/new", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Final", "yes");
            res.set_content("moved here", binary);
        });
        // The length is known in advance, so the reply announces it in Content-Length. The client
        // can refuse it before reading the body.
        server.server.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), binary);
        });
        // Chunked, so no length is announced and the client learns the size only by counting what
        // arrives.
        server.server.Get(R"(/streamed/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const size_t total = std::stoul(req.matches[1]);
            res.set_chunked_content_provider(binary, [total](size_t offset, httplib::DataSink& sink) {
                // Called again with the growing offset until the total is reached. For 1000 bytes
                // it writes 300, 300, 300 and 100, then ends the body.
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                const std::string chunk(std::min<size_t>(300, total - offset), 'y');
                sink.write(chunk.data(), chunk.size());
                return true;
            });
        });
        server.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Longer than the one-second timeout of the test that asks for it, with nothing sent
            // before the wait is over.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            res.set_content("late", binary);
        });
        server.start();
    }

    test::LoopbackServer server;
};

} // namespace

TEST_F(HTTPClientTest, ReturnsAnyStatusWithItsHeadersAndBody) {
    // A 404 is returned like any other reply; judging the status is left to the caller.
    const auto result = HTTPClient::data(requestFor(server.url("/missing")));
    EXPECT_EQ(result.response.status, 404);
    EXPECT_EQ(result.body, "no such file");
    // Sent as "ETag" and asked for as "etag": header names are compared without regard to case.
    EXPECT_EQ(result.response.header("etag"), "\"v1\"");
    // The length of "no such file". A header that wasn't sent gives nothing, as the line after the
    // next shows.
    EXPECT_EQ(result.response.expectedContentLength(), 12);
    EXPECT_FALSE(result.response.header("X-Missing"));
}

TEST_F(HTTPClientTest, SendsHeadersExactlyAndBodiesForOtherMethods) {
    auto request = requestFor(server.url("/echo"));
    request.headers = {{"If-None-Match", "\"abc\""}, {"Accept", "application/octet-stream"}};
    EXPECT_EQ(HTTPClient::data(request).body, "[\"abc\"] application/octet-stream");
    // Without headers of its own the request carries no If-None-Match, and Accept is libcurl's
    // default.
    EXPECT_EQ(HTTPClient::data(requestFor(server.url("/echo"))).body, "absent */*");

    auto post = requestFor(server.url("/echo"));
    post.method = "POST";
    post.headers = {{"Content-Type", "application/json"}};
    post.body = R"({"a":1})";
    EXPECT_EQ(HTTPClient::data(post).body, R"(POST {"a":1})");
}

TEST_F(HTTPClientTest, NotModifiedHasNoBody) {
    const auto result = HTTPClient::data(requestFor(server.url("/unchanged")));
    EXPECT_EQ(result.response.status, 304);
    EXPECT_EQ(result.response.header("ETag"), "\"v2\"");
    // A 304 comes without a body, yet its headers must still be available, since the caller may
    // need the new ETag.
    EXPECT_TRUE(result.body.empty());
}

TEST_F(HTTPClientTest, FollowsRedirectsAndReportsTheFinalResponse) {
    const auto result = HTTPClient::data(requestFor(server.url("/old")));
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(result.body, "moved here");
    EXPECT_EQ(result.response.header("X-Final"), "yes");
    // Headers are those of the last reply alone. If the redirect's were kept as well, its Location
    // would show up here.
    EXPECT_FALSE(result.response.header("Location"));
}

TEST_F(HTTPClientTest, EnforcesTheSizeLimitOnAnnouncedAndStreamedBodies) {
    struct Case { std::string path; bool fits; };
    // The limit is inclusive: 1000 bytes pass and 1001 don't. Both kinds of route are tried
    // because one is refused by its announced length and the other only by counting.
    for (const Case& c : {Case{"/sized/1000", true}, Case{"/sized/1001", false}, Case{"/streamed/1000", true},
                          Case{"/streamed/1001", false}, Case{"/streamed/5000", false}}) {
        auto request = requestFor(server.url(c.path));
        request.maxBodyBytes = 1000;
        if (c.fits) {
            EXPECT_EQ(HTTPClient::data(request).body.size(), 1000u) << c.path;
            continue;
        }
        try {
            HTTPClient::data(request);
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const HTTPError& error) {
            EXPECT_EQ(error.kind(), HTTPError::Kind::tooLarge) << c.path;
            // The message names the address asked for and the limit, not the size of the reply.
            EXPECT_EQ(error.description(), "response from " + server.url(c.path) + " exceeds 1000 bytes");
        }
    }
}

TEST_F(HTTPClientTest, DownloadsIntoATemporaryFileAndRemovesItOnFailure) {
    // The client's temporary files go where TMPDIR says: a folder of this test
    // alone, so that other programs' downloads don't count.
    const test::TempDir temporary;
    const test::ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    // Lists what is in the temporary folder now, so the test can compare it after a success and
    // after a failure.
    const auto files = [&] {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary.path())) names.push_back(entry.path());
        return names;
    };

    const auto result = HTTPClient::download(requestFor(server.url("/streamed/2500")));
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(result.file.parent_path(), temporary.path());
    EXPECT_EQ(test::readFile(result.file), std::string(2500, 'y'));
    // Exactly the returned file, with nothing else left beside it.
    EXPECT_EQ(files(), std::vector<std::filesystem::path>{result.file});
    // After a success the file belongs to the caller, who has to remove it.
    std::filesystem::remove(result.file);

    auto request = requestFor(server.url("/streamed/5000"));
    request.maxBodyBytes = 1000;
    EXPECT_THROW(HTTPClient::download(request), HTTPError);
    // The limit was passed in the middle of the body, when a part may already be on disk. No file
    // name reaches the caller, so the client itself must clean up.
    EXPECT_EQ(files(), std::vector<std::filesystem::path>{});
}

TEST_F(HTTPClientTest, TransportFailuresThrowWithLibcurlsMessage) {
    auto slow = requestFor(server.url("/slow"));
    // Shorter than the 2.5 seconds the route sleeps.
    slow.timeout = std::chrono::seconds(1);
    try {
        HTTPClient::data(slow);
        ADD_FAILURE() << "a stalled reply was accepted";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.kind(), HTTPError::Kind::transport);
        EXPECT_EQ(error.code(), 28);  // CURLE_OPERATION_TIMEDOUT
        EXPECT_FALSE(error.description().empty());
        // The server had sent nothing yet when the time ran out. With the dripping reply further
        // down the same error code comes with true.
        EXPECT_FALSE(error.responseBegan());
    }

    // Starts a server only to learn a free port, then lets it go at the end of the block, so that
    // a connection to that port is refused.
    int unusedPort = 0;
    {
        test::LoopbackServer closed;
        closed.start();
        unusedPort = closed.port();
    }
    try {
        HTTPClient::data(requestFor("http://127.0.0.1:" + std::to_string(unusedPort) + "/"));
        ADD_FAILURE() << "a refused connection was accepted";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.kind(), HTTPError::Kind::transport);
        EXPECT_EQ(error.code(), 7);  // CURLE_COULDNT_CONNECT
        EXPECT_NE(error.description().find("127.0.0.1"), std::string::npos) << error.description();
        // Without a connection there can be no reply.
        EXPECT_FALSE(error.responseBegan());
    }
}

TEST_F(HTTPClientTest, AReplyCutOffInItsHeadersOrBodyIsATransportFailure) {
    // Cut off inside a header line, after the status line but before the headers end, and after 5
    // of 100 announced body bytes.
    const char* const replies[] = {
        "HTTP/1.1 200 OK\r\nContent-Type: text/pl",
        "HTTP/1.1 200 OK\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",
    };
    for (const char* reply : replies) {
        test::RawReplyServer raw(reply);
        try {
            HTTPClient::data(requestFor(raw.url("/")));
            ADD_FAILURE() << "accepted " << reply;
        } catch (const HTTPError& error) {
            EXPECT_EQ(error.kind(), HTTPError::Kind::transport) << reply;
            // The three cuts must give the same code, also where the connection ends before the
            // headers are complete. Otherwise a half-received head could pass for a reply with an
            // empty body.
            EXPECT_EQ(error.code(), 18) << reply;  // CURLE_PARTIAL_FILE
            // True from the first bytes on, even if the headers never ended.
            EXPECT_TRUE(error.responseBegan()) << reply;
        }
    }
    // The same raw server with a complete reply: it shows that the failures above come from the
    // cuts and not from the server.
    test::RawReplyServer whole("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfull");
    const auto result = HTTPClient::data(requestFor(whole.url("/")));
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(result.body, "full");
}

TEST_F(HTTPClientTest, StreamsTheFinalHeadersFirstAndStopsWhenAHandlerSaysSo) {
    std::vector<std::string> events;
    size_t received = 0;
    // The path redirects, so there are two replies on the way. Only the final one may reach the
    // handlers.
    const auto response = HTTPClient::stream(
        requestFor(server.url("/old")),
        [&](const HTTPResponse& head) {
            events.push_back("head " + std::to_string(head.status) + " " + head.header("X-Final").value_or("-"));
            return true;
        },
        [&](std::string_view chunk) {
            received += chunk.size();
            return true;
        });
    EXPECT_EQ(response.status, 200);
    // A single call, with the status and header of the final reply. An entry for the 302 would
    // mean that a caller sees heads it can't use.
    EXPECT_EQ(events, std::vector<std::string>{"head 200 yes"});
    // The length of "moved here": the redirect's own body isn't counted in.
    EXPECT_EQ(received, 10u);

    received = 0;
    // A head handler that returns false ends the transfer before any body is passed on. That is
    // the caller's choice and no error, so the response is still returned.
    const auto refused = HTTPClient::stream(
        requestFor(server.url("/missing")), [](const HTTPResponse& head) { return head.status == 200; },
        [&](std::string_view chunk) {
            received += chunk.size();
            return true;
        });
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(received, 0u);

    received = 0;
    const auto stopped = HTTPClient::stream(
        requestFor(server.url("/streamed/100000")), [](const HTTPResponse&) { return true; },
        [&](std::string_view chunk) {
            received += chunk.size();
            // Stops at the first chunk. How large a chunk is depends on the transport, so the test
            // asks only for more than nothing and less than the whole.
            return false;
        });
    EXPECT_EQ(stopped.status, 200);
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, 100000u);

    // An exception from a handler must reach the caller with its own type, not turned into an
    // HTTPError or lost on the way through the transfer.
    EXPECT_THROW(HTTPClient::stream(
                     requestFor(server.url("/sized/10")), [](const HTTPResponse&) -> bool { throw std::runtime_error("no"); },
                     [](std::string_view) { return true; }),
                 std::runtime_error);
}

namespace {

// `zeros` zero bytes through gzip, as a server sends a compressed body.
std::string gzippedZeros(size_t zeros) {
    // Room for the result: zeros shrink to about a thousandth under gzip, so a five-hundredth plus
    // 4096 bytes leaves a margin. For 20 MiB that is 46039 bytes.
    std::string compressed(zeros / 500 + 4096, '\0');
    size_t used = 0;
    struct archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    // The raw format writes the one entry's data without an archive around it, leaving a plain
    // gzip stream.
    archive_write_set_format_raw(writer);
    // Keeps libarchive from padding the end of the output to a full block.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open_memory(writer, compressed.data(), compressed.size(), &used);
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_write_header(writer, entry);
    const std::string block(1 << 20, '\0');
    for (size_t written = 0; written < zeros; written += block.size())
        archive_write_data(writer, block.data(), std::min(block.size(), zeros - written));
    // Closing writes out what is still buffered and the end of the gzip stream, so "used" is final
    // only after this and the buffer may be cut to size only then.
    archive_write_close(writer);
    archive_entry_free(entry);
    archive_write_free(writer);
    compressed.resize(used);
    return compressed;
}

} // namespace

TEST_F(HTTPClientTest, BodyLimitCountsTheBytesAfterDecompression) {
    const std::string bomb = gzippedZeros(20u << 20);
    // The compressed size is far below both limits tried here. If the client counted the bytes on
    // the wire, the first request would be accepted.
    ASSERT_LT(bomb.size(), 100000u);
    server.server.Get("/bomb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(bomb, binary);
    });
    auto request = requestFor(server.url("/bomb"));
    // 8 MiB, against a body of 20 MiB once decompressed.
    request.maxBodyBytes = 8u << 20;
    try {
        HTTPClient::data(request);
        ADD_FAILURE() << "an inflating body past the limit was accepted";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.kind(), HTTPError::Kind::tooLarge);
    }
    // 1 MiB above the decompressed size: the same reply must now come through whole.
    request.maxBodyBytes = 21u << 20;
    EXPECT_EQ(HTTPClient::data(request).body, std::string(20u << 20, '\0'));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(HTTPClientTest, ARedirectNotFollowedIsTheResponseAndItsTargetHearsNothing) {
    // Atomic because the handler runs on the server's thread while the test reads the count.
    std::atomic<int> arrived{0};
    // Another loopback address, so the redirect leads to a different host and not just to another
    // path.
    test::LoopbackServer elsewhere("127.0.0.2");
    elsewhere.server.Post(R"(.*)", [&](const httplib::Request&, httplib::Response& res) {
        ++arrived;
        res.set_content("taken", binary);
    });
    elsewhere.start();
    server.server.Post("/away", [&](const httplib::Request&, httplib::Response& res) {
        // A 307 keeps the method and the body, so following it would hand the user's sentence to
        // the other server.
        res.set_redirect(elsewhere.url("/taken"), 307);
    });

    auto request = requestFor(server.url("/away"));
    request.method = "POST";
    request.body = "the user's sentence";
    HTTPGuards guards;
    // The redirect itself then becomes the result, with its status and target for the caller to
    // read.
    guards.followRedirects = false;
    const auto result = guardedData(request, guards);
    EXPECT_EQ(result.response.status, 307);
    EXPECT_EQ(result.response.header("Location"), elsewhere.url("/taken"));

    EXPECT_EQ(HTTPClient::data(request).body, "taken");  // as other callers have it
    // One arrival for two requests: the one just made without guards. The guarded request never
    // reached the other server.
    EXPECT_EQ(arrived, 1);
}

TEST_F(HTTPClientTest, ATotalTimeoutEndsAReplyThatKeepsDripping) {
    server.server.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
        // Sends a byte every 100 ms and never ends the body. It stops when write reports false
        // because the client is gone.
        res.set_chunked_content_provider(binary, [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("x", 1);
        });
    });
    auto request = requestFor(server.url("/drip"));
    request.timeout = std::chrono::seconds(30);  // the idle limit never trips
    HTTPGuards guards;
    // Counts the whole transfer, however lively it is, whereas the request's own timeout above is
    // about idle time.
    guards.totalTimeout = std::chrono::milliseconds(800);
    const auto start = std::chrono::steady_clock::now();
    try {
        guardedData(request, guards);
        ADD_FAILURE() << "a dripping reply never ended";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.kind(), HTTPError::Kind::transport);
        EXPECT_EQ(error.code(), 28);  // CURLE_OPERATION_TIMEDOUT
        EXPECT_TRUE(error.responseBegan());
    }
    // Far above the 0.8 seconds allowed, for slow machines, and far below the 30 seconds of the
    // idle limit.
    EXPECT_LT(secondsSince(start), 5.0);
}

TEST_F(HTTPClientTest, CancellingStopsAWaitingTransferAtOnce) {
    // Lets the handler go once the test is done with it; otherwise it would hold on for its full
    // wait.
    std::atomic<bool> released{false};
    std::atomic<int> asked{0};
    server.server.Get("/never", [&](const httplib::Request&, httplib::Response& res) {
        // Tells the cancelling thread that the request has reached the server.
        ++asked;
        // At most 500 waits of 10 ms, about five seconds, so the handler ends even if it is never
        // released.
        for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("late", binary);
    });
    const auto request = requestFor(server.url("/never"));
    HTTPGuards guards;
    guards.cancellation = std::make_shared<Cancellation>();
    // Cancelled once the request is out and the transfer waits for the
    // reply; the time counts from the moment the cancel is issued.
    std::atomic<std::chrono::steady_clock::time_point> cancelledAt{};
    // Holds its own share of the cancellation object.
    std::thread canceller([&, cancellation = guards.cancellation] {
        // A request that never arrives must not keep this thread waiting for good: after a minute
        // it cancels anyway, and the count checked at the end gives the failure away.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (asked == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Noted before the cancel, so that the measured time includes the call itself.
        cancelledAt = std::chrono::steady_clock::now();
        cancellation->cancel();
    });
    EXPECT_THROW(guardedData(request, guards), Cancelled);
    // Taken before the join, so that waiting for the thread isn't counted as part of the cancel.
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    // At once, not at the transfer's next once-a-second check: the bound
    // leaves room for a busy machine's scheduling.
    EXPECT_LT(std::chrono::duration<double>(ended - cancelledAt.load()).count(), 0.5);

    // Cancelled before it starts: nothing is sent.
    EXPECT_THROW(guardedData(request, guards), Cancelled);
    // Frees the handler, which may still be sleeping for the cancelled request.
    released = true;
    // Still the first request only: the guards were already cancelled when the second call began,
    // so it sent nothing.
    EXPECT_EQ(asked, 1);
}

TEST(HTTPRedirects, FromHttpsNeverToPlainHttp) {
    struct Case { const char* origin; const char* location; bool follows; };
    // Only a step from https to http is refused. Schemes are compared without regard to case, and
    // a space before the address must not hide one. Targets without a scheme of their own keep the
    // origin's, and "http-notes/b.txt" shows that beginning with "http" doesn't make a scheme.
    const Case cases[] = {
        {"https://words.example/a.txt", "http://elsewhere.example/a.txt", false},
        {"https://words.example/a.txt", "HTTP://words.example/a.txt", false},
        {"HTTPS://words.example/a.txt", " http://words.example/a.txt", false},
        {"https://words.example/a.txt", "https://elsewhere.example/a.txt", true},
        {"https://words.example/a.txt", "/b.txt", true},              // relative: still https
        {"https://words.example/a.txt", "//elsewhere.example/b", true},  // scheme-relative: still https
        {"https://words.example/a.txt", "http-notes/b.txt", true},    // a relative path
        {"http://words.example/a.txt", "http://elsewhere.example/a.txt", true},
        {"http://words.example/a.txt", "https://elsewhere.example/a.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayFollowRedirect(*Url::parse(c.origin), c.location), c.follows) << c.origin << " → " << c.location;

    // The refused address is kept apart from the message, so a caller can word an error of its own
    // around it.
    const HTTPError refused = HTTPError::insecureRedirect("http://elsewhere.example/a.txt");
    EXPECT_EQ(refused.kind(), HTTPError::Kind::insecureRedirect);
    EXPECT_EQ(refused.refusedAddress(), "http://elsewhere.example/a.txt");
    EXPECT_EQ(refused.description(), "请求被重定向到不加密的地址 http://elsewhere.example/a.txt，已拒绝");
}

TEST(HTTPRedirects, ARefusedRedirectIsThrownAsTheCallersOwnError) {
    // Builds the caller's error from the refused address.
    const auto ours = [](const std::string& address) { return Error("不跟随：" + address); };
    // Where nothing is thrown, the work's result is handed through unchanged.
    EXPECT_EQ(refusingInsecureRedirects([] { return 7; }, ours), 7);
    try {
        // The return type is spelled out because a body that only throws would be deduced as void,
        // with no value to return.
        refusingInsecureRedirects([]() -> int { throw HTTPError::insecureRedirect("http://elsewhere.example/a"); }, ours);
        // Reached only if the refusal was swallowed. The first handler below catches it coming
        // through unconverted; only the second one is the expected way.
        ADD_FAILURE() << "nothing thrown";
    } catch (const HTTPError&) {
        ADD_FAILURE() << "the HTTP error itself";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "不跟随：http://elsewhere.example/a");
    }
    // Only the refused redirect is converted. Other HTTP errors, such as a body over the limit,
    // keep their type.
    EXPECT_THROW(refusingInsecureRedirects([]() -> int { throw HTTPError(HTTPError::Kind::tooLarge, "big"); }, ours),
                 HTTPError);
}
