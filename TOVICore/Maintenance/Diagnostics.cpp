/*
 * Gathers a diagnostic report on the installation and packs it into one zip. exportTo() lets
 * writeReport() fill a temporary folder with "system.json", "update.json" and the ends of recent
 * logs, then archives that folder. The stored keys and the service address are read first, since
 * the masking of the logs depends on them. JSON passes through sanitized() on its way to disk; log
 * text goes through scrubbed(), maskingRunsOf(), redact() and abbreviatingHome() in that order.
 * Settings that could reveal a secret are reported just as configured or not.
 */
#include "TOVICore/Maintenance/Diagnostics.h"

#include "TOVICore/Maintenance/AppVersion.h"
#include "TOVICore/Maintenance/TOVIInstallations.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/CoreResources.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/InfoPlist.h"
#include "TOVICore/Support/JSONEncoding.h"
#include "TOVICore/Support/TemporaryDirectory.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Support/Url.h"
#include "TOVICore/Support/ZipArchive.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <cctype>
#include <cstring>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <unordered_set>

namespace tovi {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// 1,048,576 bytes, used in two ways: regularData() refuses a larger file, while tailLines() reads
// the end of it.
constexpr uintmax_t maximumReadBytes = 1 << 20;
constexpr size_t maximumTailLines = 500;
constexpr size_t maximumLayerFiles = 500;
constexpr const char* notFound = "未找到";
constexpr const char* configured = "已配置";
constexpr const char* notConfigured = "未配置";

// Must be called straight after the failed system call, before another call can change errno.
[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Owns one descriptor. It can't be copied, since two owners would close the same number twice.
// When the constructor throws, the destructor doesn't run, so a failed open isn't closed.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) throwErrno("open", file);
    }
    ~ReadOnlyFile() { ::close(fd_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// At most the last `limit` bytes of the file, and the file's size.
std::pair<std::string, uintmax_t> lastBytes(const fs::path& file, uintmax_t limit) {
    const ReadOnlyFile input(file);
    const off_t size = ::lseek(input.fd(), 0, SEEK_END);
    if (size < 0) throwErrno("seek", file);
    // A file of 1,500,000 bytes with a limit of 1,048,576 is read from offset 451,424; a file
    // shorter than the limit is read from 0.
    const off_t start = static_cast<uintmax_t>(size) >= limit ? size - static_cast<off_t>(limit) : 0;
    if (::lseek(input.fd(), start, SEEK_SET) < 0) throwErrno("seek", file);
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(input.fd(), buffer, sizeof buffer);
        // A read broken off by a signal is simply repeated. A short read is no error either; the
        // loop goes on until a read returns 0.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throwErrno("read", file);
        if (count == 0) return {bytes, static_cast<uintmax_t>(size)};
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

std::optional<json> jsonObject(const std::optional<std::string>& data) {
    if (!data) return std::nullopt;
    // Parses without exceptions: malformed text gives a discarded value, which is no object. So
    // absent data, broken JSON and JSON of another type all end as nothing.
    json value = json::parse(*data, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

// The stored API keys: every non-empty value of a credentials object whose
// values are all texts.
std::vector<std::string> storedSecrets(const std::optional<json>& credentials) {
    if (!credentials) return {};
    std::vector<std::string> secrets;
    for (const auto& [account, value] : credentials->items()) {
        if (!value.is_string()) return {};
        if (!value.get_ref<const std::string&>().empty()) secrets.push_back(value.get<std::string>());
    }
    return secrets;
}

// The pattern must cover the whole text. If the pattern can't be compiled, the answer is false and
// the caller leaves the value out.
bool matchesWholly(const std::string& text, const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const bool matched = icu::RegexPattern::matches(icu::UnicodeString::fromUTF8(pattern),
                                                     icu::UnicodeString::fromUTF8(text), parseError, status);
    return U_SUCCESS(status) && matched;
}

std::string escapedForPattern(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A backslash makes ASCII punctuation literal, so "a.b" becomes "a\.b". Letters and digits
        // must stay bare, as "\d" would mean something else, and bytes from 0x80 up are parts of
        // UTF-8 characters.
        if (byte < 0x80 && !std::isalnum(byte)) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Masks each secret, longest first; a web address goes with the rest of the
// address that follows it.
std::string scrubbed(std::string text, std::vector<std::string> secrets) {
    // Length matters when one secret contains another: with "abcd" masked before "abcdefgh", the
    // text "efgh" would stay readable beside the mask.
    std::stable_sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) {
        return icu::UnicodeString::fromUTF8(a).countChar32() > icu::UnicodeString::fromUTF8(b).countChar32();
    });
    for (const std::string& secret : secrets) {
        const auto url = Url::parse(secret);
        const std::string scheme = url ? lowercasedASCII(url->scheme()) : "";
        if (scheme == "http" || scheme == "https") {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            // The part after the escaped address runs on to the next white space, quote or angle
            // bracket, so a path or query joined to it, such as "/chat?q=1", disappears with it.
            const std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(escapedForPattern(secret) + "[^\\s\"'<>]*"), parseError, status));
            if (U_FAILURE(status)) continue;
            const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
            const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
            if (U_FAILURE(status)) continue;
            const icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString::fromUTF8(Diagnostics::mask), status);
            if (U_SUCCESS(status)) {
                text.clear();
                replaced.toUTF8String(text);
            }
            continue;
        }
        // The search goes on behind the inserted mask, so the mask itself isn't searched. Secrets
        // must not be empty: an empty text is found at every position and the loop wouldn't end.
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + std::strlen(Diagnostics::mask)))
            text.replace(at, secret.size(), Diagnostics::mask);
    }
    return text;
}

