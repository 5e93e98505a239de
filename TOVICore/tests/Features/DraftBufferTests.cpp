/*
 * Exercises the draft of typed text and the log of recently typed text through their public calls,
 * with no input method running. Table-driven tests feed appended strings, key codes or sample
 * texts and compare the answers; the others walk one object through a sequence whose steps build
 * on each other. Both types measure length in UTF-16 units but remove text by whole visible
 * characters, so the samples mix ASCII, Chinese, surrogate pairs and joined emoji.
 */
#include "TOVICore/Features/DraftBuffer.h"
#include "TOVICore/Features/RecentText.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tovi;
using Decision = DraftBuffer::KeyDecision;

namespace {

// Four UTF-16 units, since each indicator is a surrogate pair; deleting only one indicator would
// leave half a flag.
const std::string flag = "\U0001F1E8\U0001F1F3";  // 🇨🇳, two regional indicators
// Three surrogate pairs and two joiners make eight units that still count as one character.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 👨‍👩‍👧

std::string units(size_t count, char c = 'a') { return std::string(count, c); }

} // namespace

// An append that would overflow returns the whole old text and keeps only the new one: 150 + 200
// is too long, while 150 + 150 still fits. A single text of 400 is accepted into an empty draft,
// because there is nothing older to hand over, and leaves at the next append. The last case totals
// 300 units but 302 bytes, so counting bytes would hand over too early.
TEST(DraftBuffer, AppendHandsOverTheOldTextWhenFull) {
    struct Case {
        const char* name;
        std::vector<std::string> appended;
        std::vector<std::optional<std::string>> handed;
        std::string left;
    };
    const std::vector<Case> cases = {
        {"150 + 200", {units(150), units(200, 'b')}, {std::nullopt, units(150)}, units(200, 'b')},
        {"150 + 150", {units(150), units(150, 'b')}, {std::nullopt, std::nullopt}, units(150) + units(150, 'b')},
        {"400 alone, then more", {units(400), "你"}, {std::nullopt, units(400)}, "你"},
        {"UTF-16 units, not bytes", {std::string(150 * 1, 'a'), std::string("你") + units(149)}, {std::nullopt, std::nullopt},
         units(150) + "你" + units(149)},
    };
    for (const auto& c : cases) {
        DraftBuffer buffer;
        // Each append acts on what the previous ones left, so handed[i] is the answer to step i
        // alone.
        for (size_t i = 0; i < c.appended.size(); ++i) EXPECT_EQ(buffer.append(c.appended[i]), c.handed[i]) << c.name;
        EXPECT_EQ(buffer.text(), c.left) << c.name;
    }
}

