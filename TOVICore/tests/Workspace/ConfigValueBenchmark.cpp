// Parses and re-emits the configuration YAML of Debian's rime data (symbols,
// key bindings, every schema) and, for comparison, lets libyaml alone parse the
// same texts into events. ConfigValue parsing should stay within twice
// libyaml's own time. Then it parses the hostile text of the fuzz regressions
// (one long anchored scalar copied through aliases) in a process of its own and
// prints its time and peak memory: it should be refused within 1 s and 50 MB.
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Support/FileIO.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <yaml.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

namespace {

// Reads each chosen file whole into memory. The three tests on the name leave out dictionaries:
// luna_pinyin.dict.yaml matches none of them. A file that yields no text is skipped, but a missing
// folder makes directory_iterator throw, which ends the run rather than timing an empty set.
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

// The local static loads the files once, on the first call. main makes that call when it prints
// the totals, so disk reads stay out of the timed loops.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> loaded = loadTexts();
    return loaded;
}

// Counts one pass over the texts, which is why the benchmarks multiply it by their iterations.
int64_t totalBytes() {
    int64_t bytes = 0;
    for (const auto& text : texts()) bytes += static_cast<int64_t>(text.size());
    return bytes;
}

// The baseline: events are produced and thrown away, with no tree built from them. The parser
// reads straight from the string's memory, so the text has to outlive it, as the cached texts do.
void LibyamlEvents(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& text : texts()) {
            yaml_parser_t parser;
            yaml_parser_initialize(&parser);
            yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
            yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
            yaml_event_t event;
            bool done = false;
            // yaml_parser_parse returns 0 on an error, so a text libyaml refuses ends its loop
            // early instead of spinning. The type is read before yaml_event_delete, which clears
            // the event.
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
        // The temporary result dies inside the loop, so the measured time includes freeing the
        // value tree.
        for (const auto& text : texts()) benchmark::DoNotOptimize(tovi::ConfigValue::parse(text));
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
}

// Parsing happens before the timed loop, leaving only the writing to be measured. The byte rate
// still refers to the size of the source texts, not of the YAML written.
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
// main looks this benchmark up by function name, so a rename has to be repeated there or the ratio
// line disappears.
BENCHMARK(ConfigValueParse)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ConfigValueEmit)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The console report, remembering each benchmark's median time for the closing ratio.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // The plain function name is the key because the full run name also carries the
            // repetition suffix. A run without repetitions has no median, so its single time is
            // taken instead.
            if (median || run.repetitions <= 1) times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
    // CPU time per iteration, in microseconds because each benchmark is registered with that unit.
    std::map<std::string, double> times;
};

const std::filesystem::path hostileText = std::filesystem::path(TOVI_TEST_SOURCE_DIR) /
                                          "fuzz/regressions/yaml/alias-copies-of-one-long-scalar.yaml";

// Linux gives ru_maxrss in kilobytes, so 51200 becomes 50.0. It is a high-water mark that does not
// sink when memory is freed; in the benchmark process it would already include the benchmarks' own
// peak.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Runs in the child process and prints one line of four fields, which reportHostileText scans in
// the same order. If the file is missing nothing is printed, and the parent reports a failed
// measurement.
int parseHostileTextOnce() {
    const auto text = tovi::readFileIfPresent(hostileText);
    if (!text) return 1;
    // Taken after the file is read, so the text's own memory counts as used before the parse.
    const double before = peakMegabytes();
    const auto start = std::chrono::steady_clock::now();
    const char* outcome = "parsed";
    try {
        benchmark::DoNotOptimize(tovi::ConfigValue::parse(*text));
    } catch (const tovi::YAMLError&) {
        outcome = "refused";
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%s %.1f %.1f %.1f\n", outcome, elapsed.count(), before, peakMegabytes());
    return 0;
}

// Starts the running binary again through /proc/self/exe, so that the child measures the same
// build.
void reportHostileText() {
    const std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --parse-hostile-text";
    FILE* child = popen(command.c_str(), "r");
    char outcome[16] = {};
    double milliseconds = 0, before = 0, peak = 0;
    // The width 15 leaves room for the terminating zero in the 16 bytes. A child that ends without
    // its line makes fscanf return something other than 4.
    if (!child || std::fscanf(child, "%15s %lf %lf %lf", outcome, &milliseconds, &before, &peak) != 4) {
        std::printf("hostile text: measuring failed\n");
    } else {
        std::printf("hostile text (%s): %s in %.1f ms; peak resident %.1f MB, of which %.1f MB before the parse "
                    "(goal: within 1000 ms and 50 MB)\n",
                    hostileText.filename().c_str(), outcome, milliseconds, peak, before);
    }
    if (child) pclose(child);
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the library sees the arguments, since ReportUnrecognizedArguments would
    // reject this flag.
    if (argc == 2 && std::string_view(argv[1]) == "--parse-hostile-text") return parseHostileTextOnce();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("%zu files, %lld bytes\n", texts().size(), static_cast<long long>(totalBytes()));
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto libyaml = reporter.times.find("LibyamlEvents");
    const auto parse = reporter.times.find("ConfigValueParse");
    // A benchmark filter on the command line can leave either one out; then there is no ratio to
    // print, but the hostile text is still measured.
    if (libyaml != reporter.times.end() && parse != reporter.times.end()) {
        const double ratio = parse->second / libyaml->second;
        std::printf("ConfigValue parse: %.1f us, libyaml events: %.1f us (CPU time per pass over all files), ratio %.2f (goal: at most 2.00)\n",
                    parse->second, libyaml->second, ratio);
    }
    reportHostileText();
    return 0;
}