std::u32string codePoints(std::string_view text) {
    std::u32string points;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t index = 0; index < length;) {
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        // An ill-formed sequence becomes U+FFFD, so broken input still gives comparable characters
        // instead of an error.
        points.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
    }
    return points;
}

// Masks every run of 8 or more characters in a row that are also in a row in
// one of the secrets, so that a truncated or partly quoted key is masked too.
std::string maskingRunsOf(const std::string& text, const std::vector<std::string>& secrets) {
    constexpr size_t run = 8;
    std::vector<std::u32string> secretPoints;
    for (const std::string& secret : secrets) secretPoints.push_back(codePoints(secret));
    // The set holds views into secretPoints, so that vector must be complete before this point and
    // unchanged afterwards: growing it could move the strings the views point to.
    std::unordered_set<std::u32string_view> runs;
    // A secret of 10 characters gives the 3 runs that start at 0, 1 and 2; one shorter than 8
    // gives none. Adding to i, not subtracting from the size, keeps the unsigned test right for
    // short secrets.
    for (const std::u32string& points : secretPoints)
        for (size_t i = 0; i + run <= points.size(); ++i) runs.insert(std::u32string_view(points).substr(i, run));
    if (runs.empty()) return text;

    const std::u32string points = codePoints(text);
    std::vector<bool> masked(points.size(), false);
    // Runs may overlap: 10 characters of a key in the text match at three starts, and together
    // these mark all 10.
    for (size_t i = 0; i + run <= points.size(); ++i)
        if (runs.contains(std::u32string_view(points).substr(i, run)))
            std::fill(masked.begin() + static_cast<std::ptrdiff_t>(i), masked.begin() + static_cast<std::ptrdiff_t>(i + run), true);
    if (std::find(masked.begin(), masked.end(), true) == masked.end()) return text;

    icu::UnicodeString result;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!masked[i]) {
            result.append(static_cast<UChar32>(points[i]));
        } else if (i == 0 || !masked[i - 1]) {
            result.append(icu::UnicodeString::fromUTF8(Diagnostics::mask));
        }
    }
    std::string utf8;
    result.toUTF8String(utf8);
    return utf8;
}

