#pragma once

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include <chrono>

#include <gtest/gtest.h>

// Waits through the event loop until the condition holds (5 s at most, two
// minutes for the tool's runs), then checks it, so that a failure reaches the
// test's report: QTRY_* and QVERIFY report to QTest's logger, which GoogleTest
// never sees. The check takes a streamed message: `WAIT_TRUE(shown) << name;`.
#define TOVI_WAIT_THEN_(condition, timeout)                                                    \
    switch (0)                                                                                 \
    case 0:                                                                                    \
    default:                                                                                   \
        if (::tovi::test::waitUntil([&] { return static_cast<bool>(condition); }, timeout); false) { \
        } else
#define WAIT_EQ(actual, expected) \
    TOVI_WAIT_THEN_((actual) == (expected), std::chrono::seconds(5)) EXPECT_EQ(actual, expected)
#define WAIT_TRUE(condition) TOVI_WAIT_THEN_(condition, std::chrono::seconds(5)) EXPECT_TRUE(condition)
#define WAIT_LONG(condition) TOVI_WAIT_THEN_(condition, std::chrono::minutes(2)) EXPECT_TRUE(condition)
