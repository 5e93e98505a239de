/*
 * Times key presses in a live session and prints latency percentiles. attach registers the
 * subcommand and ties its options to the fields of a shared Bench, which run later reads. run
 * checks the limits, takes the workspace lock, gets the engine ready, opens one session and types
 * the keys untimed before it collects samples. The samples pass through report and reportLine to
 * standard output, and a p99 above the requested limit ends the run with FailureExit.
 */
#include "tovi/Bench.h"

#include "RimeKit/RimeConfigReader.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeError.h"
#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeSession.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Workspace/WorkspaceLock.h"
#include "tovi/Workspace.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <unicode/utf8.h>

namespace tovi {

namespace {

// Formats in two passes: the first call only measures, the second writes. The measured length
// leaves out the terminating null, so "1.500" measures 5, is written into 6 bytes and is cut back
// to 5. Arguments go through C varargs, so strings must be passed as c_str().
std::string formatted(const char* format, auto... arguments) {
    const int size = std::snprintf(nullptr, 0, format, arguments...);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, arguments...);
    text.resize(static_cast<size_t>(size));
    return text;
}

// librime accepts any schema id and then runs an empty schema for one it has
// no configuration of; a schema is there when its configuration names it.
bool selectedSchema(RimeEngine& engine, RimeSession& session, const std::string& schema) {
    if (!session.selectSchema(schema)) return false;
    try {
        return engine.openSchema(schema)->stringValue("schema/schema_id").has_value();
    } catch (const RimeError&) {
        // A configuration that raises RimeError counts as an absent schema, so run gives the same
        // message for both.
        return false;
    }
}

// Leaves the composition open, so the caller can read the candidates and must clear it before
// typing afresh.
void pressAll(RimeSession& session, const std::vector<int>& symbols) {
    for (int symbol : symbols) session.processKey(symbol, 0);
}

void printFirstPage(RimeSession& session, const std::vector<int>& symbols) {
    pressAll(session, symbols);
    const RimeContextSnapshot context = session.context();
    for (size_t i = 0; i < context.candidates.size(); ++i) {
        const RimeCandidate& candidate = context.candidates[i];
        // There may be fewer labels than candidates; the rest get their position counted from 1,
        // so index 2 prints as 3.
        std::cout << (i < context.labels.size() ? context.labels[i] : std::to_string(i + 1)) << ". "
                  << candidate.text;
        if (!candidate.comment.empty()) std::cout << "  " << candidate.comment;
        std::cout << "\n";
    }
    session.clearComposition();
}

} // namespace

void Bench::attach(CLI::App& root, CommandRegistrations& commands) {
    // The options write into this object after attach has returned. The callback's copy of the
    // pointer keeps it alive, and with it the workspace address stored beside the callback.
    auto command = std::make_shared<Bench>();
    CLI::App* app = root.add_subcommand("bench", "Measure per-keystroke latency (process_key + get_context).");
    command->workspace.attach(*app);
    app->add_option("--schema", command->schema, "Schema to benchmark.");
    app->add_option("--keys", command->keys, "Keys to type per iteration.");
    app->add_option("--iterations", command->iterations, "Number of iterations.");
    app->add_option("--assert-p99-ms", command->assertP99Ms, "Fail when p99 latency exceeds this many milliseconds.");
    app->add_flag("--print-candidates", command->printCandidates,
                  "Print the first page of candidates after typing the keys once.");
    app->add_flag("--no-deploy", command->noDeploy, "Skip the deploy step (workspace must already be deployed).");
    commands.push_back({app, &command->workspace, [command] { command->run(); }, writesOnEveryRun});
}

// Gives one symbol per code point, not per byte: "né" is three bytes but two symbols. U8_NEXT
// moves the offset on and yields a negative value for malformed UTF-8, which is typed as U+FFFD.
std::vector<int> Bench::keySymbols(const std::string& keys) {
    std::vector<int> symbols;
    const auto* bytes = reinterpret_cast<const uint8_t*>(keys.data());
    const int32_t length = static_cast<int32_t>(keys.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 scalar;
        U8_NEXT(bytes, offset, length, scalar);
        symbols.push_back(RimeKey::keysymForCharacter(scalar < 0 ? U'\uFFFD' : static_cast<char32_t>(scalar)));
    }
    return symbols;
}