// Paths under the home folder written as "~/…", so that the user's name stays home.
std::string abbreviatingHome(std::string text) {
    std::string home = BaseDirectories::home().lexically_normal().string();
    while (home.size() > 1 && home.ends_with('/')) home.pop_back();
    // With "/" or nothing as the home folder, every slash in the text would turn into "~", so the
    // text is returned as it is.
    if (home.size() <= 1) return text;
    const auto continuesName = [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c >= 0x80; };
    for (size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1)) {
        const size_t end = at + home.size();
        // With the home folder "/home/me", "/home/me/x" becomes "~/x", while "/home/me2" and
        // "/home/me-old" stay. Bytes from 0x80 up count as part of a name because they belong to a
        // non-ASCII character.
        if (end < text.size() && continuesName(static_cast<unsigned char>(text[end]))) continue;  // another folder
        text.replace(at, home.size(), "~");
    }
    return text;
}

// Works through objects and lists to any depth and changes the texts in them. Object keys are
// copied as they are, so anything read from the user's files belongs in a value.
json sanitized(const json& value) {
    if (value.is_string()) return abbreviatingHome(Diagnostics::redact(value.get_ref<const std::string&>()));
    if (value.is_object()) {
        json object = json::object();
        for (const auto& [key, item] : value.items()) object[key] = sanitized(item);
        return object;
    }
    if (value.is_array()) {
        json list = json::array();
        for (const json& item : value) list.push_back(sanitized(item));
        return list;
    }
    return value;
}

// The filtered copy of "tovi/update.json": preferences, the time of the last
// check and the found release's version, never the skipped version itself.
json filteredUpdateState(const std::optional<json>& source) {
    // Without a readable source the result is an empty object, so the report still gets its
    // "update.json".
    json copy = json::object();
    if (!source) return copy;
    // Fields are copied by name and only with the expected type; whatever else the file holds
    // stays out of the report.
    for (const char* key : {"autoCheck", "receiveBeta"})
        if (source->contains(key) && (*source)[key].is_boolean()) copy[key] = (*source)[key];
    if (source->contains("lastCheck") && (*source)["lastCheck"].is_string() &&
        parseISO8601((*source)["lastCheck"].get<std::string>()))
        copy["lastCheck"] = (*source)["lastCheck"];
    if (source->contains("available") && (*source)["available"].is_object()) {
        const json& release = (*source)["available"];
        json available = json::object();
        if (release.contains("version") && release["version"].is_string() &&
            matchesWholly(release["version"].get<std::string>(), "^[0-9]+\\.[0-9]+\\.[0-9]+(?:-[A-Za-z0-9.-]+)?$"))
            available["version"] = release["version"];
        if (release.contains("build") && release["build"].is_number_integer()) available["build"] = release["build"];
        if (release.contains("prerelease") && release["prerelease"].is_boolean())
            available["prerelease"] = release["prerelease"];
        // Added even when no field qualified: an empty object still tells that a release was
        // recorded.
        copy["available"] = available;
    }
    copy["skipped"] = source->contains("skipped") ? configured : notConfigured;
    return copy;
}

json layer(const char* name, const std::optional<fs::path>& folder, bool composed) {
    json files = json::array();
    if (folder) {
        for (const fs::path& file : Diagnostics::safeFiles(*folder)) {
            const std::string fileName = file.filename().string();
            // The composed layer lies in the user data folder among other files, so there just the
            // patches count: "default.custom.yaml" is listed and "default.yaml" isn't. The other
            // layers list every ".yaml" file.
            if (composed ? !fileName.ends_with(".custom.yaml") : file.extension() != ".yaml") continue;
            // Tested after the filter, so skipped files don't use up the limit. As safeFiles()
            // sorts, the first 500 matches by name are the ones kept.
            if (files.size() == maximumLayerFiles) break;
            std::error_code error;
            const uintmax_t size = fs::file_size(file, error);
            // A file whose size can't be read is still listed, with size 0.
            files.push_back({{"name", Diagnostics::redact(fileName)}, {"size", error ? 0 : size}});
        }
    }
    return {{"layer", name}, {"files", files}};
}

