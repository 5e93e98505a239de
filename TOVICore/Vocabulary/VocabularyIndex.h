#pragma once

#include "TOVICore/Vocabulary/VocabularyParser.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

// Finds a word by its text and pinyin among the entries of a list that only
// grows at the end. Holds positions, not copies of the keys: a vocabulary of
// hundreds of thousands of words is de-duplicated at a few bytes per word.
class VocabularyIndex {
public:
    // The position of the entry with this text and pinyin and false; or, when
    // there is none, records `newPosition` for it (the caller puts the entry
    // there before the next call) and gives it with true.
    // Room for this many words without growing.
    void reserve(size_t count, const std::vector<VocabularyEntry>& entries);

    std::pair<size_t, bool> insert(std::string_view text, std::string_view pinyin, size_t newPosition,
                                   const std::vector<VocabularyEntry>& entries);

private:
    static size_t hash(std::string_view text, std::string_view pinyin);
    void rehash(size_t slotCount, const std::vector<VocabularyEntry>& entries);

    std::vector<uint32_t> slots_;  // position + 1; 0 is free
    size_t count_ = 0;
};

} // namespace tovi
