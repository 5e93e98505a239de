/*
 * Gives one arbitrary input to the core library's parsers, stores and archive readers and checks
 * properties that must hold whatever the bytes are. A parser may refuse the input with its own
 * error; what it accepts is mostly written out, read back and compared. A broken property is
 * thrown as CheckFailure, and an exception that a check doesn't catch leaves it. Checks that need
 * files share static folders that are reused from input to input, so within a process they must
 * run one after another. targets() ties all checks, those of the AI replies included, to their
 * names.
 */
#include "fuzz/FuzzChecks.h"

#include "TOVICore/Features/QuickMenu.h"
#include "TOVICore/Features/Snippets.h"
#include "TOVICore/Features/UsageStatsStore.h"
#include "TOVICore/Maintenance/AppRelease.h"
#include "TOVICore/Maintenance/AppUpdateState.h"
#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Packages/DictionaryMetadata.h"
#include "TOVICore/Packages/DictionaryRegistry.h"
#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/Support/Arithmetic.h"
#include "TOVICore/Support/Calendar.h"
#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/InfoPlist.h"
#include "TOVICore/Support/SHA256.h"
#include "TOVICore/Support/ZipArchive.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Support/Url.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/Vocabulary/VocabularyCatalog.h"
#include "TOVICore/Vocabulary/VocabularyParser.h"
#include "TOVICore/Workspace/AppRecommendations.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/Workspace/ThemePackage.h"
#include "TOVICore/tests/TestSupport.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace tovi::fuzz {

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// The message describes the fault, not the rule, since it is read only when the condition fails.
void require(bool condition, std::string_view what) {
    if (!condition) throw CheckFailure(std::string(what));
}

// One workspace per process, with a shared data directory; the checks that
// need files write them here.
const TOVIPaths& workspace() {
    // The folder is declared before the paths built from it. Files of one input are still there
    // for the next, so a check overwrites or removes the ones it depends on.
    static const test::TempDir dir;
    static const TOVIPaths paths = [] {
        TOVIPaths made(dir / "user", std::nullopt, dir / "shared");
        fs::create_directories(made.toviDir());
        fs::create_directories(*made.sharedDataDir / "tovi");
        return made;
    }();
    return paths;
}

