#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// The input code a new custom phrase gets in a phrase table used by the given
// schemas (in the order of the schema list): the word's pinyin
// (VocabularyParser) in the double-pinyin layout of the first schema when it
// has one, else the pinyin without spaces.
// Nothing when the word has no pinyin (no Han character, letter or digit).
std::optional<std::string> phraseCode(std::string_view word, const std::vector<std::string>& schemaIDs);

} // namespace tovi
