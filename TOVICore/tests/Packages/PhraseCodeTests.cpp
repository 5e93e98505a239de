/*
 * Checks phraseCode against a table of words, schema lists and expected codes.
 */
#include "TOVICore/Packages/PhraseCode.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(PhraseCode, FollowsTheFirstSchemasLayoutElseFullPinyin) {
    struct Case {
        const char* word;
        // Order matters: 世界 expects uijp with double_pinyin_flypy first but shijie with
        // luna_pinyin_simp first, and an empty list expects full pinyin.
        std::vector<std::string> schemas;
        // std::nullopt expects no code at all, as for an empty word or punctuation alone.
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"雾凇", {"luna_pinyin_simp"}, "wusong"},
        {"雾凇", {}, "wusong"},
        {"雾凇", {"luna_pinyin", "double_pinyin_flypy"}, "wusong"},
        {"世界", {"luna_pinyin_simp", "double_pinyin_flypy", "double_pinyin"}, "shijie"},  // the default schema list
        {"世界", {"double_pinyin_flypy", "luna_pinyin_simp"}, "uijp"},
        {"你好", {"double_pinyin_flypy", "double_pinyin"}, "nihc"},
        {"你好", {"double_pinyin", "double_pinyin_flypy"}, "nihk"},
        {"绿色", {"luna_pinyin_simp"}, "lvse"},
        {"iPhone15", {"double_pinyin_flypy"}, "iphone15"},
        {"iPhone15", {"luna_pinyin_simp"}, "iphone15"},
        {"ChatGPT", {}, "chatgpt"},
        {"！？", {"luna_pinyin_simp"}, std::nullopt},
        {"", {}, std::nullopt},
    };
    // EXPECT_EQ doesn't end the loop, so one run reports every failing row.
    for (const Case& c : cases) EXPECT_EQ(phraseCode(c.word, c.schemas), c.code) << c.word;
}
