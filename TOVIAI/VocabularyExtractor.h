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

    struct Extraction {
        std::vector<Term> terms;
        // Texts (trimmed) refused for control or bidirectional-control
        // characters, which would break the phrase table or show other than
        // they read; each once, in the model's order.
        std::vector<std::string> refused;
        bool operator==(const Extraction&) const = default;
    };

    explicit VocabularyExtractor(std::shared_ptr<const AIProvider> provider) : provider(std::move(provider)) {}

    std::shared_ptr<const AIProvider> provider;

    // Sends the first 8000 characters of the text as they are; terms in the
    // model's order, without those in `excluding`. Provider errors pass
    // through; AIError::badResponse when the reply holds no JSON array of items.
    Extraction extract(std::string_view text, const std::unordered_set<std::string>& excluding) const;
    // Drops empty, overlong (over 24 characters), excluded and repeated texts
    // and those without an input code; refuses those with control characters;
    // keeps at most the first 40 terms. Throws Cancelled when `cancellation`
    // is cancelled while it reads.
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
