#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovi {

// The words of several vocabulary texts packed one after another in a single
// buffer, then de-duplicated in place. A word costs its bytes and ten more,
// where a list of entries would cost a hundred: the generated tables are built
// from hundreds of thousands of words.
class PackedVocabulary {
public:
    // Room for the words of texts of this many bytes in all. Only the part
    // that words fill becomes resident, so a generous guess costs nothing.
    void reserve(size_t textBytes);

    // Text and pinyin hold no tab and no line feed (the parser's fields).
    void add(std::string_view text, std::string_view pinyin, int64_t weight);

    // Keeps the first occurrence of each text and pinyin, with the largest
    // weight seen for them; gives the number of words kept.
    size_t deduplicate();

    // Calls `visit(text, pinyin, weight)` for each word kept, in the order added.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (size_t at = 0; at < buffer_.size(); at = next(at)) {
            if (!kept(at)) continue;
            const auto [text, pinyin] = fields(at);
            visit(text, pinyin, weight(at));
        }
    }

private:
    // A word: its weight (8 bytes), whether it is kept (1 byte), then
    // text TAB pinyin LF.
    static constexpr size_t headerSize = 9;

    std::string_view key(size_t at) const;  // text TAB pinyin
    std::pair<std::string_view, std::string_view> fields(size_t at) const;
    size_t next(size_t at) const { return at + headerSize + key(at).size() + 1; }
    int64_t weight(size_t at) const;
    void setWeight(size_t at, int64_t weight);
    bool kept(size_t at) const { return buffer_[at + 8] != 0; }

    std::string buffer_;
    size_t count_ = 0;  // words added
};

} // namespace tovi
