// Hostile model replies, the figures a user would feel:
// - the configuration assistant grouping and validating 40,000 proposed
//   changes (a reply of about 1 MB) against the bundled catalogue; it should
//   take well under a second;
// - the peak memory of a request whose reply is 300 MB, sent by a loopback
//   server that makes it up as it goes; a request should stay within a small
//   multiple of the 8 MiB reply bound.
// - reading a reply of 1 MiB and of 8 MiB (the most a reply may hold) into a
//   JSON value, for shapes a hostile service might choose: many empty objects
//   or arrays, ordinary changes, many members of one object, nesting to the
//   bound over and over; each should take well under a second.
// The memory figure is measured first, in a fresh process, as the growth of
// the peak resident size.
#include "TOVIAI/ConfigAssistant.h"
#include "TOVIAI/CredentialStore.h"
#include "TOVIAI/JSONExtractor.h"
#include "TOVIAI/OpenAICompatibleProvider.h"

#include "TOVICore/Support/JSONNesting.h"
#include "TOVICore/tests/LoopbackServer.h"
#include "TOVICore/tests/TestSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <cstdio>

using namespace tovi;

namespace {

long peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// 40,000 changes: every setting of the catalogue many times over with one
// value each (so they group into one proposal or rejection per setting), the
// rest ids the catalogue doesn't have.
std::string manyChanges() {
    const auto& settings = SettingCatalog::bundled().settings();
    nlohmann::json changes = nlohmann::json::array();
    for (size_t i = 0; i < 40000; ++i) {
        const std::string id = i % 2 == 0 && !settings.empty() ? settings[(i / 2) % settings.size()].id
                                                               : "unknown.setting." + std::to_string(i);
        changes.push_back({{"id", id}, {"value", 3}});
    }
    return nlohmann::json{{"changes", changes}, {"explanation", "好的"}}.dump();
}

void GroupFortyThousandProposals(benchmark::State& state) {
    const ConfigAssistant assistant(nullptr, SettingCatalog::bundled());
    const std::string reply = manyChanges();
    const auto current = [](const SettingCatalog::Setting&) -> std::optional<ConfigValue> { return std::nullopt; };
    size_t rows = 0;
    for (auto _ : state) {
        const auto result = assistant.parse(reply, current);
        rows = result.proposals.size() + result.rejected.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(GroupFortyThousandProposals)->Unit(benchmark::kMillisecond);

// An array of `item` repeated until the text holds about `bytes`.
std::string arrayOf(const std::string& item, size_t bytes) {
    std::string text = "[";
    while (text.size() + item.size() + 2 < bytes) text += item + ",";
    text += item + "]";
    return text;
}

std::string replyOfShape(int shape, size_t bytes) {
    switch (shape) {
    case 0:
        return arrayOf("{}", bytes);
    case 1:
        return arrayOf("[]", bytes);
    case 2:
        return "{\"changes\":" + arrayOf(R"({"id":"menu.page_size","value":7})", bytes) + "}";
    case 3: {
        std::string text = "{";
        for (size_t i = 0; text.size() < bytes; ++i) text += "\"k" + std::to_string(i) + "\":0,";
        text.back() = '}';
        return text;
    }
    default:
        return arrayOf(std::string(JSONExtractor::maxDepth - 1, '[') + std::string(JSONExtractor::maxDepth - 1, ']'),
                       bytes);
    }
}

const char* const shapeNames[] = {"empty objects", "empty arrays", "changes", "members of one object",
                                  "nested to the bound"};

// Arguments: the shape (an index of shapeNames) and the size in MiB.
void ParseReplyOfShape(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const std::string reply = replyOfShape(shape, static_cast<size_t>(state.range(1)) << 20);
    for (auto _ : state) benchmark::DoNotOptimize(parseJSONNestedAtMost(reply, JSONExtractor::maxDepth));
    state.SetLabel(shapeNames[shape]);
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(ParseReplyOfShape)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One request against a server whose 200 reply runs to 300 MB.
void measureHugeReply() {
    constexpr size_t total = 300u << 20;
    test::LoopbackServer server;
    server.server.Post(R"(.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
                sink.done();
                return true;
            }
            static const std::string chunk = [] {
                std::string text = "{\"choices\":[{\"message\":{\"content\":\"";
                text.resize(64 << 10, 'x');
                return text;
            }();
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.start();
    const test::TempDir dir;
    const CredentialStore credentials("openai-compatible", dir / "credentials.json");
    credentials.write("sk-benchmark");
    const OpenAICompatibleProvider provider(*Url::parse(server.url("/v1")), "gpt-benchmark", "", credentials);

    const long before = peakResidentMiB();
    const auto start = std::chrono::steady_clock::now();
    std::string outcome;
    try {
        outcome = "accepted, " + std::to_string(provider.complete("system", "user").size()) + " bytes";
    } catch (const std::exception& error) {
        outcome = error.what();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("300 MB reply: peak resident size %ld MiB before, %ld MiB after (+%ld MiB), %.2f s; %s\n", before,
                peakResidentMiB(), peakResidentMiB() - before, elapsed.count(), outcome.c_str());
}

} // namespace

int main(int argc, char** argv) {
    measureHugeReply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
