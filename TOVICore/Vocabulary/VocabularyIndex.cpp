/*
 * Keeps an open-addressing hash table whose slots point into the caller's entry list. insert
 * probes from the hashed slot to an equal key or the first free slot, and the table stays at most
 * half full so that a probe ends. The same list must be passed to each call, since comparing and
 * rehashing both read the keys back from it.
 */
#include "TOVICore/Vocabulary/VocabularyIndex.h"

#include <functional>
#include <stdexcept>

namespace tovi {

size_t VocabularyIndex::hash(std::string_view text, std::string_view pinyin) {
    const size_t seed = std::hash<std::string_view>()(text);
    return seed ^ (std::hash<std::string_view>()(pinyin) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

void VocabularyIndex::reserve(size_t count, const std::vector<VocabularyEntry>& entries) {
    // A power of two, so that a mask can replace the modulo: 513 words need 1026 slots and get
    // 2048.
    size_t slotCount = 1024;
    while (slotCount < count * 2) slotCount *= 2;
    if (slotCount > slots_.size()) rehash(slotCount, entries);
}

void VocabularyIndex::rehash(size_t slotCount, const std::vector<VocabularyEntry>& entries) {
    std::vector<uint32_t> slots(slotCount, 0);
    const size_t mask = slots.size() - 1;
    for (const uint32_t slot : slots_) {
        if (slot == 0) continue;
        const auto& entry = entries[slot - 1];
        size_t i = hash(entry.text, entry.pinyin) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = slot;
    }
    slots_ = std::move(slots);
}

std::pair<size_t, bool> VocabularyIndex::insert(std::string_view text, std::string_view pinyin, size_t newPosition,
                                                const std::vector<VocabularyEntry>& entries) {
    if (newPosition >= UINT32_MAX) throw std::length_error("vocabulary too large");
    // Growing comes before recording: rehash reads the entry behind each slot, and the new one
    // isn't in the list yet.
    if ((count_ + 1) * 2 > slots_.size()) reserve(count_ + 1, entries);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(text, pinyin) & mask;; i = (i + 1) & mask) {
        const uint32_t slot = slots_[i];
        if (slot == 0) {
            slots_[i] = static_cast<uint32_t>(newPosition + 1);
            ++count_;
            return {newPosition, true};
        }
        const auto& entry = entries[slot - 1];
        if (entry.text == text && entry.pinyin == pinyin) return {slot - 1, false};
    }
}

} // namespace tovi
