/*
 * Checks how ThemeColor reads configuration values, writes itself as hexadecimal text, works out
 * luminance, contrast and blending, and hashes. Reading is driven by a table of inputs with their
 * expected colour or nothing. The writing test feeds its own output back to the reader, so the two
 * directions have to agree on byte order and rounding.
 */
#include "TOVIPanel/ThemeColor.h"

#include "TOVICore/Workspace/ConfigValue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tovi;

namespace {

// Takes alpha first, as in the "argb" texts below, while ThemeColor is initialised with alpha
// last: bytes(0xFF, 0x11, 0x22, 0x33) becomes {17/255, 34/255, 51/255, 1}.
ThemeColor bytes(int alpha, int red, int green, int blue) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0};
}

} // namespace

TEST(ThemeColor, ReadingRimeValues) {
    // An absent value and a null ConfigValue are separate inputs: the first reaches fromRime as a
    // null pointer, the second as a pointer to a value holding nothing. Both have to give no
    // colour.
    struct Case {
        const char* name;
        std::optional<ConfigValue> value;  // nothing: no value at all
        const char* format;
        std::optional<ThemeColor> expected;
    };
    const auto none = std::nullopt;
    // The format names the bytes from the highest down, so "#FF112233" as "rgba" has red FF and
    // alpha 33. Matching is case-sensitive: "ARGB" is not "argb" and falls back to alpha, blue,
    // green, red. Six digits are opaque in each format. Numbers are read by value: 16711680 is
    // 0xFF0000, opaque red, but the same digits in quotes are eight hexadecimal digits, 16 71 16
    // 80. A sign takes one of the eight places, so "+abcdef0" is 0x0ABCDEF0.
    const Case cases[] = {
        {"argb", "#FF112233", "argb", bytes(0xFF, 0x11, 0x22, 0x33)},
        {"bgr", "#FF112233", "bgr", bytes(0xFF, 0x33, 0x22, 0x11)},
        {"rgba", "#FF112233", "rgba", bytes(0x33, 0xFF, 0x11, 0x22)},
        {"ARGB is the default order", "#FF112233", "ARGB", bytes(0xFF, 0x33, 0x22, 0x11)},
        {"six digits argb", "0x112233", "argb", bytes(0xFF, 0x11, 0x22, 0x33)},
        {"six digits rgba", "0x112233", "rgba", bytes(0xFF, 0x11, 0x22, 0x33)},
        {"six digits bgr", "0x112233", "bgr", bytes(0xFF, 0x33, 0x22, 0x11)},
        {"hash prefix", "#abcdef", "bgr", bytes(0xFF, 0xEF, 0xCD, 0xAB)},
        {"upper-case prefix and digits", "0XABCDEF", "bgr", bytes(0xFF, 0xEF, 0xCD, 0xAB)},
        {"no prefix", "abcdef", "bgr", bytes(0xFF, 0xEF, 0xCD, 0xAB)},
        {"only one prefix", "#0xabcdef", "bgr", none},
        {"five digits", "#abcde", "bgr", none},
        {"seven digits", "#abcdef0", "bgr", none},
        {"nine digits", "#abcdef012", "bgr", none},
        {"empty text", "", "bgr", none},
        {"a bare 0x", "0x", "bgr", none},
        {"leading space", " abcdef", "bgr", none},
        {"trailing space", "abcdef ", "bgr", none},
        {"not hexadecimal", "0xabcdeg", "bgr", none},
        {"a number below 0x1000000 is opaque", ConfigValue(16711680), "argb", bytes(0xFF, 0xFF, 0, 0)},
        {"a number of eight digits", ConfigValue(4278190080LL), "argb", bytes(0xFF, 0, 0, 0)},
        {"a small number", ConfigValue(255), "argb", bytes(0xFF, 0, 0, 0xFF)},
        {"a negative number", ConfigValue(-1), "argb", none},
        {"a number past 32 bits", ConfigValue(4294967296LL), "argb", none},
        {"a whole floating-point number", ConfigValue(16711680.0), "argb", bytes(0xFF, 0xFF, 0, 0)},
        {"a fraction", ConfigValue(255.5), "argb", none},
        {"infinity", ConfigValue(std::numeric_limits<double>::infinity()), "argb", none},
        {"a quoted number is hexadecimal text", "16711680", "argb", bytes(0x16, 0x71, 0x16, 0x80)},
        {"a boolean", ConfigValue(true), "argb", none},
        {"a list", ConfigValue(ConfigValue::List{"0xFFFFFF"}), "argb", none},
        {"a map", ConfigValue::map({{"color", "0xFFFFFF"}}), "argb", none},
        {"null", ConfigValue(), "argb", none},
        {"no value", std::nullopt, "argb", none},
        {"a plus sign counts in the length", "+abcdef0", "argb", bytes(0x0A, 0xBC, 0xDE, 0xF0)},
        {"a minus sign before zeros", "-0000000", "argb", ThemeColor::clear},
        {"a minus sign before other digits", "-0000001", "argb", none},
        {"a sign alone", "0x+", "argb", none},
        {"two signs", "+-000000", "argb", none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThemeColor::fromRime(c.value ? &*c.value : nullptr, c.format), c.expected) << c.name;
    }
}

