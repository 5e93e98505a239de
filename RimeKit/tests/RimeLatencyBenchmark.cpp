// Keystroke-to-context latency on luna_pinyin: a 12-letter pinyin string typed
// key by key, the context read after each key, through the binding
// (processKey + context()) and through librime's own process_key + get_context.
// Each round types the string once per path, in alternating order, so both
// paths meet the same machine load; the medians per key and the binding's
// overhead are reported as counters and as a closing line.
#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "RimeTestWorkspace.h"

#include <rime_api.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view pinyin = "shurufangshi";

std::shared_ptr<tovi::RimeSession> bindingSession;
RimeSessionId rawSession = 0;
double bindingMedian = 0;
double librimeMedian = 0;

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    const auto middle = samples.begin() + samples.size() / 2;
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

void typeWithBinding(char key) {
    bindingSession->processKey(tovi::RimeKey::keysymForCharacter(key), 0);
    benchmark::DoNotOptimize(bindingSession->context());
}

void typeWithLibrime(char key) {
    RimeApi* api = rime_get_api();
    api->process_key(rawSession, key, 0);
    RIME_STRUCT(RimeContext, context);
    if (api->get_context(rawSession, &context)) {
        benchmark::DoNotOptimize(context.menu.num_candidates);
        api->free_context(&context);
    }
}

// Types the string, timing each key on its own, then clears the composition.
void typeString(void (*typeKey)(char), void (*clear)(), std::vector<double>& samples) {
    for (char key : pinyin) {
        const auto start = std::chrono::steady_clock::now();
        typeKey(key);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    clear();
}

void clearBinding() { bindingSession->clearComposition(); }
void clearLibrime() { rime_get_api()->clear_composition(rawSession); }

void BM_KeystrokeToContext(benchmark::State& state) {
    std::vector<double> binding;
    std::vector<double> librime;
    bool bindingFirst = true;
    for (auto _ : state) {
        if (bindingFirst) typeString(typeWithBinding, clearBinding, binding);
        typeString(typeWithLibrime, clearLibrime, librime);
        if (!bindingFirst) typeString(typeWithBinding, clearBinding, binding);
        bindingFirst = !bindingFirst;
    }
    bindingMedian = median(binding);
    librimeMedian = median(librime);
    state.counters["binding_us_per_key"] = bindingMedian;
    state.counters["librime_us_per_key"] = librimeMedian;
    state.counters["overhead_pct"] = (bindingMedian - librimeMedian) / librimeMedian * 100;
}

BENCHMARK(BM_KeystrokeToContext)->MinTime(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tovi::test::RimeWorkspace workspace;
    auto& engine = workspace.initializeAndDeploy();
    bindingSession = engine.createSession();
    bindingSession->selectSchema("luna_pinyin");
    RimeApi* api = rime_get_api();
    rawSession = api->create_session();
    api->select_schema(rawSession, "luna_pinyin");
    // Warm both sessions (dictionaries, caches) before anything is measured.
    std::vector<double> ignored;
    for (int round = 0; round < 20; ++round) {
        typeString(typeWithBinding, clearBinding, ignored);
        typeString(typeWithLibrime, clearLibrime, ignored);
    }

    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nmedian per key (\"%.*s\" on luna_pinyin): binding %.1f us, librime %.1f us, overhead %+.2f %%\n",
                static_cast<int>(pinyin.size()), pinyin.data(), bindingMedian, librimeMedian,
                (bindingMedian - librimeMedian) / librimeMedian * 100);
    api->destroy_session(rawSession);
    bindingSession.reset();
    benchmark::Shutdown();
}