// An empty folder of the process's own for one input.
fs::path freshFolder(std::string_view name) {
    // The parent folder lasts as long as the process, but each call empties the named one: files
    // from an earlier call with the same name are gone, and only one caller at a time can use a
    // name.
    static const test::TempDir dir;
    const fs::path folder = dir / std::string(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The lines of the text, without their line breaks.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    // The comparison is <= so that a final line break gives a last empty line: "a\n" gives "a" and
    // "". Without a further break the end is the text's size, start becomes one more than that,
    // and the loop stops. Empty text gives one empty line.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        result.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// ---- YAML ---------------------------------------------------------------------

// The value as written: of entries with one key, only the last is kept.
ConfigValue withoutHiddenEntries(const ConfigValue& value) {
    // Lists and maps are rebuilt with their nested values treated the same way, and other values
    // are returned as they are. Equal keys in different maps don't affect each other.
    if (const auto* list = value.listValue()) {
        ConfigValue::List items;
        for (const auto& item : *list) items.push_back(withoutHiddenEntries(item));
        return ConfigValue(std::move(items));
    }
    const auto* entries = value.entries();
    if (!entries) return value;
    ConfigValue::Map kept;
    for (size_t i = 0; i < entries->size(); ++i) {
        const auto& entry = (*entries)[i];
        // An entry is hidden when a later one of the same map has an equal key, so a: 1, b: 2, a:
        // 3 becomes b: 2, a: 3. The kept entry stays at its own, later place.
        const bool hidden = std::any_of(entries->begin() + static_cast<std::ptrdiff_t>(i) + 1, entries->end(),
                                        [&](const auto& later) { return canonicallyEqual(later.key, entry.key); });
        if (!hidden) kept.emplace_back(entry.key, withoutHiddenEntries(entry.value));
    }
    return ConfigValue::map(std::move(kept));
}

// ---- Phrase tables ----------------------------------------------------------------

// Lines as phrase tables split them: at every newline character on its own.
std::vector<std::string_view> lineTexts(std::string_view text) {
    // The lines are views into the text, which must outlive them. Each newline character counts
    // alone, so "a\r\nb" gives "a", "" and "b".
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        // The range covers LF, VT, FF and CR. The longer sequences are the UTF-8 forms of U+0085,
        // U+2028 and U+2029; the text has been checked as UTF-8 by the caller, so a match can't
        // begin inside another character.
        if (byte >= 0x0A && byte <= 0x0D) length = 1;
        else if (text.substr(i, 2) == "\xC2\x85") length = 2;
        else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") length = 3;
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Empty columns are kept: "a\t\tb" gives "a", "" and "b", and a line without a tab is its own
// single column. The views point into the line.
std::vector<std::string_view> tabColumns(std::string_view line) {
    std::vector<std::string_view> columns;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        columns.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return columns;
        start = tab + 1;
    }
}

// ---- Theme links ----------------------------------------------------------------

void requireThemeRoundTrip(ThemePackage::Decoded (*decode)(std::string_view), std::string_view input) {
    // Made empty outside the try block so that the result is still in scope after it.
    ThemePackage::Decoded decoded{ThemePackage({}, {}, {}, {}, {}), {}};
    try {
        decoded = decode(input);
    } catch (const ThemePackage::Failure&) {
        return;
    }
    // Whichever form the theme came in, it goes out as a link and back through decodeURL(). A
    // refusal there is a failure of the check, while a refusal of the input itself is not.
    const std::string url = decoded.package.url();
    ThemePackage::Decoded again{ThemePackage({}, {}, {}, {}, {}), {}};
    try {
        again = ThemePackage::decodeURL(url);
    } catch (const ThemePackage::Failure& failure) {
        throw CheckFailure("the link of a decoded theme doesn't decode: " + failure.description());
    }
    require(again.package == decoded.package, "the link of a decoded theme decodes to another theme");
    // The input may hold keys that were ignored, but the link is made from the decoded package
    // alone and so must have none.
    require(again.ignoredKeys.empty(), "the link of a decoded theme holds keys that are ignored");
}

// ---- JSON stores ----------------------------------------------------------------

// A value read from JSON and written again reads back as itself.
template <typename Value>
void requireJSONRoundTrip(const nlohmann::json& document, std::string_view store) {
    std::optional<Value> value;
    try {
        value = document.get<Value>();
    } catch (const std::exception&) {
        return;  // the store reads as empty
    }
    // Goes through text and not just through a JSON value in memory, so the escaping of strings
    // and the form of numbers are part of the round trip.
    const nlohmann::json written = *value;
    require(nlohmann::json::parse(written.dump()).get<Value>() == *value,
            std::string(store) + " doesn't read back what it wrote");
}

} // namespace

// Reads, writes, reads and writes again. The second value must equal the first without its hidden
// entries, and the second text must equal the first, so saving once more changes nothing.
void checkYAML(std::string_view input) {
    ConfigValue value;
    try {
        value = ConfigValue::parse(input);
    } catch (const YAMLError& error) {
        // A message may quote the text, but its length is bounded: for an input of 100 bytes it
        // may have at most 8292.
        require(error.description().size() <= input.size() + 8192, "a YAML error message far longer than the text");
        return;
    }
    const std::string written = value.yamlString();
    ConfigValue reread;
    try {
        reread = ConfigValue::parse(written);
    } catch (const YAMLError& error) {
        throw CheckFailure("written YAML doesn't read back: " + error.description());
    }
    require(reread == withoutHiddenEntries(value), "written YAML reads back as another value");
    require(reread.yamlString() == written, "written YAML read back is written differently");
}

// The same input is tried as a whole link, as a payload and as JSON. A refusal by one decoder ends
// only its own round trip, and the next is still tried.
void checkThemeLink(std::string_view input) {
    requireThemeRoundTrip(&ThemePackage::decodeURL, input);
    requireThemeRoundTrip(&ThemePackage::decodePayload, input);
    requireThemeRoundTrip(&ThemePackage::decodeJSON, input);
}

// The round trip alone would miss a line that the parser drops, as both tables would lack it. The
// input's own lines are therefore looked up in the saved text afterwards.
void checkCustomPhrases(std::string_view input) {
    if (!isValidUTF8(input)) return;  // tables are read only as UTF-8
    const CustomPhrases table = CustomPhrases::parsing(input);
    const std::string saved = table.serialized();
    const CustomPhrases reread = CustomPhrases::parsing(saved);
    require(reread == table, "a saved phrase table reads back as another table");
    require(reread.serialized() == saved, "a saved phrase table read back is saved differently");

    // Every line that isn't blank is written back as it was, or as the row it
    // holds (text, code, weight).
    std::set<std::string_view> savedLines;
    for (size_t start = 0, end; start < saved.size(); start = end + 1) {
        end = saved.find('\n', start);
        savedLines.insert(std::string_view(saved).substr(start, end - start));
    }
    for (std::string_view line : lineTexts(input)) {
        // Blank lines may be dropped, and a line found whole in the saved text needs no further
        // test.
        if (trimmingSpacesAndTabs(line).empty() || savedLines.contains(line)) continue;
        const auto columns = tabColumns(line);
        // Looks from the fourth column on, or at nothing when there are fewer. Empty columns there
        // are allowed, but text in one means that the line is more than a row and had to be kept
        // whole.
        const bool onlyThreeColumns = std::all_of(columns.begin() + std::min<size_t>(columns.size(), 3),
                                                  columns.end(), [](std::string_view column) { return column.empty(); });
        // A line that gets here was not kept as it stood, which is allowed only for a row: a text,
        // a code that isn't blank and nothing after the weight.
        require(columns.size() >= 2 && !columns[0].empty() && !trimmingSpacesAndTabs(columns[1]).empty() &&
                    onlyThreeColumns,
                "a line that holds no row is lost on save");
        const std::string row = std::string(columns[0]) + '\t' + std::string(columns[1]);
        const bool weighted = columns.size() >= 3 && !columns[2].empty();
        // The weight may be written in another form, so a weighted row is found by its text, code
        // and the tab after them. A row without a weight must match the whole saved line.
        const bool written = std::any_of(savedLines.begin(), savedLines.end(), [&](std::string_view saved) {
            return weighted ? saved.starts_with(row + '\t') : saved == row;
        });
        require(written, "a row is lost on save");
    }
}

void checkVocabularyParser(std::string_view input) {
    if (!isValidUTF8(input)) return;  // vocabulary texts are read only as UTF-8
    // Word and code are compared together: one word may come with two codes, but the same pair
    // only once.
    std::set<std::pair<std::string, std::string>> seen;
    for (const VocabularyEntry& entry : VocabularyParser::parse(input)) {
        require(!entry.text.empty() && entry.text.find('\t') == std::string::npos, "an entry without a usable word");
        const std::string& code = entry.pinyin;
        // The test for an empty code comes first because front() and back() need a character.
        // Syllables are parted by single spaces, so "ni hao" passes and "ni" and "hao" with two
        // spaces between them don't.
        require(!code.empty() && code.front() != ' ' && code.back() != ' ' && code.find("  ") == std::string::npos,
                "an entry whose code is not normalised");
        require(code.find_first_of("\t\n\r") == std::string::npos, "an entry whose code holds a line break or tab");
        require(seen.emplace(entry.text, code).second, "an entry repeated");
    }
}

// Runs a whole update with the input as the downloaded text. The fetch function answers from
// memory with status 200, so no network is used, and the fixed date keeps the result independent
// of the day it runs.
void checkSubscriptionUpdate(std::string_view input) {
    static const Date now = sys_days(2025y / March / 1);
    const TOVIPaths& paths = workspace();
    std::error_code ignored;
    // The workspace is shared between inputs: words stored by the last one would otherwise be
    // among allEntries() and spoil the count. On the first run there is nothing to remove, which
    // is no error.
    fs::remove_all(paths.userDataDir / "tovi/subscriptions", ignored);
    fs::remove(paths.userDataDir / "tovi/subscriptions.json", ignored);
    SubscriptionManager manager(paths, [&](const Url&, const std::optional<std::string>&) {
        return SubscriptionManager::Response{.data = std::string(input), .status = 200};
    });
    manager.save({VocabularySubscription{.id = "fuzz", .name = "fuzz", .url = *Url::parse("https://example.invalid/words.txt"),
                                         .addedAt = now}});
    const auto result = manager.update("fuzz", true, now);
    require(result.has_value(), "an update of a listed subscription gave no result");
    // A text that is refused is recorded as the item's error and ends the check. After a success
    // the counts must agree, as this is the only subscription in the list.
    if (result->item.lastError) return;
    require(static_cast<size_t>(result->item.entryCount) == manager.allEntries().size(),
            "the words counted are not the words the tables get");
}

void checkJSONStores(std::string_view input) {
    const std::string text(input);
    // Parsed once here: a text that isn't JSON reads as empty or is refused by
    // every store as soon as it is parsed, so only JSON goes further.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    // With exceptions turned off in the parse call, text that isn't JSON comes back as a discarded
    // value.
    if (document.is_discarded()) return;
    requireJSONRoundTrip<std::vector<VocabularySubscription>>(document, "the subscription list");
    requireJSONRoundTrip<VocabularyCatalog>(document, "the vocabulary catalogue");
    requireJSONRoundTrip<AppRecommendations>(document, "the app recommendations");
    requireJSONRoundTrip<Snippets>(document, "the snippets");
    requireJSONRoundTrip<QuickMenu::Symbols>(document, "the symbols");
    // The stores below read only objects.
    if (!document.is_object()) return;

    if (const auto manifest = PackageManager::decodeManifest(text)) {
        // Both sides are optionals, so a second decoding that fails is empty and counts as a
        // difference.
        require(PackageManager::decodeManifest(PackageManager::encodeManifest(*manifest)) == manifest,
                "a package manifest doesn't read back what it wrote");
    }

    const TOVIPaths& paths = workspace();
    writeFileAtomically(AppUpdateState::file(paths), text);
    // The state loaded from the input is what has to survive, not the input itself: anything that
    // load() leaves out is already missing on both sides of the comparison.
    const AppUpdateState state = AppUpdateState::load(paths);
    state.save(paths);
    require(AppUpdateState::load(paths) == state, "the update state doesn't read back what it wrote");

    try {
        // The result isn't used; the point is that a refusal comes as DecodingError, as any other
        // exception leaves the check.
        SettingCatalog::decode(text);
    } catch (const SettingCatalog::DecodingError&) {
    }
    try {
        DictionaryRegistry::decode(text);
    } catch (const std::exception&) {
        // Documented to throw on anything but a complete registry.
    }
}

// There is no catch here, so load() has to return whatever the file holds. What it returns isn't
// compared.
void checkDictionaryMetadata(std::string_view input) {
    const TOVIPaths& paths = workspace();
    writeFileAtomically(*paths.sharedDataDir / "tovi" / "dictionary-metadata.json", input);
    DictionaryMetadata::load(paths);
}

void checkUrl(std::string_view input) {
    const auto url = Url::parse(input);
    if (!url) return;
    // The text must be kept byte for byte, without normalising, so that parsing it again can be
    // held to the same parts.
    require(url->absoluteString() == input, "a Url doesn't keep its text");
    const auto again = Url::parse(url->absoluteString());
    require(again && again->scheme() == url->scheme() && again->host() == url->host() &&
                again->port() == url->port() && again->path() == url->path() && again->query() == url->query(),
            "a Url's text parses to other parts");
    // Called only to see that they cope with any address that was accepted; their results aren't
    // compared.
    url->percentDecodedPath();
    url->lastPathComponent();
    pathSegments(url->path());
    // Encodes the whole input and not a part of the address. The characters allowed are the
    // unreserved ones of a URL and the percent sign that begins an escape.
    const std::string encoded = Url::percentEncoded(input);
    require(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%") ==
                std::string::npos,
            "percent-encoding left a reserved character");
}

// The two formats are tried independently, and a text that neither accepts passes.
void checkDates(std::string_view input) {
    if (const auto date = parseISO8601(input)) {
        require(parseISO8601(iso8601String(*date)) == date, "an ISO 8601 date doesn't read back as itself");
        // Text ending in Z must come back exactly. Other accepted forms are held only to the same
        // moment, since they may be written differently.
        if (input.ends_with('Z')) require(iso8601String(*date) == input, "an ISO 8601 date in UTC read as another date");
    }
    if (const auto date = parseHTTPDate(input)) {
        // The moment is compared here; the text test below skips the first three letters, so a
        // wrong weekday passes. Its ending of four characters ensures that substr(3) stays within
        // the text.
        require(parseHTTPDate(httpDateString(*date)) == date, "an HTTP date doesn't read back as itself");
        // The weekday is not checked when reading.
        if (input.ends_with(" GMT"))
            require(httpDateString(*date).substr(3) == input.substr(3), "an HTTP date read as another date");
    }
}

// Extracts twice, with refuseOtherEntries off and on, each time into an emptied folder. The files
// are examined even after an error, since an archive refused midway may have been written in part.
void checkZipExtraction(std::string_view input) {
    constexpr uint64_t maxEntries = 64, maxBytes = 1 << 20;
    for (const bool refuseOtherEntries : {false, true}) {
        const fs::path folder = freshFolder("zip");
        writeFileAtomically(folder / "archive.zip", input);
        fs::create_directory(folder / "out");
        try {
            ZipArchive::extract(folder / "archive.zip", folder / "out", {maxEntries, maxBytes, refuseOtherEntries});
        } catch (const ZipError&) {
        } catch (const fs::filesystem_error&) {
            // An entry whose place is taken by another (a file where a folder goes).
        }
        uint64_t files = 0, bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder / "out")) {
            // symlink_status() looks at the entry itself. Following it would let a link to a file
            // pass as a file.
            const fs::file_status status = entry.symlink_status();
            require(fs::is_directory(status) || fs::is_regular_file(status), "an extracted entry is neither folder nor file");
            if (fs::is_regular_file(status)) {
                ++files;
                bytes += entry.file_size();
            }
        }
        require(files <= maxEntries && bytes <= maxBytes, "an extraction went past its limits");
        // The folder must hold just archive.zip and out; an entry such as ../x written outside out
        // would be a third item.
        require(std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 2,
                "an extraction wrote beside its folder");
    }
}