TEST(ThemeColor, WritingARGB) {
    EXPECT_EQ(ThemeColor::clear.argbString(), "0x00000000");
    EXPECT_EQ((ThemeColor{1, 1, 1, 1}).argbString(), "0xFFFFFFFF");
    EXPECT_EQ(bytes(0x80, 0x12, 0xAB, 0x03).argbString(), "0x8012AB03");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Not a number and negative channels become 00, while infinity becomes FF.
    EXPECT_EQ((ThemeColor{nan, -0.5, infinity, 1}).argbString(), "0xFF0000FF");
    // 2 * 255 is 510, or 1FE, so a finite channel above 1 is not cut down to FF and the text grows
    // by one digit.
    EXPECT_EQ((ThemeColor{2, 0, 0, 1}).argbString(), "0xFF1FE0000");  // above 1: more than two digits

    // Alpha, red and green each pass through all 256 byte values. At n = 0 the text is 0x00FF0000:
    // its eight digits keep alpha at zero instead of making the colour opaque.
    for (int n = 0; n <= 255; ++n) {
        const ThemeColor color = bytes(n, 255 - n, n, n / 2);
        const ConfigValue text(color.argbString());
        EXPECT_EQ(ThemeColor::fromRime(&text, "argb"), color) << n;
    }
}

TEST(ThemeColor, Arithmetic) {
    const ThemeColor black{0, 0, 0, 1};
    const ThemeColor white{1, 1, 1, 1};
    const ThemeColor red = bytes(0xFF, 182, 64, 50);
    EXPECT_EQ(black.luminance(), 0);
    EXPECT_DOUBLE_EQ(white.luminance(), 1);
    // (1 + 0.05) / (0 + 0.05) is 21, the largest ratio, and it is the same whichever colour comes
    // first.
    EXPECT_DOUBLE_EQ(black.contrast(white), 21);
    EXPECT_DOUBLE_EQ(white.contrast(black), 21);
    EXPECT_DOUBLE_EQ(red.contrast(red), 1);
    // Contrast leaves alpha out: a fully transparent grey against the same opaque grey is still 1.
    EXPECT_DOUBLE_EQ((ThemeColor{0.5, 0.5, 0.5, 0}).contrast({0.5, 0.5, 0.5, 1}), 1);

    const ThemeColor background{0.2, 0.4, 0.6, 0.3};
    // The result is opaque even though the background's alpha is 0.3; only the background's colour
    // channels count.
    EXPECT_EQ((ThemeColor{1, 0, 0, 0}).over(background), (ThemeColor{0.2, 0.4, 0.6, 1}));
    EXPECT_EQ(red.over(background), (ThemeColor{red.red, red.green, red.blue, 1}));
    const ThemeColor half = ThemeColor{1, 1, 1, 0.5}.over(black);
    EXPECT_DOUBLE_EQ(half.red, 0.5);
    EXPECT_DOUBLE_EQ(half.alpha, 1);
}

TEST(ThemeColor, EqualValuesHashAlike) {
    const std::hash<ThemeColor> hash;
    // The two zeros compare equal but differ in their sign bit, so a hash over the raw bytes would
    // break the rule that equal keys hash alike.
    EXPECT_EQ((ThemeColor{0.0, 0, 0, 1}), (ThemeColor{-0.0, 0, 0, 1}));
    EXPECT_EQ(hash({0.0, 0, 0, 1}), hash({-0.0, 0, 0, 1}));
    // Red and green are swapped here, so a hash that ignores the order of the channels would fail.
    EXPECT_NE(hash({1, 0, 0, 1}), hash({0, 1, 0, 1}));
}
