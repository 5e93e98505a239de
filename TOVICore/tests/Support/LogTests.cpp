/*
 * Captures standard error around one error call and compares the whole line; with journald's
 * socket present nothing would arrive there, so the test skips.
 */
#include "TOVICore/Support/Log.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(Log, WritesToStandardErrorWithoutAJournal) {
    if (std::filesystem::exists("/run/systemd/journal/socket")) GTEST_SKIP() << "journald receives the entries";
    testing::internal::CaptureStderr();
    tovi::Log("vocabulary").error("vocabulary tables: disk full");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "app.brelt.tovi[vocabulary] error: vocabulary tables: disk full\n");
}