// The manifest is first read back on its own, then packed with the files it lists and opened as a
// backup. Opening may be refused, but a backup that opens must match its manifest in every listed
// file.
void checkBackupManifest(std::string_view input) {
    BackupManager::Manifest manifest;
    try {
        manifest = BackupManager::Manifest::fromJSON(nlohmann::json::parse(input));
    } catch (const std::exception&) {
        return;
    }
    require(BackupManager::Manifest::fromJSON(nlohmann::json::parse(manifest.toJSON().dump())) == manifest,
            "a backup manifest doesn't read back what it wrote");
    manifest.settingsCount(), manifest.phraseCount(), manifest.frequencyCount(), manifest.statsCount();

    // The manifest in an archive beside the files it lists (each holding its own path).
    const fs::path folder = freshFolder("backup");
    const fs::path content = folder / BackupManager::rootFolder;
    // The archive gets the input's own bytes, not the manifest written anew, so open() reads the
    // same text as above.
    writeFileAtomically(content / "manifest.json", input);
    if (manifest.directories)
        for (const std::string& directory : *manifest.directories)
            if (BackupManager::isAllowedFile(directory + "/x", manifest.contents))
                fs::create_directories(content / directory);
    // Only allowed paths are written, so other paths are merely listed. When a parent folder can't
    // be made, the stream doesn't open and the archive lacks that file.
    for (const auto& [path, digest] : manifest.files)
        if (BackupManager::isAllowedFile(path, manifest.contents)) {
            std::error_code ignored;
            fs::create_directories((content / path).parent_path(), ignored);
            std::ofstream(content / path) << path;
        }
    ZipArchive::write(content, folder / "backup.tovibackup", true);

    const BackupManager backups(TOVIPaths(folder / "user"), folder / "stats", folder / "safety");
    try {
        const BackupManager::Opened opened = backups.open(folder / "backup.tovibackup");
        require(opened.manifest == manifest, "an opened backup holds another manifest");
        for (const auto& [path, digest] : manifest.files) {
            require(BackupManager::isAllowedFile(path, manifest.contents),
                    "a backup with a file it doesn't allow was opened");
            // Each file made above holds its own path, so a digest is right only if it is the
            // SHA-256 of that path.
            require(SHA256::ofFile(opened.content / path) == digest, "a backup with a wrong digest was opened");
        }
        // Closing comes after the digests are compared, because it removes the unpacked files.
        BackupManager::close(opened);
        require(!itemExists(opened.staging), "a closed backup stays unpacked");
    } catch (const BackupManager::BackupError&) {
    }
}

