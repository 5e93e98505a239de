#pragma once

#include "TOVICore/Features/DayActivity.h"
#include "TOVICore/Features/UsageStatsStore.h"
#include "TOVICore/Support/Calendar.h"

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovi {

// Counts the input method's commits: the day's short Chinese words and its
// typing activity stay in memory until the owner flushes them (a commit on a
// new day flushes the old day by itself); then they go to the store through a
// chain of background writes, one after another in the order enqueued, so a
// commit never waits for a file. Pending data that are discarded also cancel
// their writes still waiting in the chain. Confined to its owner's thread;
// destroying it doesn't flush.
class UsageRecorder {
    struct State;

public:
    // Runs a job on the owner's thread, later.
    using MainExecutor = std::function<void(std::function<void()>)>;

    // A write that flush() or clear() started. Waiting for it waits for every
    // write enqueued before it too. On the owner's thread waiting answers the
    // writes' checks itself, which would otherwise wait for that thread: it
    // never deadlocks. wait() throws the first error the store met in it.
    class Write {
    public:
        void wait() const;
        bool isFinished() const;

    private:
        friend class UsageRecorder;
        Write(std::shared_future<void> finished, std::shared_ptr<State> state)
            : finished_(std::move(finished)), state_(std::move(state)) {}

        std::shared_future<void> finished_;
        std::shared_ptr<State> state_;
    };

    static constexpr size_t maxPendingWords = 4096;

    // With a main executor a write checks on the owner's thread, once the writes
    // before it are done, that its data weren't discarded meanwhile; without
    // one it checks on its own thread.
    explicit UsageRecorder(UsageStatsStore store, MainExecutor mainExecutor = nullptr);
    ~UsageRecorder();
    UsageRecorder(const UsageRecorder&) = delete;
    UsageRecorder& operator=(const UsageRecorder&) = delete;

    bool isEnabled() const { return isEnabled_; }
    // Switching off discards what is pending, every time.
    void setEnabled(bool enabled);

    const UsageStatsStore::Counts& pending() const { return pending_; }
    const DayActivity& pendingActivity() const { return pendingActivity_; }

    // Counts one committed text typed into an application (bundle identifier).
    // The whole text is the word: 2 to 8 ideographs count, a sentence is never
    // split. Touches no file.
    void record(std::string_view text, const std::optional<std::string>& app, Date now);
    // Starts writing what is pending; nothing when nothing is. A failed write
    // loses its batch and is reported by the handle and in the log.
    std::optional<Write> flush();
    void discard();
    // Discards, then clears the store after every earlier write.
    Write clear();

private:
    // A write's question whether its data are still wanted, answered once on the owner's thread.
    struct Check {
        int64_t generation;
        std::promise<bool> answer;
        bool answered = false;  // read and written on the owner's thread only
    };

    // What the writes check on: shared with them, expired with the recorder.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;  // a check was asked for, or a write finished
        int64_t generation = 0;           // raised by every discard
        bool alive = true;
        const std::thread::id owner = std::this_thread::get_id();
        std::vector<std::weak_ptr<Check>> checks;  // asked on the owner's thread, not yet answered
    };

    Write enqueueWrite(std::optional<int64_t> generation, std::function<void()> work);
    // Whether a write enqueued under `generation` may still run.
    static bool stillWanted(const std::weak_ptr<State>& state, int64_t generation, const MainExecutor& mainExecutor);
    static void answer(State& state, Check& check);

    bool isEnabled_ = false;
    UsageStatsStore::Counts pending_;
    DayActivity pendingActivity_;
    std::optional<std::string> pendingDay_;
    UsageStatsStore store_;
    Calendar calendar_;
    MainExecutor mainExecutor_;
    std::shared_ptr<State> state_;
    std::optional<std::shared_future<void>> writeChain_;
};

} // namespace tovi
