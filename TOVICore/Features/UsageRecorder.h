#pragma once

#include "TOVICore/Features/DayActivity.h"
#include "TOVICore/Features/UsageStatsStore.h"
#include "TOVICore/Support/Calendar.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// Counts the input method's commits: the day's short Chinese words and its
// typing activity stay in memory until the owner flushes them (a commit on a
// new day flushes the old day by itself); then they go to the store through a
// chain of background writes, one after another in the order enqueued, so a
// commit never waits for a file. Pending data that are discarded also cancel
// their writes still waiting in the chain. Confined to its owner's thread;
// destroying it doesn't flush.
class UsageRecorder {
public:
    // Runs a job on the owner's thread, later.
    using MainExecutor = std::function<void(std::function<void()>)>;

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
    // Starts writing what is pending; nothing when nothing is.
    std::optional<std::shared_future<void>> flush();
    void discard();
    // Discards, then clears the store after every earlier write.
    std::shared_future<void> clear();

private:
    // What the writes check on: shared with them, expired with the recorder.
    struct State {
        std::mutex mutex;
        int64_t generation = 0;  // raised by every discard
        bool alive = true;
    };

    std::shared_future<void> enqueueWrite(std::optional<int64_t> generation, std::function<void()> work);
    // Whether a write enqueued under `generation` may still run.
    static bool stillWanted(const std::weak_ptr<State>& state, int64_t generation, const MainExecutor& mainExecutor);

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
