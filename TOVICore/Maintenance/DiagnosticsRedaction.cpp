/*
 * Masks sensitive parts of text and picks the log files that the report excerpts. For masking,
 * redact converts UTF-8 to an ICU string, runs the line, key and bearer-token patterns in that
 * order, then cuts web addresses down to their host. Separately, recentLogs groups files into
 * kinds judged by name alone and takes the newest of each, so the order of the kinds decides which
 * logs fall off the end of the list.
 */
#include "TOVICore/Maintenance/Diagnostics.h"

#include "TOVICore/Support/Url.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// A token character: anything but white space, quotes and angle brackets.
constexpr const char* token = "[^\\s\"'<>]";

// Null when ICU rejects the pattern, so users of the result test it before matching.
std::unique_ptr<icu::RegexPattern> compiled(const std::string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> result(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), parseError, status));
    return U_SUCCESS(status) ? std::move(result) : nullptr;
}

// Built on the first call and shared afterwards. The line pattern needs a ":" or "=" after the
// keyword, with only quotes or white space between: "user_input = abc" is masked whole, while
// "input method ready" stays.
const std::array<std::unique_ptr<icu::RegexPattern>, 3>& replacedPatterns() {
    static const std::array<std::unique_ptr<icu::RegexPattern>, 3> patterns{
        // Whole lines that set something sensitive.
        compiled("(?im)^.*(?:input|preedit|composing|userdb|custom_phrase|credentials|api[_ -]?key|base[_ -]?url|"
                 "prompt|commitText|输入内容|常用语)[\"' ]*\\s*[:=].*$"),
        // Secret keys of OpenAI-compatible services.
        compiled("(?i)sk-[A-Za-z0-9_-]+"),
        compiled(std::string("(?i)Bearer\\s+") + token + "+"),
    };
    return patterns;
}

const icu::RegexPattern* addressPattern() {
    static const auto pattern = compiled(std::string("(?i)https?://") + token + "+");
    return pattern.get();
}

// ICU reads "$" and "\" in a replacement as special, so the mask must contain neither.
icu::UnicodeString replacingAll(const icu::UnicodeString& text, const icu::RegexPattern& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) return text;
    icu::UnicodeString result = matcher->replaceAll(icu::UnicodeString::fromUTF8(Diagnostics::mask), status);
    return U_SUCCESS(status) ? result : text;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Web addresses keep only their host: "https://" + host + "/[已脱敏]".
icu::UnicodeString maskingAddresses(icu::UnicodeString text) {
    const icu::RegexPattern* pattern = addressPattern();
    if (!pattern) return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status)) return text;
    // Offsets are collected before any edit, because the matcher works on this same text and
    // replacing during the search would invalidate its positions.
    std::vector<std::pair<int32_t, int32_t>> ranges;
    while (matcher->find(status) && U_SUCCESS(status)) ranges.emplace_back(matcher->start(status), matcher->end(status));
    // Going from last to first keeps the earlier offsets valid, since a replacement may change the
    // length.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        const auto url = Url::parse(utf8(text.tempSubStringBetween(range->first, range->second)));
        // When no host can be parsed, the mask stands in its place.
        const std::string host = url && url->host() ? *url->host() : Diagnostics::mask;
        text.replaceBetween(range->first, range->second,
                            icu::UnicodeString::fromUTF8("https://" + host + "/" + Diagnostics::mask));
    }
    return text;
}

constexpr std::array<const char*, 4> severities{"INFO", "WARNING", "ERROR", "FATAL"};
constexpr std::array<const char*, 4> rimePriority{"rime FATAL", "rime ERROR", "rime WARNING", "rime INFO"};

// A severity in the name wins over the stem: "a.log.ERROR.7" and "a.log.ERROR" are both "rime
// ERROR", "app.log" is "app" and "app.log.1" is "app.log". Names without a log extension or
// ".log." give nothing.
std::optional<std::string> kindOf(const fs::path& file) {
    const std::string name = file.filename().string();
    const std::string extension = file.has_extension() ? file.extension().string().substr(1) : "";
    if (extension != "log" && name.find(".log.") == std::string::npos) return std::nullopt;
    for (const char* level : severities)
        if (name.find(std::string(".log.") + level + ".") != std::string::npos || extension == level)
            return std::string("rime ") + level;
    return file.stem().string();
}

// The -1 for other kinds sorts them ahead of the four rime ones, which follow from FATAL to INFO.
int priorityOf(const std::string& kind) {
    const auto found = std::find(rimePriority.begin(), rimePriority.end(), kind);
    return found == rimePriority.end() ? -1 : static_cast<int>(found - rimePriority.begin());
}

} // namespace

std::string Diagnostics::redact(std::string_view text) {
    icu::UnicodeString result = icu::UnicodeString::fromUTF8(text);
    for (const auto& pattern : replacedPatterns())
        if (pattern) result = replacingAll(result, *pattern);
    return utf8(maskingAddresses(result));
}

std::vector<std::pair<std::string, fs::path>> Diagnostics::recentLogs(const std::vector<fs::path>& files) {
    std::map<std::string, std::vector<fs::path>> groups;
    for (const fs::path& file : files)
        if (const auto kind = kindOf(file)) groups[*kind].push_back(file);

    std::vector<std::string> kinds;
    for (const auto& group : groups) kinds.push_back(group.first);
    std::stable_sort(kinds.begin(), kinds.end(), [](const std::string& a, const std::string& b) {
        const int pa = priorityOf(a), pb = priorityOf(b);
        return pa != pb ? pa < pb : a < b;
    });

    std::vector<std::pair<std::string, fs::path>> chosen;
    for (const std::string& kind : kinds) {
        std::vector<std::pair<fs::file_time_type, fs::path>> dated;
        for (const fs::path& file : groups[kind]) {
            std::error_code error;
            const auto date = fs::last_write_time(file, error);
            // A file whose time can't be read counts as the oldest, so it is chosen only when too
            // few others exist.
            dated.emplace_back(error ? fs::file_time_type::min() : date, file);
        }
        std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const size_t take = std::min<size_t>(kind.starts_with("rime ") ? 2 : 1, dated.size());
        for (size_t i = 0; i < take; ++i) chosen.emplace_back(kind, dated[i].second);
    }
    // The cut takes from the end, so the least severe rime logs go first: two other kinds plus two
    // files for each rime severity make 10, and both INFO files are dropped.
    if (chosen.size() > 8) chosen.resize(8);
    return chosen;
}

std::string Diagnostics::architecture(const std::string& machine) {
    if (machine == "aarch64" || machine == "arm64") return "ARM64 (aarch64)";
    if (machine == "x86_64") return "x86-64 (x86_64)";
    // An unrecognised machine name is reported unchanged.
    return machine;
}

} // namespace tovi
