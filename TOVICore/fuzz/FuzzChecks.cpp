/*
 * Feeds one arbitrary input to a parser or store and throws CheckFailure when a property breaks,
 * most often that a value read, written and read again equals itself. Input turned down in an
 * expected way ends that part quietly, while any other exception passes through to the caller.
 * targets() pairs each check with a name. The checks that need files share one workspace per
 * process, so what one input leaves on disk is there for the next, and such checks must not run
 * side by side in one process.
 */
#include "TOVICore/fuzz/FuzzChecks.h"

#include "TOVICore/Features/QuickMenu.h"
#include "TOVICore/Features/Snippets.h"
#include "TOVICore/Maintenance/AppUpdateState.h"
#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Packages/DictionaryMetadata.h"
#include "TOVICore/Packages/DictionaryRegistry.h"
#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/FileIO.h"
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

#include <set>

namespace tovi::fuzz {

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Throws rather than asserts, so the caller learns which property failed. The condition is
// evaluated before the call, so it can't guard an expression passed along in the message.
void require(bool condition, std::string_view what) {
    if (!condition) throw CheckFailure(std::string(what));
}

// One workspace per process, with a shared data directory; the checks that
// need files write them here.
const TOVIPaths& workspace() {
    // Declared before paths because the lambda below builds on it. Both are set up once, on the
    // first call, and live until the process ends.
    static const test::TempDir dir;
    static const TOVIPaths paths = [] {
        TOVIPaths made(dir / "user", std::nullopt, dir / "shared");
        // Made once here, so the checks can write into these folders without creating them for
        // each input.
        fs::create_directories(made.toviDir());
        fs::create_directories(*made.sharedDataDir / "tovi");
        return made;
    }();
    return paths;
}

// ---- YAML ---------------------------------------------------------------------

// The value as written: of entries with one key, only the last is kept.
ConfigValue withoutHiddenEntries(const ConfigValue& value) {
    // Goes down into lists and maps alike, since a repeated key can sit at any depth. For {a: 1,
    // b: 2, a: 3} the result is {b: 2, a: 3}: the kept entry stands where its last occurrence
    // stood.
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
        // Looks only at the entries after this one. For the last entry that range is empty, so it
        // is always kept. Keys are compared with canonicallyEqual, not ==, so two spellings it
        // counts as equal are one key.
        const bool hidden = std::any_of(entries->begin() + static_cast<std::ptrdiff_t>(i) + 1, entries->end(),
                                        [&](const auto& later) { return canonicallyEqual(later.key, entry.key); });
        if (!hidden) kept.emplace_back(entry.key, withoutHiddenEntries(entry.value));
    }
    return ConfigValue::map(std::move(kept));
}

// ---- Phrase tables ----------------------------------------------------------------

// Lines as phrase tables split them: at every newline character on its own.
std::vector<std::string_view> lineTexts(std::string_view text) {
    // The lines are views into text, which must outlive them. Each newline character splits by
    // itself, so "a\r\nb" gives "a", "" and "b".
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        // Covers line feed, vertical tab, form feed and carriage return. The longer cases below
        // are the UTF-8 bytes of U+0085, U+2028 and U+2029; substr stops at the end of the text,
        // so a cut-off sequence doesn't match.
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
    // Whatever follows the last newline is a line too, even if empty: "a\n" gives "a" and "", and
    // an empty text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

// Keeps empty columns, so positions stay meaningful: "a\t\tb" gives "a", "" and "b". There is at
// least one column even for an empty line.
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
    // Declared outside the try so that it can be used after it; the empty package is only there to
    // be assigned over.
    ThemePackage::Decoded decoded{ThemePackage({}, {}, {}, {}, {}), {}};
    try {
        // Only ThemePackage::Failure counts as turning the input down. Any other exception leaves
        // the check.
        decoded = decode(input);
    } catch (const ThemePackage::Failure&) {
        return;
    }
    const std::string url = decoded.package.url();
    ThemePackage::Decoded again{ThemePackage({}, {}, {}, {}, {}), {}};
    try {
        // Whichever decoder read the input, url() writes a link, so the second reading goes
        // through decodeURL.
        again = ThemePackage::decodeURL(url);
    } catch (const ThemePackage::Failure& failure) {
        throw CheckFailure("the link of a decoded theme doesn't decode: " + failure.description());
    }
    require(again.package == decoded.package, "the link of a decoded theme decodes to another theme");
    // The input itself may hold ignored keys, but a link written from a decoded package must not.
    require(again.ignoredKeys.empty(), "the link of a decoded theme holds keys that are ignored");
}

// ---- JSON stores ----------------------------------------------------------------

// A value read from JSON and written again reads back as itself.
template <typename Value>
void requireJSONRoundTrip(const std::string& text, std::string_view store) {
    std::optional<Value> value;
    try {
        // Both steps can throw, parse on malformed JSON and get on JSON of another shape, and both
        // count as input turned down.
        value = nlohmann::json::parse(text).get<Value>();
    } catch (const std::exception&) {
        return;  // the store reads as empty
    }
    // Outside the try on purpose: once a value was accepted, an exception while writing it or
    // reading it back is a failure.
    const nlohmann::json written = *value;
    // Goes through dump and parse instead of converting the JSON value straight back, so the text
    // form is tested as well.
    require(nlohmann::json::parse(written.dump()).get<Value>() == *value,
            std::string(store) + " doesn't read back what it wrote");
}

} // namespace

