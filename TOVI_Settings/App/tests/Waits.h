#pragma once

#include "TOVI_Settings/Model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

// Waits through the event loop until the values agree (5 s at most, two
// minutes for the tool's runs), then checks them, so that a failure reaches
// the test's report (QTRY_* report to QTest's logger, which GoogleTest never sees).
#define WAIT_EQ(actual, expected)                                                              \
    do {                                                                                       \
        ::tovi::test::waitUntil([&] { return (actual) == (expected); }, std::chrono::seconds(5)); \
        EXPECT_EQ(actual, expected);                                                           \
    } while (false)
#define WAIT_TRUE(condition) WAIT_EQ(static_cast<bool>(condition), true)
#define WAIT_LONG(condition)                                                                          \
    do {                                                                                              \
        ::tovi::test::waitUntil([&] { return static_cast<bool>(condition); }, std::chrono::minutes(2)); \
        EXPECT_TRUE(condition);                                                                       \
    } while (false)