Bench::Report Bench::report(std::vector<double> samples) {
    if (samples.empty()) return {};
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    // Takes the sample at index n * p, rounded down and kept within the last index. With 10
    // samples p50 is index 5, the sixth smallest, and p99 is index 9, the same as the maximum.
    const auto percentile = [&](double p) { return samples[std::min(n - 1, static_cast<size_t>(n * p))]; };
    return {n, percentile(0.5), percentile(0.9), percentile(0.99), samples.back()};
}

std::string Bench::reportLine(const std::string& schema, const std::string& keys, const Report& report) {
    return formatted("schema=%s keys=%s samples=%zu  p50=%.3fms  p90=%.3fms  p99=%.3fms  max=%.3fms", schema.c_str(),
                     keys.c_str(), report.samples, report.p50, report.p90, report.p99, report.max);
}

void Bench::run() const {
    // Zero or negative counts would leave nothing to measure; the samples are
    // kept in memory, so their number is bounded.
    if (iterations < 1) throw ValidationError("--iterations must be at least 1");
    const std::vector<int> symbols = keySymbols(keys);
    if (symbols.size() > maxKeys)
        throw ValidationError("--keys holds " + std::to_string(symbols.size()) + " keys; at most " +
                              std::to_string(maxKeys) + " are typed as one composition");
    // Dividing the limit avoids a product that could overflow, and the test for empty symbols
    // avoids dividing by zero.
    if (!symbols.empty() && static_cast<size_t>(iterations) > maxSamples / symbols.size())
        throw ValidationError("--iterations times the number of keys must be at most " + std::to_string(maxSamples));
    // Written so that NaN, which no latency exceeds, is refused too.
    if (assertP99Ms && !(*assertP99Ms >= 0)) throw ValidationError("--assert-p99-ms must be 0 or more");

    const RimeTraits traits = workspace.traits(std::nullopt);
    const TOVIPaths paths = workspace.paths();
    // Held until run returns, so it covers the deploy as well as the typing.
    const WorkspaceLock lock = WorkspaceOptions::lockWithoutWaiting(paths);

    RimeEngine& engine = RimeEngine::shared();
    if (noDeploy) {
        engine.initialize(traits);
    } else if (!Workspace::deploy(traits, paths).succeeded) {
        throw ValidationError("deploy failed; run `tovi deploy` for details");
    }

    const std::shared_ptr<RimeSession> session = engine.createSession();
    if (!selectedSchema(engine, *session, schema)) throw ValidationError("schema '" + schema + "' is not available");

    // Untimed passes keep the cost of first use out of the samples.
    for (int pass = 0; pass < 5; ++pass) {
        pressAll(*session, symbols);
        session->clearComposition();
    }
    if (printCandidates) printFirstPage(*session, symbols);

    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(iterations) * symbols.size());
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // Checked between iterations, outside the timed span.
        throwIfInterrupted();
        for (int symbol : symbols) {
            const auto start = std::chrono::steady_clock::now();
            session->processKey(symbol, 0);
            (void)session->context();
            // The clock is read before the sample is stored, so the storing is not measured;
            // fetching the context is.
            samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        session->clearComposition();
    }

    const Report figures = report(std::move(samples));
    std::cout << reportLine(schema, keys, figures) << "\n" << std::flush;
    // A p99 equal to the limit passes. The comparison uses the unrounded value, so 5.0004 fails a
    // limit of 5 although both print as 5.000.
    if (assertP99Ms && figures.p99 > *assertP99Ms) {
        std::cerr << formatted("p99 %.3fms exceeds limit %.3fms", figures.p99, *assertP99Ms) << "\n";
        throw FailureExit{};
    }
}

} // namespace tovi
