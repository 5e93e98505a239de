/*
 * Checks writing and reading of ISO 8601 and HTTP dates against one sample instant, with round
 * trips in both formats. The readers are strict: text in another form, or an impossible day, gives
 * no date. The last test holds both readers to the range of a Date, at its exact ends.
 */
#include "TOVICore/Support/DateFormats.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using tovi::Date;

namespace {
const Date sample = sys_days(2015y / October / 21) + 7h + 28min;  // Wed, 21 Oct 2015 07:28:00
}

TEST(DateFormats, WritesWholeSecondsInUTC) {
    // The fraction is cut off, not rounded: 07:28:00.999 stays 07:28:00.
    EXPECT_EQ(tovi::iso8601String(sample + 999ms), "2015-10-21T07:28:00Z");
    EXPECT_EQ(tovi::iso8601String(Date{}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(tovi::httpDateString(sample), "Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(tovi::httpDateString(sys_days(2024y / February / 29) + 5s), "Thu, 29 Feb 2024 00:00:05 GMT");
}

TEST(DateFormats, ReadsISO8601InternetDateTimes) {
    EXPECT_EQ(tovi::parseISO8601("2015-10-21T07:28:00Z"), sample);
    // The offset is taken away to reach UTC: 15:28 less 8 hours is 07:28, and 02:28 plus 5 hours
    // is 07:28 below.
    EXPECT_EQ(tovi::parseISO8601("2015-10-21T15:28:00+08:00"), sample);
    EXPECT_EQ(tovi::parseISO8601("2015-10-21T02:28:00-05:00"), sample);
    EXPECT_EQ(tovi::parseISO8601(tovi::iso8601String(sample)), sample);
    // Refused in turn: a fraction, no offset, a space for the T, 29 February in a common year,
    // month 13, hour 24, a trailing space, an offset without its colon, and nothing at all.
    for (const char* text : {"2015-10-21T07:28:00.5Z", "2015-10-21T07:28:00", "2015-10-21 07:28:00Z",
                             "2015-02-29T00:00:00Z", "2015-13-01T00:00:00Z", "2015-10-21T24:00:00Z",
                             "2015-10-21T07:28:00Z ", "2015-10-21T07:28:00+0800", ""})
        EXPECT_FALSE(tovi::parseISO8601(text)) << text;
}

TEST(DateFormats, ReadsHTTPDates) {
    EXPECT_EQ(tovi::parseHTTPDate("Wed, 21 Oct 2015 07:28:00 GMT"), sample);
    // UTC is accepted as the zone name as well as GMT, though only GMT is written.
    EXPECT_EQ(tovi::parseHTTPDate("Wed, 21 Oct 2015 07:28:00 UTC"), sample);
    EXPECT_EQ(tovi::parseHTTPDate(tovi::httpDateString(sample)), sample);
    // The two older HTTP date forms are refused as well, and so is a date without its zone.
    for (const char* text : {"Wednesday, 21-Oct-15 07:28:00 GMT", "Wed Oct 21 07:28:00 2015",
                             "2015-10-21T07:28:00Z", "Wed, 21 Oct 2015 07:28:00", "Wed, 31 Feb 2015 07:28:00 GMT"})
        EXPECT_FALSE(tovi::parseHTTPDate(text)) << text;
}

TEST(DateFormats, DatesOutsideTheRepresentableRangeAreNoDates) {
    // A Date counts nanoseconds in 64 bits: from 1677-09-21T00:12:43.145224192Z
    // to 2262-04-11T23:47:16.854775807Z.
    EXPECT_EQ(tovi::parseISO8601("1677-09-21T00:12:44Z"), sys_days(1677y / September / 21) + 12min + 44s);
    EXPECT_EQ(tovi::parseISO8601("2262-04-11T23:47:16Z"), sys_days(2262y / April / 11) + 23h + 47min + 16s);
    // 01:47:16 at +02:00 is 23:47:16 UTC the day before, so the range must be checked after the
    // offset is applied.
    EXPECT_EQ(tovi::parseISO8601("2262-04-12T01:47:16+02:00"), sys_days(2262y / April / 11) + 23h + 47min + 16s);
    // The bounds fall within a second, so 00:12:43 is just too early and 23:47:17 just too late.
    // 23:59:00 at +00:10 is 23:49:00 UTC, also too late. The first and last entries leave the
    // years 0000 to 9999 once their offset is applied.
    for (const char* text : {"0000-01-01T00:00:00+00:01", "0000-01-01T00:00:00Z", "1677-09-21T00:12:43Z",
                             "2262-04-11T23:47:17Z", "2262-04-11T23:59:00+00:10", "9999-12-31T23:59:59-23:59"})
        EXPECT_FALSE(tovi::parseISO8601(text)) << text;
    EXPECT_FALSE(tovi::parseHTTPDate("Fri, 31 Dec 9999 23:59:59 GMT"));
    EXPECT_FALSE(tovi::parseHTTPDate("Sat, 01 Jan 0000 00:00:00 GMT"));
    EXPECT_EQ(tovi::parseHTTPDate("Fri, 11 Apr 2262 23:47:16 GMT"), sys_days(2262y / April / 11) + 23h + 47min + 16s);
}
