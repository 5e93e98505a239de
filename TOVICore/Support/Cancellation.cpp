/*
 * Keeps a cancelled flag and the wake-ups to run when it is set, both guarded by one mutex. Work
 * either polls the flag or registers a wake-up, which stays until its Registration is destroyed.
 */
#include "TOVICore/Support/Cancellation.h"

namespace tovi {

Cancelled::Cancelled() : Error("已取消") {}

Cancellation::Registration::~Registration() {
    if (!owner_) return;
    std::lock_guard lock(owner_->mutex_);
    owner_->wakeUps_.erase(id_);
}

void Cancellation::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    // Under the lock, so a registration can't end while its wake-up runs.
    for (const auto& [id, wake] : wakeUps_) wake();
}

bool Cancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void Cancellation::throwIfCancelled() const {
    if (isCancelled()) throw Cancelled();
}

Cancellation::Registration Cancellation::onCancel(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    // A cancel() that came first has already run its wake-ups, so a late one runs here at once.
    if (cancelled_) wake();
    const uint64_t id = nextID_++;
    wakeUps_.emplace(id, std::move(wake));
    return Registration(*this, id);
}

} // namespace tovi
