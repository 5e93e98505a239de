/*
 * An Error gives the same text, here Chinese, through description() and what().
 */
#include "TOVICore/Support/Error.h"

#include <gtest/gtest.h>

TEST(Error, WhatIsTheDescription) {
    const tovi::Error error("无法写入文件");
    EXPECT_EQ(error.description(), "无法写入文件");
    EXPECT_STREQ(error.what(), "无法写入文件");
}
