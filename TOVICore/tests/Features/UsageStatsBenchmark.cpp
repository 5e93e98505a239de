// The usage statistics on the input method's and the usage pane's paths:
// recording one commit (runs on every commit, must stay far below typing
// speed) and computing the activity report over a full year of records.

#include "TOVICore/Features/UsageRecorder.h"
#include "TOVICore/Features/UsageStatsStore.h"

#include "TOVICore/tests/TestSupport.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace tovi;

namespace {

void recordTwoCharacterWord(benchmark::State& state) {
    test::TempDir temp;
    UsageRecorder recorder(UsageStatsStore(temp / "Stats"));
    recorder.setEnabled(true);
    const std::optional<std::string> app = "com.apple.TextEdit";
    const Date now = std::chrono::system_clock::now();
    for (auto _ : state) recorder.record("你好", app, now);
    recorder.discard();
}
BENCHMARK(recordTwoCharacterWord);

void reportOverAYear(benchmark::State& state) {
    test::TempDir temp;
    const UsageStatsStore store(temp / "Stats");
    const Calendar calendar = Calendar::current();
    const Date now = std::chrono::system_clock::now();
    const Date today = calendar.startOfDay(now);
    for (int64_t back = 0; back < ActivityReport::historyDays; ++back) {
        DayActivity day;
        for (int64_t hour = 8; hour < 20; ++hour)
            day.add(40 + back % 7, 3, hour, "com.example.app" + std::to_string((back + hour) % 12));
        store.mergeActivity(day, UsageStatsStore::dayKey(*calendar.addingDays(today, -back), calendar));
    }
    for (auto _ : state) benchmark::DoNotOptimize(store.report(now, calendar));
}
BENCHMARK(reportOverAYear)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
