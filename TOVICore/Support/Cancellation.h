#pragma once

#include "TOVICore/Support/Error.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace tovi {

// The error of work that stopped because it was cancelled: "已取消".
class Cancelled : public Error {
public:
    Cancelled();
};

// A request, from any thread, that some work stop. The work checks it between
// its steps; a wait that can be cut short (an HTTP transfer) registers a
// wake-up for as long as it waits. One value may serve several tasks;
// share it through std::shared_ptr.
class Cancellation {
public:
    // Keeps a wake-up registered until it is destroyed; destroying it waits for
    // a wake-up that is running.
    class Registration {
    public:
        Registration(Cancellation& owner, uint64_t id) : owner_(&owner), id_(id) {}
        Registration(Registration&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}
        Registration& operator=(Registration&&) = delete;
        ~Registration();

    private:
        Cancellation* owner_;
        uint64_t id_;
    };

    Cancellation() = default;
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    // Marks the work cancelled and runs the registered wake-ups; later calls do nothing.
    void cancel();
    bool isCancelled() const;
    void throwIfCancelled() const;

    // `wake` runs on the cancelling thread when cancel() comes while the
    // registration lives, or at once when the work is cancelled already. It
    // must not block and must not touch this value.
    [[nodiscard]] Registration onCancel(std::function<void()> wake);

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    uint64_t nextID_ = 0;
    std::map<uint64_t, std::function<void()>> wakeUps_;
};

} // namespace tovi
