// Parses and re-emits the configuration YAML of Debian's rime data (symbols,
// key bindings, every schema) and, for comparison, lets libyaml alone parse the
// same texts into events. ConfigValue parsing should stay within twice
// libyaml's own time.
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Support/FileIO.h"

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <cstdio>
#include <filesystem>
#include <map>

namespace {

std::vector<std::string> loadTexts() {
    const std::filesystem::path folder = "/usr/share/rime-data";
    std::vector<std::string> texts;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = file.path().filename().string();
        if (name == "symbols.yaml" || name == "key_bindings.yaml" || name.ends_with(".schema.yaml")) {
            if (auto text = tovi::readFileIfPresent(file.path())) texts.push_back(std::move(*text));
        }
    }
    return texts;
}

const std::vector<std::string>& texts() {
    static const std::vector<std::string> loaded = loadTexts();
    return loaded;
}

int64_t totalBytes() {
    int64_t bytes = 0;
    for (const auto& text : texts()) bytes += static_cast<int64_t>(text.size());
    return bytes;
}

void LibyamlEvents(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& text : texts()) {
            yaml_parser_t parser;
            yaml_parser_initialize(&parser);
            yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
            yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
            yaml_event_t event;
            bool done = false;
            while (!done && yaml_parser_parse(&parser, &event)) {
                done = event.type == YAML_STREAM_END_EVENT;
                benchmark::DoNotOptimize(event.type);
                yaml_event_delete(&event);
            }
            yaml_parser_delete(&parser);
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
}

void ConfigValueParse(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& text : texts()) benchmark::DoNotOptimize(tovi::ConfigValue::parse(text));
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
}

void ConfigValueEmit(benchmark::State& state) {
    std::vector<tovi::ConfigValue> values;
    for (const auto& text : texts()) values.push_back(tovi::ConfigValue::parse(text));
    for (auto _ : state) {
        for (const auto& value : values) benchmark::DoNotOptimize(value.yamlString());
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
}

// Medians of a few repetitions, so that a busy machine skews the ratio less.
BENCHMARK(LibyamlEvents)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ConfigValueParse)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ConfigValueEmit)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The console report, remembering each benchmark's median time for the closing ratio.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.repetitions <= 1) times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("%zu files, %lld bytes\n", texts().size(), static_cast<long long>(totalBytes()));
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto libyaml = reporter.times.find("LibyamlEvents");
    const auto parse = reporter.times.find("ConfigValueParse");
    if (libyaml != reporter.times.end() && parse != reporter.times.end()) {
        const double ratio = parse->second / libyaml->second;
        std::printf("ConfigValue parse: %.1f us, libyaml events: %.1f us (CPU time per pass over all files), ratio %.2f (goal: at most 2.00)\n",
                    parse->second, libyaml->second, ratio);
    }
    return 0;
}