std::string operatingSystemText() {
    const std::string name = OperatingSystem::osReleaseValue("PRETTY_NAME").value_or("Linux");
    return name + " (Linux " + OperatingSystem::kernelRelease() + ")";
}

} // namespace

Diagnostics::Diagnostics(TOVIPaths paths, std::optional<std::string> librimeVersion,
                         std::optional<fs::path> settingsURL)
    : paths(std::move(paths)), librimeVersion(std::move(librimeVersion)) {
    const fs::path home = BaseDirectories::home();
    // The order counts: writeReport() takes index 0 for the user's own installation. The list must
    // also be filled before locateSettings() receives it.
    appURLs = {TOVIInstallations::userURL(home), TOVIInstallations::systemURL()};
    this->settingsURL = settingsURL ? *settingsURL : locateSettings(CoreResources::mainBundle().value_or(fs::path()), appURLs);
    // The environment variable, when set, takes the place of "credentials.json" in TOVI's data
    // folder.
    const char* credentials = std::getenv("TOVI_CREDENTIALS_FILE");
    credentialsURL = credentials ? fs::path(credentials) : BaseDirectories::toviData() / "credentials.json";
}

std::string Diagnostics::filename(Date date) { return "TOVI-diagnostics-" + localDateString(date, "%Y-%m-%d") + ".zip"; }

// Looks for the settings app in order of closeness: the running bundle itself, a "TOVI.app" around
// it, the known installations, and last the system's applications folder.
fs::path Diagnostics::locateSettings(const fs::path& current, const std::vector<fs::path>& inputMethodApps) {
    if (const auto info = InfoPlist::read(current)) {
        if (info->string("CFBundleIdentifier").value_or("").starts_with("app.brelt.tovi.settings")) return current;
    }
    fs::path folder = current;
    // Starts with the current folder and looks at no more than eight, stopping early at the root,
    // whose parent is itself.
    for (int i = 0; i < 8; ++i, folder = folder.parent_path()) {
        const fs::path embedded = folder / "Contents/Applications/TOVI Settings.app";
        if (folder.filename() == "TOVI.app" && itemExists(embedded)) return embedded;
        if (folder == folder.parent_path()) break;
    }
    std::vector<fs::path> candidates;
    for (const fs::path& app : inputMethodApps) candidates.push_back(app / "Contents/Applications/TOVI Settings.app");
    candidates.emplace_back("/Applications/TOVI Settings.app");
    for (const fs::path& candidate : candidates)
        if (itemExists(candidate)) return candidate;
    // Nothing was found, but a path is still returned; bundleInfo() then reports it as not found.
    return candidates.back();
}

void Diagnostics::exportTo(const fs::path& destination) const {
    // Declared first so that the folder outlives the archiving below.
    const TemporaryDirectory temporary("tovi-diagnostics-");
    const fs::path report = temporary.path() / "report";
    fs::create_directory(report);
    writeReport(report);
    ZipArchive::write(report, destination, false);
}

