#pragma once

#include "TOVIAI/AIProvider.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tovi {

// Finds the words of a text worth adding to the user's own dictionary (names,
// brands, terms, new words) and gives each its input code, the toneless pinyin
// letters it is typed with.
class VocabularyExtractor {
public:
    struct Term {
        std::string text;  // trimmed
        std::string code;  // never empty
        std::string note;  // the model's category; "" when it gave none

        std::string id() const { return text + "\t" + code; }
        bool operator==(const Term&) const = default;
    };

    // A text of the reply that is no term, and why.
    struct Refusal {
        enum class Reason {
            // Control or bidirectional-control characters, which would break
            // the phrase table or show other than they read.
            controlCharacters,
            // Format characters no reader sees (a zero-width joiner, a byte
            // order mark), which make a phrase look like another.
            invisibleCharacters,
            tooLong,          // over maxTermLength characters
            noInputCode,      // nothing to type it with (only emoji or punctuation)
            alreadyExcluded,  // in the set of texts to leave out
            overLimit,        // after the first maxTerms terms
        };
        std::string text;  // trimmed
        Reason reason;
        bool operator==(const Refusal&) const = default;
    };

    struct Extraction {
        std::vector<Term> terms;
        // Every other text of the reply but empty ones, each once, in the model's order.
        std::vector<Refusal> refused;
        bool operator==(const Extraction&) const = default;
    };

    static constexpr size_t maxTermLength = 24;
    // The instructions ask for at most this many; the rest of a longer reply is refused.
    static constexpr size_t maxTerms = 40;

    explicit VocabularyExtractor(std::shared_ptr<const AIProvider> provider) : provider(std::move(provider)) {}

    std::shared_ptr<const AIProvider> provider;

    // Sends the first 8000 characters of the text as they are; terms in the
    // model's order, without those in `excluding`. Provider errors pass
    // through; AIError::badResponse when the reply holds no JSON array of items.
    Extraction extract(std::string_view text, const std::unordered_set<std::string>& excluding) const;
    // Trims the texts and skips empty and repeated ones; refuses, with the
    // reason, those with control characters, overlong, without an input code
    // or excluded, and every text after the first maxTerms terms. Throws
    // Cancelled when `cancellation` is cancelled while it reads.
    static Extraction parse(std::string_view reply, const std::unordered_set<std::string>& excluding,
                            const Cancellation* cancellation = nullptr);
    // Lower-case ASCII letters and digits: Han characters as toneless pinyin
    // with ü as v ("绿色" gives "lvse"), Latin letters without their accents
    // ("Café" gives "cafe"). Nothing when no letter or digit remains.
    static std::optional<std::string> inputCode(std::string_view term);
};

} // namespace tovi

template <>
struct std::hash<tovi::VocabularyExtractor::Term> {
    std::size_t operator()(const tovi::VocabularyExtractor::Term& term) const;
};
