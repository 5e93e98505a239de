#include "TOVICore/Vocabulary/PackedVocabulary.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace tovi {

void PackedVocabulary::reserve(size_t textBytes) {
    // A line of one Han character (4 bytes) packs into 16: weight, flag,
    // character, tab, a syllable of up to six letters, line feed.
    try {
        buffer_.reserve(textBytes * 4 + 4096);
    } catch (const std::bad_alloc&) {
        // A system that grants no such address range: the buffer grows as words arrive.
    }
}

void PackedVocabulary::add(std::string_view text, std::string_view pinyin, int64_t weight) {
    char header[headerSize];
    std::memcpy(header, &weight, sizeof weight);
    header[8] = 1;
    buffer_.append(header, headerSize).append(text).append(1, '\t').append(pinyin).append(1, '\n');
    ++count_;
}

std::string_view PackedVocabulary::key(size_t at) const {
    const char* start = buffer_.data() + at + headerSize;
    const auto* end = static_cast<const char*>(std::memchr(start, '\n', buffer_.size() - at - headerSize));
    return {start, static_cast<size_t>(end - start)};
}

std::pair<std::string_view, std::string_view> PackedVocabulary::fields(size_t at) const {
    const auto line = key(at);
    const size_t tab = line.find('\t');
    return {line.substr(0, tab), line.substr(tab + 1)};
}

int64_t PackedVocabulary::weight(size_t at) const {
    int64_t value;
    std::memcpy(&value, buffer_.data() + at, sizeof value);
    return value;
}

void PackedVocabulary::setWeight(size_t at, int64_t weight) { std::memcpy(buffer_.data() + at, &weight, sizeof weight); }

size_t PackedVocabulary::deduplicate() {
    if (buffer_.size() > UINT32_MAX) throw std::length_error("vocabulary too large");
    // Each word as its key's hash (high half) and its place (low half):
    // sorted, equal keys stand together, earliest first.
    std::vector<uint64_t> order;
    order.reserve(count_);
    for (size_t at = 0; at < buffer_.size(); at = next(at)) {
        const uint64_t hash = std::hash<std::string_view>()(key(at)) >> 32;
        order.push_back(hash << 32 | at);
    }
    std::sort(order.begin(), order.end());

    size_t count = 0;
    const auto place = [](uint64_t item) { return static_cast<size_t>(item & UINT32_MAX); };
    for (size_t first = 0; first < order.size();) {
        size_t end = first + 1;
        while (end < order.size() && order[end] >> 32 == order[first] >> 32) ++end;
        for (size_t i = first; i < end; ++i) {
            const size_t at = place(order[i]);
            if (!kept(at)) continue;
            ++count;
            for (size_t j = i + 1; j < end; ++j) {
                const size_t later = place(order[j]);
                if (!kept(later) || key(later) != key(at)) continue;
                setWeight(at, std::max(weight(at), weight(later)));
                buffer_[later + 8] = 0;
            }
        }
        first = end;
    }
    return count;
}

} // namespace tovi