void Diagnostics::writeReport(const fs::path& folder) const {
    const std::vector<std::string> keys = storedSecrets(jsonObject(regularData(credentialsURL)));
    // Two lists from here on: keys stays as read, while secrets grows by the service address and
    // the encoded forms.
    std::vector<std::string> secrets = keys;
    json system = {
        {"privacy", disclosure},
        {"macOS", operatingSystemText()},
        {"architecture", architecture()},
    };
    json installations = json::array();
    bool everyInstalled = true;
    for (size_t i = 0; i < appURLs.size(); ++i) {
        const bool exists = itemExists(appURLs[i]);
        // Stays true only if every location holds an installation, which is what the status below
        // calls a duplicate; a single copy in either place isn't one.
        everyInstalled = everyInstalled && exists;
        // The user's location is built from "~", so the real home path doesn't enter the report.
        installations.push_back({{"location", (i == 0 ? TOVIInstallations::userURL("~") : TOVIInstallations::systemURL()).string()},
                                 {"exists", exists},
                                 {"bundle", bundleInfo(appURLs[i])}});
    }
    system["installations"] = installations;
    system["installationStatus"] = everyInstalled ? "重复安装" : "无重复安装";
    system["TOVI Settings"] = bundleInfo(settingsURL);
    system["apiKey"] = keys.empty() ? notConfigured : configured;

    const auto features = jsonObject(regularData(paths.toviDir() / "features.json"));
    // Points into features, which must stay alive and unchanged while baseURL is used.
    const json* baseURL = features && features->contains("aiBaseURL") ? &(*features)["aiBaseURL"] : nullptr;
    const bool hasBaseURL = baseURL && baseURL->is_string() && !baseURL->get_ref<const std::string&>().empty();
    if (hasBaseURL) secrets.push_back(baseURL->get<std::string>());
    std::vector<std::string> keyForms = keys;
    // Runs over a copy, because the body appends to secrets and growth would invalidate the loop's
    // iterators.
    for (const std::string& secret : std::vector(secrets))
        for (std::string& form : Url::percentEncodedForms(secret)) {
            // Only forms of keys are added, not those of the address: maskingRunsOf() hides any 8
            // characters in a row, which for an address would blot out ordinary words in the logs.
            // The form is copied here before the next line moves it away.
            if (std::ranges::find(keys, secret) != keys.end()) keyForms.push_back(form);
            secrets.push_back(std::move(form));
        }
    system["baseURL"] = hasBaseURL ? configured : notConfigured;

    // A version handed to the constructor wins; otherwise the file in the shared data folder is
    // read, and without either the report says unknown.
    std::optional<std::string> librime = librimeVersion;
    if (!librime && paths.sharedDataDir) {
        const auto data = regularData(*paths.sharedDataDir / "tovi/LIBRIME_VERSION");
        if (data && isValidUTF8(*data)) librime = std::string(trimmingWhitespace(*data));
    }
    system["librime"] = librime.value_or("未知（未找到构建元数据）");

    std::string schemaID = "未知（未记录最近选用方案）";
    const auto userYAML = regularData(paths.userDataDir / "user.yaml");
    if (userYAML && isValidUTF8(*userYAML)) {
        try {
            const ConfigValue user = ConfigValue::parse(*userYAML);
            const ConfigValue* selected = user.valueAt("var/previously_selected_schema");
            const auto text = selected ? selected->stringValue() : std::nullopt;
            // Only a plain identifier of 1 to 128 characters is taken over. Any other value, or a
            // file that doesn't parse, leaves the text for unknown in place and doesn't stop the
            // report.
            if (text && matchesWholly(*text, "^[A-Za-z0-9_-]{1,128}$")) schemaID = *text;
        } catch (const std::exception&) {
        }
    }
    system["schemaID"] = schemaID;

    // Without a shared data folder the layer is still listed, with no files.
    const auto shippedDefaults = paths.sharedDataDir ? std::optional(*paths.sharedDataDir / "tovi/defaults") : std::nullopt;
    system["configLayers"] = json::array({
        layer("defaults", paths.toviDir() / "defaults", false),
        layer("shippedDefaults", shippedDefaults, false),
        layer("imported", paths.importedDir(), false),
        layer("generated", paths.generatedDir(), false),
        layer("composed", paths.userDataDir, true),
    });
    writeJSON(system, folder / "system.json");
    writeJSON(filteredUpdateState(jsonObject(regularData(paths.toviDir() / "update.json"))), folder / "update.json");

    const auto logs = recentLogs(safeFiles(paths.logDir));
    for (size_t n = 0; n < logs.size(); ++n) {
        const auto& [kind, file] = logs[n];
        // Whole secrets go first, which also catches those shorter than 8 characters and the rest
        // of an address; the search for fragments of keys then works on what is left.
        const std::string masked = maskingRunsOf(scrubbed("# " + kind + "\n" + tailLines(file), secrets), keyForms);
        const std::string text = abbreviatingHome(redact(masked));
        std::string name = kind;
        std::replace(name.begin(), name.end(), ' ', '-');
        // The number keeps two logs of the same kind from overwriting each other, and spaces in
        // the kind become hyphens.
        writeFileAtomically(folder / ("log-" + std::to_string(n) + "-" + name + ".txt"), text);
    }
}

