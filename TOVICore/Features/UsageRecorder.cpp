/*
 * Collects counts in memory on the owner's thread and writes them in batches, each on a detached
 * thread that first waits for the write before it. A batch carries the generation current at its
 * flush; discard() raises that number, so a batch whose number no longer matches is skipped when
 * its turn comes. With a main executor the owner's thread makes that comparison, in the posted job
 * or inside Write::wait(). The threads hold the shared State weakly and copy everything else, so
 * they don't need the recorder to be alive.
 */
#include "TOVICore/Features/UsageRecorder.h"

#include "TOVICore/Support/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace tovi {

namespace {

bool isReady(const std::shared_future<void>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

void UsageRecorder::Write::wait() const {
    // Other threads go straight to the blocking get() below; only the owner's thread has questions
    // to answer while it waits.
    if (std::this_thread::get_id() == state_->owner) {
        std::unique_lock lock(state_->mutex);
        while (!isReady(finished_)) {
            state_->changed.wait(lock, [&] { return !state_->checks.empty() || isReady(finished_); });
            // The questions are taken out and the lock released first, because answer() locks the
            // same mutex.
            const auto checks = std::exchange(state_->checks, {});
            lock.unlock();
            for (const auto& asked : checks)
                if (const auto check = asked.lock()) answer(*state_, *check);
            lock.lock();
        }
    }
    // Rethrows the error of the write, if it had one. The future is shared, so waiting again is
    // allowed and throws again.
    finished_.get();
}

bool UsageRecorder::Write::isFinished() const { return isReady(finished_); }

UsageRecorder::UsageRecorder(UsageStatsStore store, MainExecutor mainExecutor)
    : store_(std::move(store)),
      calendar_(Calendar::current()),
      mainExecutor_(std::move(mainExecutor)),
      state_(std::make_shared<State>()) {}

UsageRecorder::~UsageRecorder() {
    const std::lock_guard lock(state_->mutex);
    // Batches that haven't been checked yet are now refused. A clear() still runs, since it asks
    // no question.
    state_->alive = false;
}

void UsageRecorder::setEnabled(bool enabled) {
    isEnabled_ = enabled;
    if (!enabled) discard();
}

void UsageRecorder::record(std::string_view text, const std::optional<std::string>& app, Date now) {
    if (!isEnabled_) return;
    if (app && std::find(UsageStatsStore::excludedApps.begin(), UsageStatsStore::excludedApps.end(), *app) !=
                   UsageStatsStore::excludedApps.end())
        return;
    const auto [han, words] = DayActivity::count(text);
    const bool countable = UsageStatsStore::isCountable(text);
    // Returns before the day is looked at, so a commit with nothing to count doesn't flush the old
    // day.
    if (han + words == 0 && !countable) return;

    std::string day = UsageStatsStore::dayKey(now, calendar_);
    if (pendingDay_ && *pendingDay_ != day) flush();  // the old day is written under its own key
    pendingDay_ = std::move(day);
    pendingActivity_.add(han, words, calendar_.components(now).hour, app);
    if (!countable) return;
    // Once the table is full, words already in it still count up and new ones are left out until a
    // flush empties it. The activity above is counted either way.
    const auto found = pending_.find(std::string(text));
    if (found != pending_.end()) ++found->second;
    else if (pending_.size() < maxPendingWords) pending_.emplace(text, 1);
}

std::optional<UsageRecorder::Write> UsageRecorder::flush() {
    if (pending_.empty() && pendingActivity_.commits == 0) return std::nullopt;
    if (!pendingDay_) return std::nullopt;
    UsageStatsStore::Counts counts = pending_;
    pending_.clear();  // keeps its buckets for the next words
    DayActivity activity = std::exchange(pendingActivity_, DayActivity());
    int64_t generation;
    {
        // The number is read now, not when the write runs: a batch flushed at generation 0 is
        // skipped if a discard() has raised it to 1 by then.
        const std::lock_guard lock(state_->mutex);
        generation = state_->generation;
    }
    return enqueueWrite(generation, [store = store_, counts = std::move(counts), activity = std::move(activity),
                                     day = *pendingDay_] {
        // A failed write loses its batch; nothing is retried, but the activity
        // is still tried when the counts failed, and the first error is reported.
        std::exception_ptr failure;
        try {
            store.merge(counts, day);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            store.mergeActivity(activity, day);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        if (failure) std::rethrow_exception(failure);
    });
}

void UsageRecorder::discard() {
    pending_.clear();
    pendingActivity_ = DayActivity();
    const std::lock_guard lock(state_->mutex);
    // Raised even when nothing is pending, since flushed batches may still be waiting in the
    // chain.
    ++state_->generation;
}

UsageRecorder::Write UsageRecorder::clear() {
    // Cancels the batches not yet checked. One already being written ends first, as the clearing
    // waits behind it in the chain.
    discard();
    return enqueueWrite(std::nullopt, [store = store_] { store.clear(); });
}

void UsageRecorder::answer(State& state, Check& check) {
    // The posted job and wait() can both reach the same check, and setting a promise twice would
    // throw.
    if (check.answered) return;
    check.answered = true;
    const std::lock_guard lock(state.mutex);
    check.answer.set_value(state.alive && state.generation == check.generation);
}

bool UsageRecorder::stillWanted(const std::weak_ptr<State>& state, int64_t generation,
                                const MainExecutor& mainExecutor) {
    const auto shared = state.lock();
    if (!shared) return false;
    if (!mainExecutor) {
        const std::lock_guard lock(shared->mutex);
        return shared->alive && shared->generation == generation;
    }
    // The owner's thread answers: its job, or its wait for a write, whichever comes first.
    auto check = std::make_shared<Check>(Check{.generation = generation});
    std::future<bool> answered = check->answer.get_future();
    {
        // Listed before the notification and before the job is posted, so an owner already blocked
        // in wait() finds the question and answers it.
        const std::lock_guard lock(shared->mutex);
        shared->checks.push_back(check);
    }
    shared->changed.notify_all();
    mainExecutor([state, check] {
        if (const auto shared = state.lock()) answer(*shared, *check);
    });
    check.reset();  // the job holds it alone: dropped unrun, it breaks the promise
    try {
        return answered.get();
    } catch (const std::future_error&) {
        return false;
    }
}

UsageRecorder::Write UsageRecorder::enqueueWrite(std::optional<int64_t> generation, std::function<void()> work) {
    std::promise<void> finished;
    std::shared_future<void> handle = finished.get_future().share();
    std::thread([previous = writeChain_, generation, state = std::weak_ptr<State>(state_), mainExecutor = mainExecutor_,
                 work = std::move(work), finished = std::move(finished)]() mutable {
        // Waits without get(), so the failure of an earlier write isn't rethrown here and doesn't
        // stop this one.
        if (previous) previous->wait();
        try {
            // A write that is no longer wanted finishes without an error, like one that succeeded.
            if (!generation || stillWanted(state, *generation, mainExecutor)) work();
            finished.set_value();
        } catch (const std::exception& error) {
            Log("usage").error(std::string("usage statistics not written: ") + error.what());
            finished.set_exception(std::current_exception());
        } catch (...) {
            finished.set_exception(std::current_exception());
        }
        // Passing through the mutex after the promise is set closes a gap: a waiter that has just
        // found the write unfinished is asleep by the time of the notification and can't miss it.
        if (const auto shared = state.lock()) {
            { const std::lock_guard lock(shared->mutex); }
            shared->changed.notify_all();
        }
    }).detach();
    writeChain_ = handle;
    return Write(std::move(handle), state_);
}

} // namespace tovi
