/*
 * Implements the test Dispatcher. main, mainAfter and global only enqueue under mutex_, and tests
 * run the queues by calling the run methods. Each task is popped under the lock and run outside
 * it, so a task can queue more work without deadlock and the same loop picks that work up. advance
 * takes delayed tasks by due time, then by enqueue order, and moves the manual clock to each due
 * time before running the task. coordinated uses its own recursive mutex, so coordinated sections
 * can nest on one thread.
 */
#include "DeterministicDispatcher.h"

#include <algorithm>

namespace mimora::test {

void DeterministicDispatcher::main(Task fn) {
    std::lock_guard lock(mutex_);
    main_.push_back(std::move(fn));
}

// The due time is now plus the delay in whole milliseconds, truncated: 1.9 s gives 1900 ms.
// nextOrder_ breaks ties between equal due times.
void DeterministicDispatcher::mainAfter(double seconds, Task fn) {
    std::lock_guard lock(mutex_);
    delayed_.push_back({clock_.now().addMSecs(static_cast<qint64>(seconds * 1000.0)), nextOrder_++,
                        std::move(fn)});
}

void DeterministicDispatcher::global(Qos qos, Task fn) {
    std::lock_guard lock(mutex_);
    global_.emplace_back(qos, std::move(fn));
}

// The recursive mutex lets fn call coordinated again on the same thread.
void DeterministicDispatcher::coordinated(const Task& fn) {
    std::lock_guard lock(coordination_);
    fn();
}

void DeterministicDispatcher::runMain() {
    for (;;) {
        Task fn;
        {
            std::lock_guard lock(mutex_);
            if (main_.empty())
                return;
            fn = std::move(main_.front());
            main_.pop_front();
        }
        fn();
    }
}

// Takes the first queued task of the matching quality of service, in FIFO order, and leaves the
// others queued. Main-thread work they posted runs at the end.
void DeterministicDispatcher::runGlobal(std::optional<Qos> only) {
    for (;;) {
        Task fn;
        {
            std::lock_guard lock(mutex_);
            const auto next = std::find_if(global_.begin(), global_.end(),
                                           [only](const auto& item) { return !only || item.first == *only; });
            if (next == global_.end())
                break;
            fn = std::move(next->second);
            global_.erase(next);
        }
        fn();
    }
    runMain();
}

// Loops because main tasks may queue global ones and the reverse. Delayed tasks are not run, so
// they stay pending.
void DeterministicDispatcher::drain() {
    while (pendingMain() > 0 || pendingGlobal() > 0) {
        runMain();
        runGlobal();
    }
}

void DeterministicDispatcher::advance(double seconds) {
    // The target is fixed from the clock at entry: advance(1.5) ends exactly 1500 ms later.
    const QDateTime target = clock_.now().addMSecs(static_cast<qint64>(seconds * 1000.0));
    for (;;) {
        runMain();
        Task fn;
        {
            std::lock_guard lock(mutex_);
            auto next = std::min_element(delayed_.begin(), delayed_.end(), [](const Delayed& a, const Delayed& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            // The list is searched again after each task, so a delayed task that a task schedules
            // inside the window also runs in this call.
            if (next == delayed_.end() || next->due > target)
                break;
            // The clock never moves back: a task already due runs at the current time.
            if (next->due > clock_.now())
                clock_.set(next->due);
            fn = std::move(next->fn);
            delayed_.erase(next);
        }
        fn();
    }
    // The clock always ends at the target, even when nothing fell due, and main work queued by the
    // last task then runs.
    clock_.set(target);
    runMain();
}

size_t DeterministicDispatcher::pendingMain() const {
    std::lock_guard lock(mutex_);
    return main_.size();
}

size_t DeterministicDispatcher::pendingGlobal() const {
    std::lock_guard lock(mutex_);
    return global_.size();
}

size_t DeterministicDispatcher::pendingDelayed() const {
    std::lock_guard lock(mutex_);
    return delayed_.size();
}

std::vector<Qos> DeterministicDispatcher::pendingGlobalQos() const {
    std::lock_guard lock(mutex_);
    std::vector<Qos> out;
    for (const auto& [qos, fn] : global_)
        out.push_back(qos);
    return out;
}

} // namespace mimora::test
