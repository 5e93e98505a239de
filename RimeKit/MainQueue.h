#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tovi {

// Work handed to the process's main thread. Any thread may post; the main thread
// runs the queued work when it pumps (the command-line tool) or drains it from
// its event loop (a GUI). librime's notifications reach their handler this way.
class MainQueue {
public:
    static MainQueue& shared();

    // True on the process's main thread (the thread whose id is the process id).
    static bool isMainThread();
    // Stops the program with a message naming the operation when called off the
    // main thread; the binding's objects belong to the main thread.
    static void requireMainThread(const char* operation);

    void post(std::function<void()> work);

    // Runs posted work, including work posted meanwhile, for the whole duration.
    void pump(std::chrono::steady_clock::duration duration);
    // Runs the work queued until the queue is empty, without waiting; gives the
    // number of items run.
    std::size_t drain();

private:
    MainQueue() = default;
    std::function<void()> takeLocked();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

} // namespace tovi
