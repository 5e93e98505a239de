// Hostile model replies, the figures a user would feel:
// - the configuration assistant grouping and validating 40,000 proposed
//   changes (a reply of about 1 MB) against the bundled catalogue; it should
//   take well under a second;
// - the peak memory of a request whose reply is 300 MB, sent by a loopback
//   server that makes it up as it goes; a request should stay within a small
//   multiple of the 8 MiB reply bound.
// - reading a reply of 1 MiB and of 8 MiB (the most a reply may hold) by each
//   of the library's readers, for shapes a hostile service might choose: many
//   empty objects or arrays, numbers, ordinary changes or words, many members of one
//   object, nesting to the bound over and over, put where the reader builds
//   the most; each should take well under a second.
// The memory figure is measured first, in a fresh process, as the growth of
// the peak resident size.
#include "TOVIAI/ConfigAssistant.h"
#include "TOVIAI/CredentialStore.h"
#include "TOVIAI/JSONExtractor.h"
#include "TOVIAI/OpenAICompatibleProvider.h"
#include "TOVIAI/TextPolisher.h"
#include "TOVIAI/VocabularyExtractor.h"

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

const char* const shapeNames[] = {"empty objects",         "empty arrays",        "numbers", "changes", "words",
                                  "members of one object", "nested to the bound"};

// A JSON value of about `bytes` of the shape (an index of shapeNames), to be
// put where `depth` levels already enclose it.
std::string valueOfShape(int shape, size_t bytes, size_t depth) {
    switch (shape) {
    case 0:
        return arrayOf("{}", bytes);
    case 1:
        return arrayOf("[]", bytes);
    case 2:
        return arrayOf("0", bytes);
    case 3:
        return arrayOf(R"({"id":"menu.page_size","value":7})", bytes);
    case 4:
        return arrayOf(R"({"text":"词条","note":"类别"})", bytes);
    case 5: {
        std::string text = "{";
        for (size_t i = 0; text.size() < bytes; ++i) text += "\"k" + std::to_string(i) + "\":0,";
        text.back() = '}';
        return text;
    }
    default: {
        const size_t levels = JSONExtractor::maxDepth - depth - 1;
        return arrayOf(std::string(levels, '[') + std::string(levels, ']'), bytes);
    }
    }
}

// The readers of a reply, each given the value where it builds the most: the
// provider reading a chat/completions reply (the value beside the content),
// the configuration assistant reading its changes or the value of one change,
// the vocabulary extractor reading its words, the polisher reading a variant.
const char* const readerNames[] = {"reply", "changes", "change value", "words", "variants"};

std::string envelope(int reader, int shape, size_t bytes) {
    switch (reader) {
    case 0:
        return R"({"choices":[{"message":{"content":"好"}}],"usage":)" + valueOfShape(shape, bytes, 1) + "}";
    case 1:
        return R"({"changes":)" + valueOfShape(shape, bytes, 1) + R"(,"explanation":"好"})";
    case 2:
        return R"({"changes":[{"id":"menu.page_size","value":)" + valueOfShape(shape, bytes, 3) + "}]}";
    case 3:
        return valueOfShape(shape, bytes, 0);
    default:
        return R"({"polished":)" + valueOfShape(shape, bytes, 1) + "}";
    }
}

// Arguments: the reader (an index of readerNames), the shape and the size in
// MiB. A reply refused counts as read.
void ReadReplyOfShape(benchmark::State& state) {
    const int reader = static_cast<int>(state.range(0));
    const int shape = static_cast<int>(state.range(1));
    const std::string reply = envelope(reader, shape, static_cast<size_t>(state.range(2)) << 20);

    const test::TempDir dir;
    const CredentialStore credentials("openai-compatible", dir / "credentials.json");
    credentials.write("sk-benchmark");
    const auto session = [&reply](const HTTPRequest&, const HTTPGuards&) {
        HTTPDataResult result;
        result.response.status = 200;
        result.body = reply;
        return result;
    };
    const OpenAICompatibleProvider provider(*Url::parse("http://127.0.0.1/v1"), "gpt-benchmark", "", credentials,
                                            session);
    const ConfigAssistant assistant(nullptr, SettingCatalog::bundled());
    const auto current = [](const SettingCatalog::Setting&) -> std::optional<ConfigValue> { return std::nullopt; };

    std::string outcome;
    for (auto _ : state) {
        try {
            switch (reader) {
            case 0:
                outcome = std::to_string(provider.complete("system", "user").size()) + " bytes of content";
                break;
            case 1:
            case 2: {
                const auto result = assistant.parse(reply, current);
                outcome = std::to_string(result.proposals.size()) + " proposed, " +
                          std::to_string(result.rejected.size()) + " rejected";
                break;
            }
            case 3:
                outcome = std::to_string(VocabularyExtractor::parse(reply, {}).terms.size()) + " terms";
                break;
            default:
                outcome = std::to_string(TextPolisher::parse(reply, "原文").size()) + " variants";
                break;
            }
        } catch (const std::exception&) {
            outcome = "refused";
        }
    }
    state.SetLabel(std::string(readerNames[reader]) + ", " + shapeNames[shape] + ": " + outcome);
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(ReadReplyOfShape)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}, {1, 8}})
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
