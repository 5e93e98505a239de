/*
 * Pins down how text is cleaned for display, with control and direction characters dropped and
 * line breaks and tabs turned into spaces.
 */
#include "TOVI_Settings/Kit/ForeignText.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(ForeignText, ControlsGoAndLineBreaksBecomeSpaces) {
    struct Case { QString text; QString kept; };
    const Case cases[] = {
        {QStringLiteral("模型 e\u0301 \u200D😀"), QStringLiteral("模型 e\u0301 \u200D😀")},   // joiners and accents are text
        {QStringLiteral("第一行\n第二行\r\t完"), QStringLiteral("第一行 第二行  完")},
        {QStringLiteral("甲\u2028乙\u2029丙"), QStringLiteral("甲 乙 丙")},
        {QStringLiteral("a\u0000b\u001Bc\u007Fd\u0085e"), QStringLiteral("abcde")},
        {QStringLiteral("\u202Eevil\u202C \u2066x\u2069 \u061C\u200E\u200F\u202A\u202B\u202D\u2067\u2068"), QStringLiteral("evil x ")},
    };
    // Spaces are put in one for one and not merged, so "\r\t" leaves two of them.
    for (const Case& c : cases) EXPECT_EQ(withoutControls(c.text), c.kept) << c.text.toStdString();
}

TEST(ForeignText, IsolatedBetweenFirstStrongIsolateAndItsPop) {
    // The override U+202E is dropped before the isolate is put around what remains.
    EXPECT_EQ(isolatedForeignText(QStringLiteral("\u202Eabc")), QStringLiteral("\u2068abc\u2069"));
}
