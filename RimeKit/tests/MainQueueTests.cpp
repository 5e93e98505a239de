/*
 * Exercises the shared main queue with work posted from other threads, run first by drain() and
 * then by pump(). The tests use one queue for the whole process, so each must leave it empty: the
 * first one counts exactly three items.
 */
#include "RimeKit/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using tovi::MainQueue;

TEST(MainQueue, RunsWorkPostedFromOtherThreadsOnTheMainThreadInOrder) {
    auto& queue = MainQueue::shared();
    EXPECT_TRUE(MainQueue::isMainThread());
    std::vector<int> order;
    bool ranOnMain = true;
    std::thread([&] {
        EXPECT_FALSE(MainQueue::isMainThread());
        for (int i = 0; i < 3; ++i) {
            queue.post([&, i] {
                ranOnMain = ranOnMain && MainQueue::isMainThread();
                order.push_back(i);
            });
        }
    }).join();
    // All three posts are finished after the join, so an empty list shows that post() only stores
    // the work.
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(queue.drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(queue.drain(), 0u);
}

TEST(MainQueue, PumpWaitsForWorkPostedWhileItRuns) {
    auto& queue = MainQueue::shared();
    bool delivered = false;
    std::thread poster([&] {
        // The short delay gives pump() time to start waiting, well within its 500 milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.post([&] { delivered = true; });
    });
    queue.pump(std::chrono::milliseconds(500));
    poster.join();
    EXPECT_TRUE(delivered);
}

TEST(MainQueueDeathTest, MainThreadOperationsStopOnOtherThreads) {
    EXPECT_DEATH(std::thread([] { MainQueue::shared().drain(); }).join(), "must be called on the main thread");
}