// The input is used twice: as a release manifest, then line by line as versions whose order is
// checked. A refused manifest doesn't stop the second part.
void checkReleaseManifest(std::string_view input) {
    try {
        const AppRelease release = AppRelease::fromJSON(nlohmann::json::parse(input));
        require(AppRelease::fromJSON(nlohmann::json::parse(release.toJSON().dump())) == release,
                "a release manifest doesn't read back what it wrote");
        const Url base = *Url::parse("https://updates.example.invalid/releases");
        for (const auto& [key, file] : release.files) {
            // The address is parsed again from its text, so slashes or dots in the manifest's
            // fields are judged by the path they really give.
            const auto url = Url::parse(release.url(file, base).absoluteString());
            require(url && url->host() == base.host() && url->path().starts_with("/releases/"),
                    "a release file's address leaves the update folder");
            const auto segments = pathSegments(url->path());
            // Four segments are the base's releases folder and up to three below it. A segment of
            // one or two dots could lead out of that folder when the address is resolved.
            require(segments.size() <= 4 && std::ranges::none_of(segments, [](const std::string& segment) {
                        return segment == "." || segment == "..";
                    }),
                    "a release file's address has other segments than product, version and name");
        }
        release.installer();
        release.appVersion().description();
        release.supportsThisSystem({14, 0, 0});
    } catch (const std::invalid_argument&) {
    } catch (const nlohmann::json::exception&) {
    }

    // "text" or "text<TAB>build" per line.
    std::vector<AppVersion> versions;
    for (const std::string& line : lines(input)) {
        const size_t tab = line.find('\t');
        std::optional<int64_t> build;
        // The build is a hash of the text after the tab, reduced to 0 to 999, so any text gives
        // one and equal texts give the same. A line without a tab has none.
        if (tab != std::string::npos) build = static_cast<int64_t>(std::hash<std::string>{}(line.substr(tab + 1)) % 1000);
        versions.emplace_back(line.substr(0, tab), build);
        // With four versions at most, the three loops below go through at most 64 triples.
        if (versions.size() == 4) break;
    }
    for (const AppVersion& a : versions) {
        require(!(a < a), "a version orders before itself");
        for (const AppVersion& b : versions) {
            require(!(a < b && b < a), "two versions order before each other");
            for (const AppVersion& c : versions) {
                if (a < b && b < c) require(a < c, "the version order is not transitive");
                // A version without a build number equals that version with any build number.
                const bool allBuilt = a.build && b.build && c.build, noneBuilt = !a.build && !b.build && !c.build;
                // Mixed triples are left out: 1.0 with build 5 and 1.0 with build 6 both equal 1.0
                // without a build, yet not each other.
                if (a == b && b == c && (allBuilt || noneBuilt)) require(a == c, "version equality is not transitive");
            }
        }
    }
}

