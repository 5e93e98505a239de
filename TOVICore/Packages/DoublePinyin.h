#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// A double-pinyin keyboard layout: every pinyin syllable becomes two keys.
// Input pinyin is lower-case toneless syllables separated by spaces, with ü
// written v (what the vocabulary parser produces).
class DoublePinyin {
public:
    enum Layout { flypy, ziranma };

    constexpr DoublePinyin(Layout layout) : layout_(layout) {}

    // "flypy" or "ziranma"; nothing for any other text.
    static std::optional<DoublePinyin> fromRawValue(std::string_view rawValue);
    static const std::array<DoublePinyin, 2>& allCases();
    // The first layout whose schemas include exactly this schema id.
    static std::optional<DoublePinyin> layout(std::string_view schemaID);

    std::string rawValue() const;
    const std::vector<std::string>& schemaIDs() const;

    // The two-key code of one syllable, or nothing when it can't be coded.
    std::optional<std::string> codeForSyllable(std::string_view syllable) const;
    // The codes of space-separated syllables joined together; nothing when any
    // syllable can't be coded or there is none.
    std::optional<std::string> codeForPinyin(std::string_view pinyin) const;

    constexpr Layout value() const { return layout_; }
    friend constexpr bool operator==(DoublePinyin a, DoublePinyin b) { return a.layout_ == b.layout_; }

private:
    std::optional<char> finalKey(std::string_view final) const;

    Layout layout_;
};

} // namespace tovi

template <>
struct std::hash<tovi::DoublePinyin> {
    std::size_t operator()(tovi::DoublePinyin layout) const { return static_cast<std::size_t>(layout.value()); }
};
