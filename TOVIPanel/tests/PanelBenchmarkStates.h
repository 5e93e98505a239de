#pragma once

#include "TOVIPanel/PanelState.h"
#include "TOVIPanel/PanelTheme.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <benchmark/benchmark.h>
#include <string>
#include <sys/resource.h>

namespace tovi::bench {

// A page of `count` candidates ("候选1" …), the `highlighted` one highlighted.
inline PanelState bigPage(int count, int highlighted, PanelState::Presentation presentation) {
    std::vector<PanelState::Candidate> candidates;
    candidates.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        candidates.push_back({std::to_string(i % 10), "候选" + std::to_string(i), i % 3 ? "" : "注", std::nullopt});
    return PanelState("hou xuan", {0, 8}, std::move(candidates), highlighted, 0, false, std::nullopt, std::nullopt,
                      presentation, false);
}

// A preedit of `length` syllables ("zhong wen shu ru …"), one candidate.
inline PanelState longPreedit(int syllables, int variant) {
    std::string preedit;
    for (int i = 0; i < syllables; ++i) preedit += i % 2 ? "wen " : "zhong ";
    preedit += variant % 2 ? "a" : "b";
    return PanelState(preedit, {0, 3}, {{"1", "中文", "", std::nullopt}}, 0, 0, true, std::nullopt, std::nullopt,
                      PanelState::Presentation::candidates, false);
}

// A stacked theme whose spacings are far beyond what a panel can use.
inline PanelTheme hugeTheme() {
    return PanelTheme(ConfigValue::parse("style: {candidate_list_layout: stacked, line_spacing: 100000, "
                                         "spacing: 100000, base_offset: 100000}"),
                      false);
}

// The process's peak resident memory so far, in megabytes.
inline void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

} // namespace tovi::bench
