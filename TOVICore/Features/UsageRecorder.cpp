#include "TOVICore/Features/UsageRecorder.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace tovi {

UsageRecorder::UsageRecorder(UsageStatsStore store, MainExecutor mainExecutor)
    : store_(std::move(store)),
      calendar_(Calendar::current()),
      mainExecutor_(std::move(mainExecutor)),
      state_(std::make_shared<State>()) {}

UsageRecorder::~UsageRecorder() {
    const std::lock_guard lock(state_->mutex);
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
    if (han + words == 0 && !countable) return;

    std::string day = UsageStatsStore::dayKey(now, calendar_);
    if (pendingDay_ && *pendingDay_ != day) flush();  // the old day is written under its own key
    pendingDay_ = std::move(day);
    pendingActivity_.add(han, words, calendar_.components(now).hour, app);
    if (!countable) return;
    const auto found = pending_.find(std::string(text));
    if (found != pending_.end()) ++found->second;
    else if (pending_.size() < maxPendingWords) pending_.emplace(text, 1);
}

std::optional<std::shared_future<void>> UsageRecorder::flush() {
    if (pending_.empty() && pendingActivity_.commits == 0) return std::nullopt;
    if (!pendingDay_) return std::nullopt;
    UsageStatsStore::Counts counts = pending_;
    pending_.clear();  // keeps its buckets for the next words
    DayActivity activity = std::exchange(pendingActivity_, DayActivity());
    int64_t generation;
    {
        const std::lock_guard lock(state_->mutex);
        generation = state_->generation;
    }
    return enqueueWrite(generation, [store = store_, counts = std::move(counts), activity = std::move(activity),
                                     day = *pendingDay_] {
        // A failed write loses this batch; nothing is retried.
        try {
            store.merge(counts, day);
        } catch (...) {
        }
        try {
            store.mergeActivity(activity, day);
        } catch (...) {
        }
    });
}

void UsageRecorder::discard() {
    pending_.clear();
    pendingActivity_ = DayActivity();
    const std::lock_guard lock(state_->mutex);
    ++state_->generation;
}

std::shared_future<void> UsageRecorder::clear() {
    discard();
    return enqueueWrite(std::nullopt, [store = store_] { store.clear(); });
}

bool UsageRecorder::stillWanted(const std::weak_ptr<State>& state, int64_t generation,
                                const MainExecutor& mainExecutor) {
    const auto check = [state, generation] {
        const auto shared = state.lock();
        if (!shared) return false;
        const std::lock_guard lock(shared->mutex);
        return shared->alive && shared->generation == generation;
    };
    if (!mainExecutor) return check();
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> answered = answer->get_future();
    mainExecutor([answer, check] { answer->set_value(check()); });
    try {
        return answered.get();
    } catch (const std::future_error&) {  // the executor dropped the job unrun
        return false;
    }
}

std::shared_future<void> UsageRecorder::enqueueWrite(std::optional<int64_t> generation, std::function<void()> work) {
    std::promise<void> finished;
    std::shared_future<void> handle = finished.get_future().share();
    std::thread([previous = writeChain_, generation, state = std::weak_ptr<State>(state_), mainExecutor = mainExecutor_,
                 work = std::move(work), finished = std::move(finished)]() mutable {
        if (previous) previous->wait();
        if (!generation || stillWanted(state, *generation, mainExecutor)) work();
        finished.set_value();
    }).detach();
    writeChain_ = handle;
    return handle;
}

} // namespace tovi