void checkYAML(std::string_view input) {
    ConfigValue value;
    try {
        value = ConfigValue::parse(input);
    } catch (const YAMLError& error) {
        // Bounds the message so that an error can't repeat the text many times over: for 100 bytes
        // of input it may take up to 8292 bytes.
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
    // The parsed value may still hold every entry of a repeated key, while the written text holds
    // just the last, so the comparison drops the others first.
    require(reread == withoutHiddenEntries(value), "written YAML reads back as another value");
    // Writing must settle after one round, byte for byte. This catches differences that == on the
    // values wouldn't show.
    require(reread.yamlString() == written, "written YAML read back is written differently");
}

// Every decoder gets the same input. One that turns it down returns from its own round trip, so
// the next still runs.
void checkThemeLink(std::string_view input) {
    requireThemeRoundTrip(&ThemePackage::decodeURL, input);
    requireThemeRoundTrip(&ThemePackage::decodePayload, input);
    requireThemeRoundTrip(&ThemePackage::decodeJSON, input);
}

void checkCustomPhrases(std::string_view input) {
    if (!isValidUTF8(input)) return;  // tables are read only as UTF-8
    const CustomPhrases table = CustomPhrases::parsing(input);
    const std::string saved = table.serialized();
    const CustomPhrases reread = CustomPhrases::parsing(saved);
    require(reread == table, "a saved phrase table reads back as another table");
    require(reread.serialized() == saved, "a saved phrase table read back is saved differently");

    // Saving drops blank lines and comments only; every other line is written
    // back as it was, or as the row it holds (text, code, weight).
    std::set<std::string_view> savedLines;
    for (size_t start = 0, end; start < saved.size(); start = end + 1) {
        end = saved.find('\n', start);
        // The set holds views into saved, not copies, so saved must stay unchanged while they are
        // used.
        savedLines.insert(std::string_view(saved).substr(start, end - start));
    }
    for (std::string_view line : lineTexts(input)) {
        // A line found word for word needs no further look. What is left must be a row that was
        // saved in another form, which the steps below prove.
        if (line.starts_with('#') || trimmingSpacesAndTabs(line).empty() || savedLines.contains(line)) continue;
        const auto columns = tabColumns(line);
        // The min keeps the start of the range within bounds for rows of fewer than three columns.
        // "a\tb\t5\t\t" passes, as its extra columns are empty; "a\tb\t5\tx" doesn't, so it has to
        // be saved word for word.
        const bool onlyThreeColumns = std::all_of(columns.begin() + std::min<size_t>(columns.size(), 3),
                                                  columns.end(), [](std::string_view column) { return column.empty(); });
        require(columns.size() >= 2 && !columns[0].empty() && !trimmingSpacesAndTabs(columns[1]).empty() &&
                    onlyThreeColumns,
                "a line that holds no row is lost on save");
        const std::string row = std::string(columns[0]) + '\t' + std::string(columns[1]);
        // A weight may be spelled differently after saving, so for a weighted row only text, code
        // and the tab after them are compared. A row with an empty third column, "a\tb\t", must
        // come back as "a\tb".
        const bool weighted = columns.size() >= 3 && !columns[2].empty();
        const bool written = std::any_of(savedLines.begin(), savedLines.end(), [&](std::string_view saved) {
            return weighted ? saved.starts_with(row + '\t') : saved == row;
        });
        require(written, "a row is lost on save");
    }
}

void checkVocabularyParser(std::string_view input) {
    if (!isValidUTF8(input)) return;  // vocabulary texts are read only as UTF-8
    std::set<std::pair<std::string, std::string>> seen;
    for (const VocabularyEntry& entry : VocabularyParser::parse(input)) {
        require(!entry.text.empty() && entry.text.find('\t') == std::string::npos, "an entry without a usable word");
        const std::string& code = entry.pinyin;
        // Emptiness is tested first because front and back need at least one character. "ni hao"
        // passes; " ni" and "ni  hao" don't.
        require(!code.empty() && code.front() != ' ' && code.back() != ' ' && code.find("  ") == std::string::npos,
                "an entry whose code is not normalised");
        require(code.find_first_of("\t\n\r") == std::string::npos, "an entry whose code holds a line break or tab");
        // The pair is what must be unique: one word may appear with several codes, but not twice
        // with the same one.
        require(seen.emplace(entry.text, code).second, "an entry repeated");
    }
}

void checkSubscriptionUpdate(std::string_view input) {
    // A fixed time, so that a failing input gives the same result on every run.
    static const Date now = sys_days(2025y / March / 1);
    const TOVIPaths& paths = workspace();
    std::error_code ignored;
    // Clears what the previous input left in the shared workspace before the manager is built. The
    // error_code overloads keep missing files from throwing.
    fs::remove_all(paths.userDataDir / "tovi/subscriptions", ignored);
    fs::remove(paths.userDataDir / "tovi/subscriptions.json", ignored);
    // Stands in for the download: whatever is asked for, the input comes back as the body of a
    // successful response. The lambda refers to input, so the manager must not outlive this call.
    SubscriptionManager manager(paths, [&](const Url&, const std::optional<std::string>&) {
        return SubscriptionManager::Response{.data = std::string(input), .status = 200};
    });
    // The update below finds the subscription by its id, so it has to be listed first.
    manager.save({VocabularySubscription{.id = "fuzz", .name = "fuzz", .url = *Url::parse("https://example.invalid/words.txt"),
                                         .addedAt = now}});
    const auto result = manager.update("fuzz", true, now);
    require(result.has_value(), "an update of a listed subscription gave no result");
    // A body may be turned down, which is recorded in the item; then there is no count to compare.
    if (result->item.lastError) return;
    // Only one subscription is listed, so all the entries come from it and the two numbers must
    // agree.
    require(static_cast<size_t>(result->item.entryCount) == manager.allEntries().size(),
            "the words counted are not the words the tables get");
}

void checkJSONStores(std::string_view input) {
    const std::string text(input);
    requireJSONRoundTrip<std::vector<VocabularySubscription>>(text, "the subscription list");
    requireJSONRoundTrip<VocabularyCatalog>(text, "the vocabulary catalogue");
    requireJSONRoundTrip<AppRecommendations>(text, "the app recommendations");
    requireJSONRoundTrip<Snippets>(text, "the snippets");
    requireJSONRoundTrip<QuickMenu::Symbols>(text, "the symbols");

    if (const auto manifest = PackageManager::decodeManifest(text)) {
        // Compared with the whole result, not with *manifest, so a second decoding that gives
        // nothing fails as well.
        require(PackageManager::decodeManifest(PackageManager::encodeManifest(*manifest)) == manifest,
                "a package manifest doesn't read back what it wrote");
    }

    const TOVIPaths& paths = workspace();
    // The raw text becomes the stored file. load isn't wrapped in a try, so it must cope with any
    // content, and whatever state it settles on must survive saving.
    writeFileAtomically(AppUpdateState::file(paths), text);
    const AppUpdateState state = AppUpdateState::load(paths);
    state.save(paths);
    require(AppUpdateState::load(paths) == state, "the update state doesn't read back what it wrote");

    // No result is compared here. The point is that bad text raises DecodingError and nothing
    // else.
    try {
        SettingCatalog::decode(text);
    } catch (const SettingCatalog::DecodingError&) {
    }
    try {
        DictionaryRegistry::decode(text);
    } catch (const std::exception&) {
        // Documented to throw on anything but a complete registry.
    }
}

void checkDictionaryMetadata(std::string_view input) {
    const TOVIPaths& paths = workspace();
    writeFileAtomically(*paths.sharedDataDir / "tovi" / "dictionary-metadata.json", input);
    // The result is dropped: the check is that loading returns normally whatever the file holds.
    DictionaryMetadata::load(paths);
}

void checkUrl(std::string_view input) {
    const auto url = Url::parse(input);
    if (!url) return;
    require(url->absoluteString() == input, "a Url doesn't keep its text");
    const auto again = Url::parse(url->absoluteString());
    // again is tested first, so the parts are read only if the second parse succeeded.
    require(again && again->scheme() == url->scheme() && again->host() == url->host() &&
                again->port() == url->port() && again->path() == url->path() && again->query() == url->query(),
            "a Url's text parses to other parts");
    // Called just to see that they cope with any accepted Url; their results aren't compared.
    url->percentDecodedPath();
    url->lastPathComponent();
    pathPieces(url->path());
    const std::string encoded = Url::percentEncoded(input);
    // The percent sign is allowed because escapes begin with it.
    require(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%") ==
                std::string::npos,
            "percent-encoding left a reserved character");
}

void checkDates(std::string_view input) {
    if (const auto date = parseISO8601(input)) {
        require(parseISO8601(iso8601String(*date)) == date, "an ISO 8601 date doesn't read back as itself");
        // Only text ending in Z is compared letter by letter. With another offset the same moment
        // may be written differently, so there the round trip above has to do.
        if (input.ends_with('Z')) require(iso8601String(*date) == input, "an ISO 8601 date in UTC read as another date");
    }
    // The text comparison below leaves out the first three characters, the weekday: "Mon, 07 Mar
    // 2025 …" is accepted though that day is a Friday, and is written back with "Fri".
    if (const auto date = parseHTTPDate(input)) {
        require(parseHTTPDate(httpDateString(*date)) == date, "an HTTP date doesn't read back as itself");
        // The weekday is not checked when reading.
        if (input.ends_with(" GMT"))
            require(httpDateString(*date).substr(3) == input.substr(3), "an HTTP date read as another date");
    }
}

// Built once, so the reference stays valid for the life of the process. A new check has to be
// added here to be handed out.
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
    };
    return all;
}

} // namespace tovi::fuzz
