#include "TOVICore/Packages/PhraseCode.h"

#include "TOVICore/Packages/DoublePinyin.h"
#include "TOVICore/Vocabulary/VocabularyParser.h"

#include <algorithm>

namespace tovi {

std::optional<std::string> phraseCode(std::string_view word, const std::vector<std::string>& schemaIDs) {
    const auto pinyin = VocabularyParser::pinyin(word);
    if (!pinyin) return std::nullopt;
    // The first schema is the one the table's user types with: a full-pinyin
    // typist never types another schema's double-pinyin code. A syllable its
    // layout can't code falls back to pinyin.
    if (!schemaIDs.empty()) {
        if (const auto layout = DoublePinyin::layout(schemaIDs.front())) {
            if (auto code = layout->codeForPinyin(*pinyin)) return code;
        }
    }
    std::string code = *pinyin;
    code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
    return code;
}

} // namespace tovi