void checkInfoPlist(std::string_view input) {
    const fs::path bundle = freshFolder("plist") / "Input.app";
    writeFileAtomically(bundle / "Contents/Info.plist", input);
    if (const auto info = InfoPlist::read(bundle)) {
        for (const char* key : {"CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion"}) info->string(key);
        const auto& modes = info->inputModes();
        // Looks for a neighbour pair whose first is greater than or equal to the second, so one
        // search finds both a wrong order (b, a) and a repeat (a, a).
        require(std::adjacent_find(modes.begin(), modes.end(), std::greater_equal<>()) == modes.end(),
                "input modes are not sorted and distinct");
    }
    // Asked even when the property list couldn't be read, so a version must be describable for
    // such a bundle too.
    AppVersion::current(bundle).description();
}

// The input stands as the day's counts, the blocked words and the day's activity at once. One word
// and one commit are then merged, and the results must be what was read before plus the addition,
// even when the files were damaged.
void checkUsageStatistics(std::string_view input) {
    static const Calendar calendar("Asia/Shanghai");
    // Noon UTC is 20:00 in Shanghai, so the day is the same in both zones, whatever clock or zone
    // the machine has.
    static const Date now = sys_days(2025y / March / 1) + 12h;
    const std::string day = UsageStatsStore::dayKey(now, calendar);
    const UsageStatsStore store(freshFolder("stats"));
    writeFileAtomically(store.directory / (day + ".json"), input);
    writeFileAtomically(store.directory / "blocked.json", input);
    writeFileAtomically(store.directory / "Activity" / (day + ".json"), input);

    // Read before anything is merged, as the sums below start from these values.
    const auto before = store.counts(day);
    const auto blocked = store.blockedWords();
    store.summary(7, now, calendar);
    store.report(now, calendar);
    const DayActivity activity = store.activity(day);

    // A word the input already counts is preferred, so the addition meets the input's own number,
    // however large.
    const std::string word = before.empty() ? "你好" : before.begin()->first;
    store.merge({{word, 1}}, day);
    const auto after = store.counts(day);
    const int64_t was = before.contains(word) ? before.at(word) : 0;
    // A blocked word keeps its old count. Otherwise one is added with saturation, so a count
    // already at the largest value stays there.
    const int64_t expected = blocked.contains(word) ? was : saturatingAdd(was, 1);
    require((after.contains(word) ? after.at(word) : 0) == expected, "merged counts don't add up");

    DayActivity commit;
    commit.add(2, 1, 9, std::string("org.example.editor"));
    store.mergeActivity(commit, day);
    // The expected record gets the commit through add() in memory, the stored one through
    // mergeActivity() and its file; both ways must agree.
    DayActivity expectedActivity = activity;
    expectedActivity.add(commit);
    require(store.activity(day) == expectedActivity, "a merged activity record doesn't read back as the sum");
}

// The list is made on first use and lasts as long as the process, so the reference stays valid. A
// new check needs an entry here to be reached by name.
const std::vector<Target>& targets() {
    static const std::vector<Target> all{
        {"yaml", &checkYAML},
        {"theme-link", &checkThemeLink},
        {"custom-phrases", &checkCustomPhrases},
        {"vocabulary-parser", &checkVocabularyParser},
        {"subscription-update", &checkSubscriptionUpdate},
        {"json-stores", &checkJSONStores},
        {"dictionary-metadata", &checkDictionaryMetadata},
        {"url", &checkUrl},
        {"dates", &checkDates},
        {"zip-extraction", &checkZipExtraction},
        {"backup-manifest", &checkBackupManifest},
        {"release-manifest", &checkReleaseManifest},
        {"info-plist", &checkInfoPlist},
        {"usage-statistics", &checkUsageStatistics},
        {"config-assistant-reply", &checkConfigAssistantReply},
        {"vocabulary-extractor-reply", &checkVocabularyExtractorReply},
        {"json-extraction", &checkJSONExtraction},
    };
    return all;
}

} // namespace tovi::fuzz
