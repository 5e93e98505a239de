/*
 * Copies a librime context record into strings and numbers of its own, so that the snapshot does
 * not depend on the record's memory afterwards. fromRecord decodes the texts and has labelsOf
 * supply at least one label per candidate. The Composition methods later work from the copied
 * preedit and its byte offsets, which they clamp before cutting the text.
 */
#include "RimeKit/RimeContextSnapshot.h"

#include "RimeKit/RimeText.h"

#include <rime_api.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tovi {

namespace {

// With six bytes of text, -1 becomes 0 and 9 becomes 6, so substr never gets a start past the end.
int clampedOffset(int offset, const std::string& text) {
    return std::clamp(offset, 0, static_cast<int>(text.size()));
}

std::string withoutWhitespace(std::string_view bytes) {
    const std::string text = decodedUTF8(bytes);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string result;
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 scalar;
        // U8_NEXT moves offset past one code point, so start to offset spans its bytes, which are
        // copied unchanged unless it is whitespace.
        U8_NEXT(data, offset, length, scalar);
        if (!u_isUWhiteSpace(scalar)) result.append(text, start, offset - start);
    }
    return result;
}

std::vector<std::string> labelsOf(const RimeContext& record, std::size_t candidateCount) {
    std::vector<std::string> labels;
    if (record.select_labels) {
        // The labels end at page_size or at the first null entry, whichever comes first.
        for (int i = 0; i < record.menu.page_size && record.select_labels[i]; ++i) {
            labels.push_back(decodedUTF8(record.select_labels[i]));
        }
    } else if (record.menu.select_keys) {
        const std::string keys = decodedUTF8(record.menu.select_keys);
        const auto* data = reinterpret_cast<const std::uint8_t*>(keys.data());
        const auto length = static_cast<std::int32_t>(keys.size());
        std::int32_t offset = 0;
        while (offset < length) {
            const std::int32_t start = offset;
            // Steps by whole code points, so a select key outside ASCII still makes one label.
            U8_FWD_1(data, offset, length);
            labels.push_back(keys.substr(start, offset - start));
        }
    }
    // Numbers the candidates left without a label: with three labels and five candidates it adds
    // "4" and "5", and a tenth candidate gets "0". Labels beyond the candidate count are kept.
    for (std::size_t position = labels.size() + 1; position <= candidateCount; ++position) {
        labels.push_back(std::to_string(position % 10));
    }
    return labels;
}

} // namespace

int RimeContextSnapshot::Composition::utf16Offset(int utf8Offset) const {
    // Cutting comes before decoding, since the offset counts bytes of preedit. A three-byte
    // Chinese character in the prefix usually adds one unit, a four-byte emoji two.
    const std::string prefix = decodedUTF8(std::string_view(preedit).substr(0, clampedOffset(utf8Offset, preedit)));
    const auto* data = reinterpret_cast<const std::uint8_t*>(prefix.data());
    const auto length = static_cast<std::int32_t>(prefix.size());
    int units = 0;
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar;
        U8_NEXT(data, offset, length, scalar);
        units += U16_LENGTH(scalar);
    }
    return units;
}

std::string RimeContextSnapshot::Composition::textOnLeave(const std::string& input) const {
    const int start = clampedOffset(selectionStart, preedit);
    // Text before the selection start counts as converted. With preedit "你hao ma" and a start of
    // 3, the result is "你haoma"; with a start of 0 it is the raw input.
    if (start < 1) return input;
    const std::string_view bytes(preedit);
    return decodedUTF8(bytes.substr(0, start)) + withoutWhitespace(bytes.substr(start));
}

RimeContextSnapshot RimeContextSnapshot::fromRecord(const RimeContext& record, std::string input) {
    RimeContextSnapshot snapshot;
    snapshot.composition = {textFromCString(record.composition.preedit), record.composition.cursor_pos,
                            record.composition.sel_start, record.composition.sel_end};
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    const auto count = static_cast<std::size_t>(std::max(record.menu.num_candidates, 0));
    snapshot.candidates.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& candidate = record.menu.candidates[i];
        snapshot.candidates.push_back({textFromCString(candidate.text), textFromCString(candidate.comment)});
    }
    snapshot.labels = labelsOf(record, count);
    snapshot.highlightedIndex = record.menu.highlighted_candidate_index;
    snapshot.pageNumber = record.menu.page_no;
    snapshot.pageSize = record.menu.page_size;
    snapshot.isLastPage = record.menu.is_last_page;
    if (record.commit_text_preview) snapshot.commitTextPreview = decodedUTF8(record.commit_text_preview);
    snapshot.input = std::move(input);
    return snapshot;
}

} // namespace tovi
