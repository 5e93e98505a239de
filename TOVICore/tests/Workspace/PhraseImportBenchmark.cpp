// Importing a 50 MB phrase table into a workspace's phrase table (and into one
// that holds a quarter of its rows already): the time, and the peak memory the
// import adds against the table's size, each measured in a process of its own
// (this program started again), so that the high-water mark is that import's.

#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Workspace/SettingsStore.h"

#include "TOVICore/tests/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace tovi;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// This is 50 × 1,048,576 = 52,428,800 bytes, the lower bound at which generatedTable stops adding
// rows.
constexpr size_t tableBytes = 50u << 20;

// Rows of two to four common characters with a made-up code and a weight.
std::string generatedTable(size_t bytes) {
    // Every character here takes three bytes in UTF-8. The row loop counts on that: it divides the
    // size by 3 and cuts at multiples of 3, so an ASCII letter added here would split characters.
    const std::string characters = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定"
                                   "行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些";
    // The fixed seed gives the same rows on each run with the same standard library, so timings
    // can be compared.
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, characters.size() / 3 - 1);
    std::uniform_int_distribution<int> length(2, 4);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string text = "# Rime table\n# coding: utf-8\n";
    // The size is tested before each row, so the text ends with a whole row and passes the wanted
    // size by less than one row.
    while (text.size() < bytes) {
        std::string word, code;
        for (int n = length(random); n > 0; --n) {
            word += characters.substr(pick(random) * 3, 3);
            code += static_cast<char>(letter(random));
            code += static_cast<char>(letter(random));
        }
        text += word + '\t' + code + '\t' + std::to_string(random() % 1000) + '\n';
    }
    return text;
}

// On Linux ru_maxrss is in kilobytes. It is a high-water mark that doesn't fall when memory is
// freed, so a caller has to take the difference of two readings.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child's half of a measurement. The store and the bundled catalog are set up before the first
// reading, which keeps their memory out of the difference. The four numbers printed must stay in
// the order that measure() scans them.
int importOnce(const fs::path& table, const fs::path& user) {
    const SettingsStore store(TOVIPaths(user), SettingCatalog::bundled());
    const long before = peakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    const PhraseMergeResult result = store.importPhrases(table, PhraseTable{"custom_phrase", {}});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %d %.1f %.2f\n", result.added, result.skipped,
                static_cast<double>(peakKilobytes() - before) / 1024, seconds);
    return 0;
}

// Starts this program again with two arguments, waits for it and turns its one line of output into
// a report.
void measure(const char* name, const fs::path& table, const fs::path& user) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The output file lies beside the user folder, not in it: "empty" gives "empty.out".
    const std::string output = (user.parent_path() / (user.filename().string() + ".out")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> arguments{self, table.string(), user.string()};
    std::vector<char*> argv;
    // argv only points into these strings, so the vector must stay unchanged until the spawn call
    // returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) return;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(child, &status, 0);
    int added = 0, skipped = 0;
    double megabytes = 0, seconds = 0;
    const std::string line = test::readFile(output);
    // A child that ends before printing leaves an empty file, so fewer than four values are
    // scanned.
    if (std::sscanf(line.c_str(), "%d %d %lf %lf", &added, &skipped, &megabytes, &seconds) != 4) {
        std::printf("%s: the import failed\n", name);
        return;
    }
    const double input = static_cast<double>(fs::file_size(table)) / (1 << 20);
    std::printf("%-32s %.1f MB table, %d rows added, %d skipped: %.2f s, peak +%.1f MB (%.2f x the table)\n", name,
                input, added, skipped, seconds, megabytes, megabytes / input);
}

} // namespace

int main(int argc, char** argv) {
    // Two arguments besides the program's name mark a process started by measure().
    if (argc == 3) return importOnce(argv[1], argv[2]);
    test::TempDir dir;
    const fs::path table = dir / "big.txt";
    {
        const std::string text = generatedTable(tableBytes);
        test::writeFile(table, text);
        // The cut is moved to just after the next line break, so the smaller table ends with a
        // whole row. Its rows are the first quarter of the big one, so the second import meets
        // them again.
        test::writeFile(dir / "partly/custom_phrase.txt", text.substr(0, text.find('\n', text.size() / 4) + 1));
    }
    fs::create_directories(dir / "empty");
    measure("into an empty table", table, dir / "empty");
    measure("into a table with a quarter", table, dir / "partly");
    return 0;
}
