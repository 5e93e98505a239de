#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

using Date = std::chrono::system_clock::time_point;

// ISO 8601 internet date-time in UTC with whole seconds: "2025-03-01T08:15:00Z".
// Sub-second parts are dropped (rounded towards the past).
std::string iso8601String(Date date);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset "+hh:mm" / "-hh:mm".
// Fractional seconds and every other form give nothing.
std::optional<Date> parseISO8601(std::string_view text);

// HTTP date (IMF-fixdate): "Wed, 21 Oct 2015 07:28:00 GMT".
std::string httpDateString(Date date);

// Reads the IMF-fixdate form ("EEE, dd MMM yyyy HH:mm:ss zzz"), the zone being
// "GMT", "UTC" or "UT"; the obsolete HTTP date forms give nothing.
std::optional<Date> parseHTTPDate(std::string_view text);

// The date in the system's time zone, formatted with strftime's `format`
// ("%Y-%m-%d %H.%M.%S"); used for names the user sees.
std::string localDateString(Date date, const char* format);

} // namespace tovi