json Diagnostics::bundleInfo(const fs::path& bundle) {
    std::error_code error;
    if (!fs::is_directory(bundle, error)) return {{"status", notFound}};
    return {{"version", AppVersion::current(bundle).description()},
            {"distributionBuild", AppVersion::isDistributionBuild(bundle)}};
}

// Both JSON files are written through here, so the values are sanitized in one place and callers
// can pass them raw.
void Diagnostics::writeJSON(const json& value, const fs::path& file) {
    writeFileAtomically(file, encodeJSON(sanitized(value), JSONSlashes::plain));
}

// Refuses a path if the item itself or a folder above it is a link. Items that don't exist don't
// count as links.
bool Diagnostics::isSafePath(const fs::path& path) {
    const fs::path standard = fs::absolute(path).lexically_normal();
    for (fs::path item = standard; item != item.root_path() && item.has_relative_path(); item = item.parent_path()) {
        // On macOS these two are links made by the system, so refusing them would rule out every
        // path below them.
        if (item == "/var" || item == "/tmp") continue;
        std::error_code error;
        if (fs::symlink_status(item, error).type() == fs::file_type::symlink && !error) return false;
    }
    return true;
}

// Returns nothing for a path with a link in it, a missing item, anything but a regular file, or a
// file over the limit; exactly 1,048,576 bytes still passes. Callers treat all of these as absent
// data.
std::optional<std::string> Diagnostics::regularData(const fs::path& file) {
    if (!isSafePath(file)) return std::nullopt;
    std::error_code error;
    if (fs::symlink_status(file, error).type() != fs::file_type::regular || error) return std::nullopt;
    const uintmax_t size = fs::file_size(file, error);
    if (error || size > maximumReadBytes) return std::nullopt;
    return readFileIfPresent(file);
}

std::vector<fs::path> Diagnostics::safeFiles(const fs::path& folder) {
    if (!isSafePath(folder)) return {};
    std::vector<fs::path> files;
    std::error_code error;
    // Looks at the folder itself, not at its subfolders. An unreadable folder gives an empty list,
    // and an error on the way ends the walk with the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (fs::symlink_status(it->path(), statusError).type() == fs::file_type::regular && !statusError)
            files.push_back(it->path());
    }
    // Directory order is unspecified; sorting by name makes the report's lists repeatable.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return files;
}

std::string Diagnostics::tailLines(const fs::path& file) {
    const auto [bytes, size] = lastBytes(file, maximumReadBytes);
    // Repaired before splitting, as the cut may fall inside a UTF-8 character. The lines below are
    // views into this text, so it must outlive them.
    const std::string text = repairedUTF8(bytes);
    std::vector<std::string_view> lines;
    for (size_t begin = 0;;) {
        const size_t end = text.find('\n', begin);
        lines.push_back(std::string_view(text).substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    // When just the end was read, the first piece is most likely half a line, so it is dropped.
    // The loop above adds at least one piece, so there is one to erase.
    if (size > maximumReadBytes) lines.erase(lines.begin());
    // A text that ends in a newline leaves an empty last piece: "a\nb\n" splits into "a", "b" and
    // "", and the last one isn't a line.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Of 620 lines, the first 120 are skipped and the last 500 kept.
    const size_t first = lines.size() > maximumTailLines ? lines.size() - maximumTailLines : 0;
    std::string tail;
    for (size_t i = first; i < lines.size(); ++i) {
        tail += lines[i];
        tail += '\n';
    }
    return tail;
}

} // namespace tovi
