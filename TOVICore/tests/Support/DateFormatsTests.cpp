#include "TOVICore/Support/DateFormats.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using tovi::Date;

namespace {
const Date sample = sys_days(2015y / October / 21) + 7h + 28min;  // Wed, 21 Oct 2015 07:28:00
}

TEST(DateFormats, WritesWholeSecondsInUTC) {
    EXPECT_EQ(tovi::iso8601String(sample + 999ms), "2015-10-21T07:28:00Z");
    EXPECT_EQ(tovi::iso8601String(Date{}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(tovi::httpDateString(sample), "Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(tovi::httpDateString(sys_days(2024y / February / 29) + 5s), "Thu, 29 Feb 2024 00:00:05 GMT");
}

TEST(DateFormats, ReadsISO8601InternetDateTimes) {
    EXPECT_EQ(tovi::parseISO8601("2015-10-21T07:28:00Z"), sample);
    EXPECT_EQ(tovi::parseISO8601("2015-10-21T15:28:00+08:00"), sample);
    EXPECT_EQ(tovi::parseISO8601("2015-10-21T02:28:00-05:00"), sample);
    EXPECT_EQ(tovi::parseISO8601(tovi::iso8601String(sample)), sample);
    for (const char* text : {"2015-10-21T07:28:00.5Z", "2015-10-21T07:28:00", "2015-10-21 07:28:00Z",
                             "2015-02-29T00:00:00Z", "2015-13-01T00:00:00Z", "2015-10-21T24:00:00Z",
                             "2015-10-21T07:28:00Z ", "2015-10-21T07:28:00+0800", ""})
        EXPECT_FALSE(tovi::parseISO8601(text)) << text;
}

TEST(DateFormats, ReadsHTTPDates) {
    EXPECT_EQ(tovi::parseHTTPDate("Wed, 21 Oct 2015 07:28:00 GMT"), sample);
    EXPECT_EQ(tovi::parseHTTPDate("Wed, 21 Oct 2015 07:28:00 UTC"), sample);
    EXPECT_EQ(tovi::parseHTTPDate(tovi::httpDateString(sample)), sample);
    for (const char* text : {"Wednesday, 21-Oct-15 07:28:00 GMT", "Wed Oct 21 07:28:00 2015",
                             "2015-10-21T07:28:00Z", "Wed, 21 Oct 2015 07:28:00", "Wed, 31 Feb 2015 07:28:00 GMT"})
        EXPECT_FALSE(tovi::parseHTTPDate(text)) << text;
}
