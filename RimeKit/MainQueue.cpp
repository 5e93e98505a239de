/*
 * Closures posted from any thread wait in one mutex-guarded queue, and the main thread takes them
 * out in posting order and runs them with the mutex released.
 */
#include "RimeKit/MainQueue.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tovi {

MainQueue& MainQueue::shared() {
    // Never destroyed: librime's threads may still post while the process exits.
    static MainQueue* queue = new MainQueue;
    return *queue;
}

bool MainQueue::isMainThread() {
    static thread_local const bool isMain = gettid() == getpid();
    return isMain;
}

void MainQueue::requireMainThread(const char* operation) {
    if (isMainThread()) return;
    std::fprintf(stderr, "RimeKit: %s must be called on the main thread\n", operation);
    std::abort();
}

void MainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    posted_.notify_one();
}

// The caller must hold mutex_ and have seen that work_ is not empty.
std::function<void()> MainQueue::takeLocked() {
    auto work = std::move(work_.front());
    work_.pop_front();
    return work;
}

void MainQueue::pump(std::chrono::steady_clock::duration duration) {
    requireMainThread("MainQueue::pump");
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(mutex_);
    // The predicate is checked even after the deadline, so a backlog keeps running past the
    // duration until the queue is empty; an empty queue ends the loop at the deadline.
    while (posted_.wait_until(lock, deadline, [this] { return !work_.empty(); })) {
        auto work = takeLocked();
        lock.unlock();
        work();
        lock.lock();
    }
}

std::size_t MainQueue::drain() {
    requireMainThread("MainQueue::drain");
    std::size_t count = 0;
    std::unique_lock lock(mutex_);
    while (!work_.empty()) {
        auto work = takeLocked();
        // Work may itself call post, which would deadlock on the mutex if it were still held.
        lock.unlock();
        work();
        ++count;
        lock.lock();
    }
    return count;
}

} // namespace tovi
