// The checks of the AI library's reply parsers: a model's reply is text from
// outside, so any reply gives a result that keeps the parsers' promises or
// AIError::badResponse, and nothing else.
#include "fuzz/FuzzChecks.h"

#include "TOVIAI/AIError.h"
#include "TOVIAI/ConfigAssistant.h"
#include "TOVIAI/JSONExtractor.h"
#include "TOVIAI/VocabularyExtractor.h"

#include "TOVICore/Support/Unicode.h"

#include <set>
#include <string>

namespace tovi::fuzz {

namespace {

// The text becomes the failure's message, so callers word it as the fault found.
void require(bool condition, std::string_view what) {
    if (!condition) throw CheckFailure(std::string(what));
}

// The reply's own error, or a failure of the check.
void requireUnreadable(const AIError& error) {
    require(error.kind() == AIError::Kind::badResponse, "a reply failed with another kind of error");
}

} // namespace

// Parses the reply against the bundled catalogue with each setting's default standing as its
// current value. The assistant is made once per process, with a null first argument, as only its
// parsing is used here.
void checkConfigAssistantReply(std::string_view input) {
    static const ConfigAssistant assistant(nullptr, SettingCatalog::bundled());
    const auto current = [](const SettingCatalog::Setting& setting) -> std::optional<ConfigValue> {
        return setting.defaultValue;
    };
    ConfigAssistant::Result result;
    try {
        // An exception other than AIError is not caught here and leaves the check.
        result = assistant.parse(input, current);
    } catch (const AIError& error) {
        requireUnreadable(error);
        return;
    }
    std::set<std::string> ids;
    for (const auto& proposal : result.proposals) {
        const auto setting = assistant.catalog.setting(proposal.id());
        require(setting && setting->type != SettingCatalog::Kind::Custom, "a proposal for a setting not offered");
        // insert() gives false for an id seen before, so a second proposal fails even if it has
        // the same value.
        require(ids.insert(proposal.id()).second, "two proposals for one setting");
        // A proposal has to hold the value in the form validate() gives, so validating it again
        // changes nothing.
        require(ConfigAssistant::validate(proposal.proposed, *setting) == proposal.proposed,
                "a proposed value that doesn't validate as itself");
        // Current values are the defaults here, so a reply that proposes a default must give no
        // proposal for it.
        require(proposal.current != proposal.proposed, "a proposal that changes nothing");
    }
    for (const auto& line : result.rejected) require(!line.empty(), "an empty rejection");
}

void checkVocabularyExtractorReply(std::string_view input) {
    std::vector<VocabularyExtractor::Term> terms;
    try {
        // The excluded word is fixed, so an input can contain it and reach the exclusion.
        terms = VocabularyExtractor::parse(input, {"已有词"}).terms;
    } catch (const AIError& error) {
        requireUnreadable(error);
        return;
    }
    require(terms.size() <= 40, "more than 40 terms");
    std::set<std::string> texts;
    for (const auto& term : terms) {
        require(!term.text.empty() && trimmingWhitespace(term.text) == term.text, "a term that isn't trimmed");
        // Counted in graphemes and not in bytes: 24 Chinese characters of three bytes each take 72
        // bytes and still pass.
        require(graphemeCount(term.text) <= 24, "a term longer than 24 characters");
        require(term.text != "已有词", "an excluded term");
        require(texts.insert(term.text).second, "a term repeated");
        require(!containsUnsafeControl(term.text), "a term with control characters");
        // The test for an empty code is needed because find_first_not_of() finds nothing in one
        // and would let it pass.
        require(!term.code.empty() && term.code.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") ==
                                          std::string::npos,
                "a code that isn't lower-case letters and digits");
    }
}

void checkJSONExtraction(std::string_view input) {
    const auto found = JSONExtractor::firstJSON(input);
    if (!found) return;
    // The same text may also occur earlier in the reply, so only its presence is tested and not
    // its place.
    const size_t start = input.find(*found);
    require(start != std::string_view::npos, "a value that isn't part of the reply");
    require(found->front() == '{' || found->front() == '[', "a value that doesn't open with a bracket");
    // Extracting from the value alone must give all of it, so the extractor agrees with itself on
    // where the value ends.
    require(JSONExtractor::firstJSON(*found) == *found, "a value that doesn't extract as itself");
}

} // namespace tovi::fuzz
