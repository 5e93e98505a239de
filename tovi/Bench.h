#pragma once

#include "TOVICore/Workspace/SchemaDiscovery.h"
#include "tovi/TOVICommand.h"
#include "tovi/WorkspaceOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace tovi {

// "tovi bench": types a key sequence many times in one librime session and
// reports the latency of each key press plus the context read after it.
struct Bench {
    WorkspaceOptions workspace;
    std::string schema{SchemaDiscovery::fullPinyinSchema};
    std::string keys = "nihaoshijie";
    int iterations = 1000;
    std::optional<double> assertP99Ms;
    bool printCandidates = false;
    bool noDeploy = false;

    // The most key presses one run times (8 bytes of memory each).
    static constexpr size_t maxSamples = 10'000'000;
    // The longest key sequence: librime works through the whole composition at
    // every key press, so a run's time grows with the square of its length.
    static constexpr size_t maxKeys = 200;

    // Latency figures in milliseconds; all 0 when nothing was measured.
    struct Report {
        size_t samples = 0;
        double p50 = 0;
        double p90 = 0;
        double p99 = 0;
        double max = 0;
    };

    static void attach(CLI::App& root, CommandRegistrations& commands);
    void run() const;

    // One key symbol per Unicode scalar of the text, as X11 names them.
    static std::vector<int> keySymbols(const std::string& keys);
    static Report report(std::vector<double> samples);
    // "schema=… keys=… samples=…  p50=…ms  p90=…ms  p99=…ms  max=…ms"
    static std::string reportLine(const std::string& schema, const std::string& keys, const Report& report);
};

} // namespace tovi
