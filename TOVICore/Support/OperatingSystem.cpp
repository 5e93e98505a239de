/*
 * Reads the system's version from the os-release file and its machine and kernel names from
 * uname(). A version request looks up its entry line by line, strips the quotes, splits the value
 * at dots and parses each piece. Nothing is cached, so each call reads afresh.
 */
#include "TOVICore/Support/OperatingSystem.h"

#include "TOVICore/Support/FileIO.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <sys/utsname.h>
#include <vector>

namespace tovi {

namespace {

// An os-release value: a shell-like word, optionally in double or single quotes,
// where a backslash in double quotes escapes the next character.
std::string unquoted(const std::string& value) {
    // The length check keeps a lone quote, which is its own front and back, from counting as a
    // pair.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value;
    const char quote = value.front();
    std::string text;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        // The bound keeps the closing quote from being taken as escaped: "a\"b" gives a"b.
        if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
        text += value[i];
    }
    return text;
}

// A decimal number, or 0 for anything else.
int64_t number(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so 4rc would pass as 4 without the end check.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

} // namespace

std::optional<std::string> OperatingSystem::osReleaseValue(const std::string& key,
                                                           const std::filesystem::path& osRelease) {
    const auto text = readFileIfPresent(osRelease);
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::optional<std::string> found;
    // No early exit: the last of duplicate entries wins.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(key + "=")) found = unquoted(line.substr(key.size() + 1));
    return found;
}

OperatingSystemVersion OperatingSystem::version(const std::filesystem::path& osRelease) {
    std::vector<int64_t> numbers;
    std::istringstream components(osReleaseValue("VERSION_ID", osRelease).value_or(""));
    for (std::string component; std::getline(components, component, '.');)
        if (!component.empty()) numbers.push_back(number(component));
    // Only pads, so indexing is valid: 24.04 gives 24, 4, 0.
    numbers.resize(std::max<size_t>(numbers.size(), 3), 0);
    return {numbers[0], numbers[1], numbers[2]};
}

std::string OperatingSystem::machine() {
    struct utsname names {};
    return ::uname(&names) == 0 ? names.machine : "";
}

std::string OperatingSystem::kernelRelease() {
    struct utsname names {};
    return ::uname(&names) == 0 ? names.release : "";
}

} // namespace tovi
