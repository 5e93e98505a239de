/*
 * Builds notifications from the type and value strings that librime sends and compares them with
 * the expected case and payload. The type picks the case, and the value is then split or stripped
 * by that case's own rule. No engine is involved.
 */
#include "RimeKit/RimeNotification.h"

#include <gtest/gtest.h>

using tovi::RimeNotification;

TEST(RimeNotification, ClassifiesLibrimeMessages) {
    // Schema and property values split at the first separator only, so a/b/c gives a and b/c.
    // Empty pieces are dropped, which makes /x and x/ both the id x with no name; if nothing is
    // left, as with //, the whole text is the id. An option loses one leading !, which means off,
    // so !!full_shape turns off !full_shape. Unknown types and unknown deploy values keep both
    // strings in Other.
    const struct {
        const char* type;
        const char* value;
        RimeNotification expected;
    } cases[] = {
        {"deploy", "start", RimeNotification::DeployStarted{}},
        {"deploy", "success", RimeNotification::DeploySucceeded{}},
        {"deploy", "failure", RimeNotification::DeployFailed{}},
        {"deploy", "paused", RimeNotification::Other{"deploy", "paused"}},
        {"deploy", "", RimeNotification::Other{"deploy", ""}},
        {"schema", "luna_pinyin/朙月拼音", RimeNotification::SchemaChanged{"luna_pinyin", "朙月拼音"}},
        {"schema", "a/b/c", RimeNotification::SchemaChanged{"a", "b/c"}},
        {"schema", "/x", RimeNotification::SchemaChanged{"x", ""}},
        {"schema", "x/", RimeNotification::SchemaChanged{"x", ""}},
        {"schema", "luna_pinyin", RimeNotification::SchemaChanged{"luna_pinyin", ""}},
        {"schema", "//", RimeNotification::SchemaChanged{"//", ""}},
        {"schema", "", RimeNotification::SchemaChanged{"", ""}},
        {"option", "ascii_mode", RimeNotification::OptionChanged{"ascii_mode", true}},
        {"option", "!ascii_mode", RimeNotification::OptionChanged{"ascii_mode", false}},
        {"option", "!", RimeNotification::OptionChanged{"", false}},
        {"option", "!!full_shape", RimeNotification::OptionChanged{"!full_shape", false}},
        {"property", "page_size=9", RimeNotification::PropertyChanged{"page_size", "9"}},
        {"property", "expr=a=b", RimeNotification::PropertyChanged{"expr", "a=b"}},
        {"property", "=value", RimeNotification::PropertyChanged{"value", ""}},
        {"property", "", RimeNotification::PropertyChanged{"", ""}},
        {"commit", "你好", RimeNotification::Other{"commit", "你好"}},
        {"", "x", RimeNotification::Other{"", "x"}},
    };
    for (const auto& test : cases) {
        // The constructor accepts any pair of strings, including empty ones, so odd messages still
        // yield a value to compare.
        EXPECT_EQ(RimeNotification(test.type, test.value), test.expected) << test.type << " " << test.value;
    }
}

TEST(RimeNotification, EqualityComparesCaseAndPayload) {
    EXPECT_NE(RimeNotification(RimeNotification::OptionChanged{"a", true}),
              RimeNotification(RimeNotification::OptionChanged{"a", false}));
    // The payload strings are identical here, so only the case tells the two apart.
    EXPECT_NE(RimeNotification(RimeNotification::SchemaChanged{"a", "b"}),
              RimeNotification(RimeNotification::PropertyChanged{"a", "b"}));
    EXPECT_TRUE(RimeNotification("deploy", "failure").is<RimeNotification::DeployFailed>());
}
