#include "TOVICore/Packages/PhraseCode.h"

#include "TOVICore/Packages/DoublePinyin.h"
#include "TOVICore/Vocabulary/VocabularyParser.h"

#include <algorithm>

namespace tovi {

std::optional<std::string> phraseCode(std::string_view word, const std::vector<std::string>& schemaIDs) {
    const auto pinyin = VocabularyParser::pinyin(word);
    if (!pinyin) return std::nullopt;
    for (const std::string& schemaID : schemaIDs) {
        const auto layout = DoublePinyin::layout(schemaID);
        if (!layout) continue;
        // Only the first double-pinyin schema decides; a syllable it can't code falls back to pinyin.
        if (auto code = layout->codeForPinyin(*pinyin)) return code;
        break;
    }
    std::string code = *pinyin;
    code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
    return code;
}

} // namespace tovi