// One deletion removes a whole family or flag, not a code point, and reports false when there was
// nothing to delete. take returns the text and empties the draft.
TEST(DraftBuffer, DeleteTakeAndReplace) {
    DraftBuffer buffer;
    EXPECT_FALSE(buffer.deleteBackward());
    buffer.append("你好" + flag + family);
    EXPECT_TRUE(buffer.deleteBackward());
    EXPECT_EQ(buffer.text(), "你好" + flag);
    EXPECT_TRUE(buffer.deleteBackward());
    EXPECT_EQ(buffer.text(), "你好");
    buffer.replace("世界");
    EXPECT_EQ(buffer.take(), "世界");
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(DraftBuffer, KeyDecisions) {
    // Key code, command, control, expected decision. Either modifier overrides the key's own
    // meaning: 51 alone deletes backward, but 51 with command commits and passes on.
    const std::vector<std::tuple<uint16_t, bool, bool, Decision>> cases = {
        {36, false, false, Decision::commit},       {76, false, false, Decision::commit},
        {53, false, false, Decision::commit},       {48, false, false, Decision::commitAndPass},
        {51, false, false, Decision::deleteBackward}, {115, false, false, Decision::commitAndPass},
        {116, false, false, Decision::commitAndPass}, {117, false, false, Decision::commitAndPass},
        {119, false, false, Decision::commitAndPass}, {121, false, false, Decision::commitAndPass},
        {123, false, false, Decision::commitAndPass}, {126, false, false, Decision::commitAndPass},
        {49, false, false, Decision::toEngine},     {0, false, false, Decision::toEngine},
        {122, false, false, Decision::toEngine},    {118, false, false, Decision::toEngine},
        {51, true, false, Decision::commitAndPass}, {36, true, false, Decision::commitAndPass},
        {0, false, true, Decision::commitAndPass},  {49, true, true, Decision::commitAndPass},
    };
    for (const auto& [keyCode, command, control, decision] : cases)
        EXPECT_EQ(DraftBuffer::decision(keyCode, command, control), decision) << keyCode << command << control;
}

TEST(DraftBuffer, WhatOpensADraftAndWhereThereIsNone) {
    // Digits, spaces and punctuation alone open no draft; one letter or ideograph anywhere does.
    // The last text lies outside the 16-bit range, so it must be read as a whole code point.
    const std::vector<std::pair<std::string, bool>> texts = {
        {"123", false}, {"，", false}, {" !?", false}, {"", false}, {"1a", true}, {"。你", true}, {"\U00020000", true}};
    for (const auto& [text, opens] : texts) EXPECT_EQ(DraftBuffer::opensDraft(text), opens) << text;

    // Either boolean being true is enough to exempt, whatever the application; with both false the
    // identifier decides, and an absent one does not exempt.
    EXPECT_TRUE(DraftBuffer::isExempt(false, "com.apple.TextEdit", true));
    EXPECT_TRUE(DraftBuffer::isExempt(false, std::nullopt, true));
    EXPECT_TRUE(DraftBuffer::isExempt(true, "com.apple.TextEdit", false));
    EXPECT_TRUE(DraftBuffer::isExempt(false, "com.apple.keychainaccess", false));
    EXPECT_FALSE(DraftBuffer::isExempt(false, "com.apple.TextEdit", false));
    EXPECT_FALSE(DraftBuffer::isExempt(false, std::nullopt, false));
}

TEST(RecentText, KeepsTheLast500UnitsWithoutSplittingACharacter) {
    RecentText recent;
    recent.append(units(300));
    recent.append(units(300, 'b'));
    // 600 units were appended, so the oldest 100 are dropped, all from the first run.
    EXPECT_EQ(recent.text(), units(200) + units(300, 'b'));

    RecentText astral;
    astral.append(units(499) + "\U0001F600");  // 501 units, the emoji is two
    EXPECT_EQ(astral.text(), units(498) + "\U0001F600");

    RecentText clusters;
    // Cutting exactly one unit would split the flag, so all four of its units go and the text ends
    // up shorter than the limit.
    clusters.append(flag + units(497));  // 501 units: the flag goes whole
    EXPECT_EQ(clusters.text(), units(497));

    clusters.deleteBackward();
    EXPECT_EQ(clusters.text(), units(496));
    clusters.reset();
    EXPECT_EQ(clusters.text(), "");
    // Deleting from an empty record must simply return; reaching the end of the test is the check.
    clusters.deleteBackward();
}

// The range starts at the caret minus the recorded length: caret 12 with 5 units gives location 7,
// length 5. A caret of 4 would put the start below zero, so there is no range, nor is there one
// for an empty record or the largest integer.
TEST(RecentText, RangeEndingAtTheCaret) {
    RecentText recent;
    EXPECT_EQ(recent.range(12), std::nullopt);
    recent.append("你好" + std::string("\U0001F600") + "a");  // 5 units
    EXPECT_EQ(recent.range(12), (RecentText::Range{7, 5}));
    EXPECT_EQ(recent.range(5), (RecentText::Range{0, 5}));
    EXPECT_EQ(recent.range(4), std::nullopt);
    EXPECT_EQ(recent.range(std::numeric_limits<int64_t>::max()), std::nullopt);
}
