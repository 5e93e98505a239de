#pragma once

#include "TOVICore/Support/Cancellation.h"
#include "TOVICore/Support/HTTPClient.h"

#include <chrono>
#include <memory>
#include <optional>

namespace tovi {

// What keeps a request to a service the program can't trust within bounds,
// besides the request's own idle time-out and body limit.
struct HTTPGuards {
    // When set, the whole transfer fails (as a time-out) when it takes longer.
    std::optional<std::chrono::milliseconds> totalTimeout;
    // Without it, a redirect is the response: nothing is sent to its target.
    bool followRedirects = true;
    // When it is cancelled, the transfer stops at once and throws Cancelled.
    std::shared_ptr<Cancellation> cancellation;
};

// HTTPClient::data within the guards.
HTTPDataResult guardedData(const HTTPRequest& request, const HTTPGuards& guards);

} // namespace tovi
