/*
 * Asks the provider for the vocabulary in a text and sorts the reply into accepted terms and
 * refusals with a reason. extract cuts the prompt and makes the request. parse reads the JSON
 * through ItemReader, where one malformed item fails the whole reply, then trims, drops repeats
 * and tests each text in turn. inputCode is both the last test and the source of the code stored
 * with a term.
 */
#include "TOVIAI/VocabularyExtractor.h"

#include "TOVIAI/AIError.h"
#include "TOVIAI/JSONExtractor.h"

#include "TOVICore/Support/Cancellation.h"
#include "TOVICore/Support/JSONPicker.h"
#include "TOVICore/Support/Unicode.h"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace tovi {

using json = nlohmann::json;

namespace {

constexpr std::string_view instructions =
    "你帮助输入法用户从一段文字中找出值得加入个人词库的词：人名、品牌、产品、专业术语、网络新词、固定搭配。\n"
    "忽略常见词。严格只输出 JSON 数组，不要其他文字：[{\"text\":\"词条\",\"note\":\"简短类别\"}]，最多 40 项。";

constexpr size_t maxPromptLength = 8000;

struct Item {
    std::string text;
    std::string note;
};

// The items of a reply, read without building anything else; throws when the
// reply is not an array of items with a text and an optional textual note.
class ItemReader final : public JSONPicker {
public:
    std::vector<Item> items;

private:
    inline static const Step text{"text"}, note{"note"};

    // The path length tells the level: 0 is the array, 1 an item, 2 a member of an item. Nothing
    // deeper is entered, because members are either built or skipped.
    Choice choose(const Path& path, Kind kind) override {
        switch (path.size()) {
        case 0:
            if (kind != Kind::array) throw std::invalid_argument("not an array");
            return Choice::enter;
        case 1:
            if (kind != Kind::object) throw std::invalid_argument("item");
            // Without the reset, an item lacking a text would pass the check in leave on the
            // previous item's state.
            text_.reset();
            note_.clear();
            return Choice::enter;
        default:
            if (path[1] == text) {
                if (kind != Kind::string) throw std::invalid_argument("text");
                return Choice::build;
            }
            if (path[1] == note) {
                if (kind != Kind::null && kind != Kind::string) throw std::invalid_argument("note");
                // take ignores null, so clearing here is what lets a later null note replace an
                // earlier string.
                note_.clear();
                return Choice::build;
            }
            return Choice::skip;
        }
    }

    void take(const Path& path, json value) override {
        if (!value.is_string()) return;
        (path[1] == text ? text_.emplace() : note_) = std::move(value.get_ref<std::string&>());
    }

    void leave(const Path& path) override {
        if (path.size() != 1) return;
        if (!text_) throw std::invalid_argument("text");
        items.push_back({std::move(*text_), std::move(note_)});
    }

    std::optional<std::string> text_;
    std::string note_;
};

// Canonical decomposition without the nonspacing marks, composed again.
std::optional<icu::UnicodeString> strippingDiacritics(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU functions return at once when the status already holds a failure, so one check covers
    // both lookups. The instances belong to ICU and must not be deleted.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString decomposed = nfd->normalize(text, status);
    icu::UnicodeString kept;
    // Steps by code point, so surrogate pairs stay whole. "é" becomes "e" plus U+0301, and the
    // mark is dropped.
    for (int32_t i = 0; U_SUCCESS(status) && i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    }
    icu::UnicodeString composed = nfc->normalize(kept, status);
    if (U_FAILURE(status)) return std::nullopt;
    return composed;
}

} // namespace

VocabularyExtractor::Extraction VocabularyExtractor::extract(std::string_view text,
                                                             const std::unordered_set<std::string>& excluding) const {
    const std::string prompt(prefixOfGraphemes(text, maxPromptLength));
    return parse(provider->complete(std::string(instructions), prompt), excluding, provider->cancellation.get());
}

VocabularyExtractor::Extraction VocabularyExtractor::parse(std::string_view reply,
                                                           const std::unordered_set<std::string>& excluding,
                                                           const Cancellation* cancellation) {
    std::vector<Item> items;
    try {
        const auto candidate = JSONExtractor::firstJSON(reply);
        if (!candidate) throw std::invalid_argument("no JSON");
        ItemReader reader;
        reader.read(*candidate, JSONExtractor::maxDepth, cancellation);
        items = std::move(reader.items);
    } catch (const Cancelled&) {
        // Passed on unchanged, so that the handler below cannot report a cancellation as an
        // unreadable reply.
        throw;
    } catch (const std::exception&) {
        throw unreadableReply(reply);
    }

    using Reason = Refusal::Reason;
    Extraction extraction;
    std::unordered_set<std::string> seen;
    for (Item& item : items) {
        std::string text(trimmingWhitespace(item.text));
        // Texts enter the set before any test, so a repeat of a refused text is dropped too.
        if (text.empty() || !seen.insert(text).second) continue;
        std::optional<std::string> code;
        std::optional<Reason> refusal;
        // The order decides which reason is given: once 40 terms are accepted, even an excluded
        // text gets overLimit. Refused texts don't count towards the 40. For length, a 24-grapheme
        // prefix shorter in bytes than the text means there is a 25th. inputCode comes last and
        // fills code while being tested, so code holds a value whenever no refusal is set.
        if (extraction.terms.size() == maxTerms) refusal = Reason::overLimit;
        else if (containsUnsafeControl(text)) refusal = Reason::controlCharacters;
        else if (containsInvisibleFormat(text)) refusal = Reason::invisibleCharacters;
        else if (prefixOfGraphemes(text, maxTermLength).size() < text.size()) refusal = Reason::tooLong;
        else if (excluding.contains(text)) refusal = Reason::alreadyExcluded;
        else if (!(code = inputCode(text))) refusal = Reason::noInputCode;
        if (refusal) extraction.refused.push_back({std::move(text), *refusal});
        else extraction.terms.push_back({std::move(text), std::move(*code), std::move(item.note)});
    }
    return extraction;
}

std::optional<std::string> VocabularyExtractor::inputCode(std::string_view term) {
    const auto latin = hanToLatin(term);
    if (!latin) return std::nullopt;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(*latin);
    text.toLower(icu::Locale::getRoot());
    // Must run before the marks are stripped: "ǜ" would otherwise decompose to "u" and marks, and
    // "lǜ" would give "lu" instead of "lv". Lower-casing first lets capital umlauts match too.
    for (const UChar umlaut : {u'ü', u'ǖ', u'ǘ', u'ǚ', u'ǜ'}) text.findAndReplace(icu::UnicodeString(umlaut), u"v");
    const auto stripped = strippingDiacritics(text);
    if (!stripped) return std::nullopt;
    std::string code;
    for (int32_t i = 0; i < stripped->length(); ++i) {
        const char16_t c = stripped->charAt(i);
        // Spaces, punctuation and surrogate halves fall outside the ranges and vanish; what passes
        // is ASCII, so the cast loses nothing.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            code += static_cast<char>(c);
    }
    if (code.empty()) return std::nullopt;
    return code;
}

} // namespace tovi

// Covers the same three fields as the defaulted equality, so equal terms hash alike. Mixing in the
// running seed makes the order of the fields matter.
std::size_t std::hash<tovi::VocabularyExtractor::Term>::operator()(const tovi::VocabularyExtractor::Term& term) const {
    const std::hash<std::string> hash;
    std::size_t seed = hash(term.text);
    for (const std::string* part : {&term.code, &term.note})
        seed ^= hash(*part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
