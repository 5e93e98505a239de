/*
 * Fills librime context records by hand and checks the snapshot copied from them, so no engine or
 * session is needed. One test covers the choice of candidate labels, one the field-by-field copy,
 * and one the composition's byte offsets and the text it leaves behind.
 */
#include "RimeKit/RimeContextSnapshot.h"

#include <rime_api.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tovi::RimeContextSnapshot;

namespace {

// A context record as librime fills it, over candidate texts kept by the caller.
struct ContextRecord {
    // All texts are stored before a pointer is taken, because growing the vector moves the strings
    // and would leave earlier pointers dangling. The record points into this object's own vectors,
    // so neither may grow afterwards.
    explicit ContextRecord(int candidateCount, int pageSize = 5) {
        RIME_STRUCT_INIT(RimeContext, record);
        for (int i = 0; i < candidateCount; ++i) texts.push_back("候选" + std::to_string(i));
        for (auto& text : texts) candidates.push_back({text.data(), nullptr, nullptr});
        record.menu.num_candidates = candidateCount;
        record.menu.candidates = candidates.data();
        record.menu.page_size = pageSize;
    }
    // Takes a new snapshot on each call, so a test can change the record between calls.
    std::vector<std::string> labels() { return RimeContextSnapshot::fromRecord(record, "").labels; }

    RimeContext record = {};
    std::vector<std::string> texts;
    std::vector<::RimeCandidate> candidates;
};

using Labels = std::vector<std::string>;

} // namespace

TEST(RimeContextSnapshot, LabelsFromSelectLabelsSelectKeysOrPositions) {
    EXPECT_EQ(ContextRecord(5).labels(), (Labels{"1", "2", "3", "4", "5"}));
    // Positions without a label of their own use the last digit of their number: the tenth is 0,
    // the eleventh 1 again.
    EXPECT_EQ(ContextRecord(12, 12).labels(), (Labels{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1", "2"}));

    ContextRecord keyed(6, 6);
    char keys[] = "asdf";
    keyed.record.menu.select_keys = keys;
    // The four keys label the first four candidates; the fifth and sixth fall back to their
    // positions.
    EXPECT_EQ(keyed.labels(), (Labels{"a", "s", "d", "f", "5", "6"}));

    ContextRecord labelled(5);
    char one[] = "①", two[] = "②", three[] = "③";
    // The null entry ends the array, which is shorter than the five candidates, so a reader must
    // stop there. The rest take their positions and not the select keys, which is why the fourth
    // is 4 and not f.
    char* labels[] = {one, two, three, nullptr};
    labelled.record.select_labels = labels;
    labelled.record.menu.select_keys = keys;
    EXPECT_EQ(labelled.labels(), (Labels{"①", "②", "③", "4", "5"}));
    labels[2] = nullptr;
    EXPECT_EQ(labelled.labels(), (Labels{"①", "②", "3", "4", "5"}));

    // More select keys than candidates: the labels are kept.
    ContextRecord few(2);
    few.record.menu.select_keys = keys;
    EXPECT_EQ(few.labels(), (Labels{"a", "s", "d", "f"}));
}

TEST(RimeContextSnapshot, CopiesTheRecord) {
    ContextRecord context(2);
    char preedit[] = "ni hao";
    char comment[] = "\xFFnote";
    char preview[] = "你好";
    // The fields are length, cursor, selection start, selection end and preedit; the snapshot
    // keeps all but the length.
    context.record.composition = {6, 6, 0, 6, preedit};
    // The record's menu points at this vector's storage, so the change is visible without setting
    // the menu again.
    context.candidates[1].comment = comment;
    context.record.menu.page_no = 3;
    context.record.menu.is_last_page = True;
    context.record.menu.highlighted_candidate_index = 1;
    context.record.commit_text_preview = preview;

    const auto snapshot = RimeContextSnapshot::fromRecord(context.record, "nihao");
    EXPECT_EQ(snapshot.composition, (RimeContextSnapshot::Composition{"ni hao", 6, 0, 6}));
    ASSERT_EQ(snapshot.candidates.size(), 2u);
    EXPECT_EQ(snapshot.candidates[0], (tovi::RimeCandidate{"候选0", ""}));
    EXPECT_EQ(snapshot.candidates[1], (tovi::RimeCandidate{"候选1", "\uFFFDnote"}));
    EXPECT_EQ(snapshot.highlightedIndex, 1);
    EXPECT_EQ(snapshot.pageNumber, 3);
    EXPECT_EQ(snapshot.pageSize, 5);
    EXPECT_TRUE(snapshot.isLastPage);
    EXPECT_EQ(snapshot.commitTextPreview, "你好");
    EXPECT_EQ(snapshot.input, "nihao");
    EXPECT_TRUE(snapshot.isComposing());

    const RimeContextSnapshot empty;
    EXPECT_TRUE(empty.isLastPage);
    EXPECT_FALSE(empty.isComposing());
}

TEST(RimeContextSnapshot, CompositionOffsetsAndTextOnLeave) {
    RimeContextSnapshot::Composition chinese{"你好", 0, 0, 0};
    // Offsets go in as UTF-8 bytes and come out as UTF-16 units. Each of these characters takes
    // three bytes, so 3 gives 1, while 4 falls inside the second character and counts it whole.
    // Values out of range are clamped to the ends.
    EXPECT_EQ(chinese.utf16Offset(3), 1);
    EXPECT_EQ(chinese.utf16Offset(4), 2);
    EXPECT_EQ(chinese.utf16Offset(-1), 0);
    EXPECT_EQ(chinese.utf16Offset(100), 2);
    // The emoji takes four bytes but two UTF-16 units, so all five bytes make 2 + 1 = 3.
    EXPECT_EQ((RimeContextSnapshot::Composition{"😀a", 0, 0, 0}).utf16Offset(5), 3);

    // The first six bytes, 你好, are already converted and are kept; the selection from byte 6 to 13
    // is still pinyin and loses its spaces.
    RimeContextSnapshot::Composition mixed{"你好 ni hao", 0, 6, 13};
    EXPECT_EQ(mixed.textOnLeave("nihaonihao"), "你好nihao");
    // With nothing converted before the selection, the raw input is returned in place of the
    // preedit.
    mixed.selectionStart = 0;
    EXPECT_EQ(mixed.textOnLeave("nihaonihao"), "nihaonihao");
    // A start past the end makes the whole preedit the converted part, so its spaces stay.
    mixed.selectionStart = 100;
    EXPECT_EQ(mixed.textOnLeave("nihaonihao"), "你好 ni hao");
    // The ideographic space U+3000 is removed as well as the ASCII one.
    RimeContextSnapshot::Composition spaced{"你 a\u3000b", 0, 3, 0};
    EXPECT_EQ(spaced.textOnLeave("x"), "你ab");
}
