#pragma once

#include "TOVICore/Support/Cancellation.h"

#include <memory>
#include <string>
#include <utility>

namespace tovi {

// Whether a provider can be asked now, and if not, why (a whole sentence for the user).
class AIAvailability {
public:
    static AIAvailability available() { return AIAvailability(true, {}); }
    static AIAvailability unavailable(std::string reason) { return AIAvailability(false, std::move(reason)); }

    bool isAvailable() const { return available_; }
    // Empty when available.
    const std::string& reason() const { return reason_; }

    bool operator==(const AIAvailability&) const = default;

private:
    AIAvailability(bool available, std::string reason) : available_(available), reason_(std::move(reason)) {}

    bool available_;
    std::string reason_;
};

// A language model the text tasks can ask: the on-device model or a web service.
// Calls block their caller. Providers hold no mutable state, so one provider may
// serve several requests at once; tasks hold them as
// std::shared_ptr<const AIProvider>.
class AIProvider {
public:
    virtual ~AIProvider() = default;

    // When set, cancelling it stops a running request, and the tasks' reading
    // of its reply, at once: the operation throws Cancelled.
    std::shared_ptr<Cancellation> cancellation;

    // A stable identifier of the provider kind ("apple", "openai-compatible").
    virtual std::string id() const = 0;
    virtual std::string displayName() const = 0;
    // Never throws.
    virtual AIAvailability availability() const = 0;
    // The model's reply to the prompt under the system instructions, exactly as
    // it came. Throws AIError, or other errors as they came.
    virtual std::string complete(const std::string& instructions, const std::string& prompt) const = 0;
};

} // namespace tovi
