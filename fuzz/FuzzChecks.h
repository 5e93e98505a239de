#pragma once

// What the fuzz targets check for each input: no crash, only the documented
// errors, and texts that the core writes read back as what was written. The
// fuzzers (built with clang and TOVI_FUZZ=ON) and the regression test (built
// always) run the same checks.

#include <stdexcept>
#include <string_view>
#include <vector>

namespace tovi::fuzz {

// A fault found by a check. The fuzzers let it end the process, so libFuzzer
// keeps the input; the regression test reports it.
class CheckFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// YAML through ConfigValue: parse, write, parse again; the second reading
// equals the first (less the entries a repeated key hides) and writes the same text.
void checkYAML(std::string_view input);
// Theme links, payloads and theme JSON: whatever decodes, encodes to a link
// that decodes to the same theme.
void checkThemeLink(std::string_view input);
// Phrase tables: parse, save, parse again gives the same table and text.
void checkCustomPhrases(std::string_view input);
// Vocabulary texts: every entry has a word and a normalised code, no two the same.
void checkVocabularyParser(std::string_view input);
// A downloaded vocabulary text: the count recorded is the count the tables use.
void checkSubscriptionUpdate(std::string_view input);
// The JSON stores read the text forgivingly, the catalogue and the registry
// with their own errors; what reads writes back to the same value.
void checkJSONStores(std::string_view input);
// The shipped dictionary metadata file.
void checkDictionaryMetadata(std::string_view input);
// Url: the text is kept as written and parses again to the same parts.
void checkUrl(std::string_view input);
// ISO 8601 and HTTP dates: a date read is written and read back as itself.
void checkDates(std::string_view input);
// A zip archive unpacked: only its documented errors, and whatever it leaves
// is folders and regular files inside the folder, within the limits.
void checkZipExtraction(std::string_view input);
// A backup manifest, read alone and as the manifest of an archive: what reads
// writes back to itself, and an archive is accepted only when every listed
// file is there with its digest.
void checkBackupManifest(std::string_view input);
// A release manifest reads back as itself and names its files inside its
// folder; versions (one per line of the input) are ordered strictly and
// transitively.
void checkReleaseManifest(std::string_view input);
// An Info.plist in XML or binary form: read without crashing, input modes sorted.
void checkInfoPlist(std::string_view input);
// A usage-statistics day file, blocked list and activity record: read
// forgivingly, and merging counts into them adds up without overflow.
void checkUsageStatistics(std::string_view input);
// Model replies: the configuration assistant's proposals all name offered
// settings with valid new values; the extractor's terms are typable, unique
// and at most 40; the JSON cut from a reply is part of it and cuts as itself.
// Anything else is AIError::badResponse.
void checkConfigAssistantReply(std::string_view input);
void checkVocabularyExtractorReply(std::string_view input);
void checkJSONExtraction(std::string_view input);

struct Target {
    std::string_view name;  // also the folder of its corpus and regression inputs
    void (*check)(std::string_view input);
};

const std::vector<Target>& targets();

} // namespace tovi::fuzz
