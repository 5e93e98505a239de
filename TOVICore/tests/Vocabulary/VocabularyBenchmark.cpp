// Parsing a large subscription and rebuilding the generated tables from it.
// Prints entries per second for the parser and for the whole rebuild (parse,
// de-duplicate, write three tables, mount into two schemas), and the peak
// memory of one rebuild measured in a child process.

#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/Vocabulary/VocabularyParser.h"

#include "TOVICore/tests/TestSupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

constexpr int entryCount = 200000;

const std::vector<std::string> schemas = {"luna_pinyin", "double_pinyin_flypy"};

// Words of two to four common characters, with their pinyin and a weight when
// `withCodes`, else one bare word a line.
std::string generatedList(bool withCodes) {
    const std::string characters =
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定"
        "行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些"
        "然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公"
        "无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将"
        "组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金"
        "增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类"
        "八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非"
        "验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效";
    std::vector<std::string> pool;
    std::vector<std::string> syllables;
    for (size_t i = 0; i < characters.size(); i += 3) {
        pool.push_back(characters.substr(i, 3));
        syllables.push_back(VocabularyParser::pinyin(pool.back()).value_or("a"));
    }
    std::mt19937 random(42);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> length(2, 4);
    std::uniform_int_distribution<int> weight(1, 1000);
    std::string text = "# generated\n---\nname: benchmark\ncolumns: [text, code, weight]\n...\n";
    if (!withCodes) text.clear();
    for (int i = 0; i < entryCount; ++i) {
        std::string word, code;
        for (int n = length(random); n > 0; --n) {
            const size_t c = pick(random);
            word += pool[c];
            if (!code.empty()) code += ' ';
            code += syllables[c];
        }
        text += word;
        if (withCodes) text += "\t" + code + "\t" + std::to_string(weight(random));
        text += '\n';
    }
    return text;
}

const std::string& table() {
    static const std::string text = generatedList(true);
    return text;
}

const std::string& wordList() {
    static const std::string text = generatedList(false);
    return text;
}

// A workspace subscribed to one generated list, with two schemas to mount into.
struct Workspace {
    test::TempDir dir;
    SubscriptionManager manager{TOVIPaths(dir / "user")};

    explicit Workspace(const std::string& text) {
        test::writeFile(dir / "user/default.yaml",
                        "schema_list:\n  - schema: luna_pinyin\n  - schema: double_pinyin_flypy\n");
        manager.save({{.id = "big", .name = "big", .url = *Url::parse("https://example.com/big.txt"),
                       .addedAt = std::chrono::system_clock::now()}});
        test::writeFile(*manager.cacheURL("big"), text);
    }
};

void setRate(benchmark::State& state) {
    state.counters["entries/s"] = benchmark::Counter(entryCount, benchmark::Counter::kIsIterationInvariantRate);
}

void parseTable(benchmark::State& state) {
    const auto& text = table();
    for (auto _ : state) benchmark::DoNotOptimize(VocabularyParser::parse(text));
    setRate(state);
}

void parseWordList(benchmark::State& state) {
    const auto& text = wordList();
    for (auto _ : state) benchmark::DoNotOptimize(VocabularyParser::parse(text));
    setRate(state);
}

void rebuild(benchmark::State& state, const std::string& text) {
    Workspace workspace(text);
    for (auto _ : state) benchmark::DoNotOptimize(workspace.manager.rebuild(schemas));
    setRate(state);
}

void rebuildFromTable(benchmark::State& state) { rebuild(state, table()); }
void rebuildFromWordList(benchmark::State& state) { rebuild(state, wordList()); }

BENCHMARK(parseTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(parseWordList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(rebuildFromTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(rebuildFromWordList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Run in a process of its own (this program started again), so that the
// high-water mark of its resident memory is that of one rebuild. A rebuild of
// a short list runs first: the libraries' pages and ICU's transliterator that
// any rebuild loads once are resident before the measured one begins.
int rebuildOnce(const fs::path& warmUpDir, const fs::path& userDir) {
    const long start = peakKilobytes();
    SubscriptionManager{TOVIPaths(warmUpDir)}.rebuild(schemas);
    const SubscriptionManager manager{TOVIPaths(userDir)};
    const long before = peakKilobytes();
    manager.rebuild(schemas);
    std::printf("%.1f %.1f %.1f\n", static_cast<double>(start) / 1024, static_cast<double>(before) / 1024,
                static_cast<double>(peakKilobytes()) / 1024);
    return 0;
}

void reportPeakMemory(const char* name, const std::string& text) {
    Workspace workspace(text);
    Workspace warmUp(text.substr(0, text.find('\n', text.size() / 2000) + 1));
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' --rebuild-once '" +
                                (warmUp.dir / "user").string() + "' '" + (workspace.dir / "user").string() + "'";
    FILE* child = popen(command.c_str(), "r");
    double start = 0, before = 0, peak = 0;
    if (!child || std::fscanf(child, "%lf %lf %lf", &start, &before, &peak) != 3) {
        std::printf("%s: measuring failed\n", name);
    } else {
        const double inputMB = static_cast<double>(text.size()) / (1024 * 1024);
        std::printf("%s: input %.1f MB; peak resident %.1f MB, of which %.1f MB before the rebuild began "
                    "and %.1f MB loaded once by the first rebuild of the process (growth %.1fx the input)\n",
                    name, inputMB, peak, before, before - start, (peak - before) / inputMB);
    }
    if (child) pclose(child);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--rebuild-once") return rebuildOnce(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportPeakMemory("rebuild from a table of 200000 entries", table());
    reportPeakMemory("rebuild from a word list of 200000 entries", wordList());
    return 0;
}
