/*
 * Stores the outcome of an import as one JSON object and reads it back. save() and load() must
 * agree on the keys and on the date format, and load() gives nothing rather than a partly filled
 * report. appendWarning() joins the two: it loads the report, changes the warnings and saves the
 * whole object again.
 */
#include "TOVICore/Maintenance/SquirrelImporter.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/JSONEncoding.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

namespace fs = std::filesystem;
using nlohmann::json;
using Report = SquirrelImporter::Report;

namespace {

// Both the text shown and the mark by which appendWarning() knows these warnings. If the wording
// changes, warnings saved with the old one are no longer recognized and stay beside the new one.
constexpr std::string_view mergeFailedEnding = " 份词频快照未能合并，学习到的词频可能没有完全迁移；可稍后重新导入。";

} // namespace

fs::path Report::url(const TOVIPaths& paths) { return paths.toviDir() / "import-report.json"; }

std::optional<Report> Report::load(const TOVIPaths& paths) {
    const auto text = readFileIfPresent(url(paths));
    if (!text) return std::nullopt;
    try {
        const json document = json::parse(*text);
        if (!document.is_object()) return std::nullopt;
        using namespace JSONDecoding;
        // The date is stored as text, so valid JSON can still hold one that doesn't parse; such a
        // report is dropped as a whole.
        const auto importedAt = parseISO8601(requiredValue(document, "importedAt", JSONDecoding::text));
        if (!importedAt) return std::nullopt;
        // The values follow the order of Report's members. The last five share one type, so
        // swapping two would still compile and mix up the lists.
        return Report{requiredValue(document, "source", JSONDecoding::text),
                      *importedAt,
                      requiredValue(document, "copied", textList),
                      requiredValue(document, "customLayers", textList),
                      requiredValue(document, "snapshots", textList),
                      requiredValue(document, "colorSchemesCarriedOver", textList),
                      requiredValue(document, "warnings", textList)};
    } catch (const json::exception&) {
        return std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

namespace {

// JSON holds only UTF-8 text: a path or name in other bytes is written escaped.
std::string storable(const std::string& text) { return isValidUTF8(text) ? text : escapingControlCharacters(text); }

std::vector<std::string> storable(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    for (const std::string& text : texts) result.push_back(storable(text));
    return result;
}

} // namespace

// Text that isn't UTF-8 is stored escaped, so load() returns the escaped form, not the original
// bytes.
void Report::save(const TOVIPaths& paths) const {
    const json document = {{"source", storable(source)},
                           {"importedAt", iso8601String(importedAt)},
                           {"copied", storable(copied)},
                           {"customLayers", storable(customLayers)},
                           {"snapshots", storable(snapshots)},
                           {"colorSchemesCarriedOver", storable(colorSchemesCarriedOver)},
                           {"warnings", storable(warnings)}};
    writeFileAtomically(url(paths), encodeJSON(document));
}

void Report::appendWarning(const std::string& warning, const TOVIPaths& paths) {
    auto report = load(paths);
    // A warning already present ends the call without rewriting the file.
    if (!report || std::ranges::find(report->warnings, warning) != report->warnings.end()) return;
    // The report shows only the latest count of snapshots that failed to merge.
    if (warning.ends_with(mergeFailedEnding))
        std::erase_if(report->warnings, [](const std::string& w) { return w.ends_with(mergeFailedEnding); });
    // With "2 …" saved and "5 …" arriving, the first has been removed by now and "5 …" goes last.
    report->warnings.push_back(warning);
    try {
        report->save(paths);
    } catch (const std::exception&) {
        // The import itself is done; a lost warning only leaves the report shorter.
    }
}

// The count comes first, so the ending is the same for every count and ends_with() finds it.
std::string Report::mergeFailed(int count) { return std::to_string(count) + std::string(mergeFailedEnding); }

} // namespace tovi
