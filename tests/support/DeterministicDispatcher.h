#pragma once

#include "ManualClock.h"
#include "platform/Dispatcher.h"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace mimora::test {

// Queues every task; nothing runs until the test asks. Delayed main-thread work comes
// due against the manual clock, so `advance` moves time and runs what fell due, in order.
class DeterministicDispatcher final : public Dispatcher {
public:
    explicit DeterministicDispatcher(ManualClock& clock) : clock_(clock) {}

    void main(Task fn) override;
    void mainAfter(double seconds, Task fn) override;
    void global(Qos qos, Task fn) override;
    void coordinated(const Task& fn) override;

    // Runs queued main-thread tasks (and the ones they queue) until none is left.
    void runMain();
    // Runs queued background tasks (and the ones they queue), then the main-thread work
    // they queued. With `only`, tasks of other qualities of service stay queued.
    void runGlobal(std::optional<Qos> only = std::nullopt);
    // Runs everything queued, background and main, until the queues are empty.
    void drain();
    // Moves the clock forward, running delayed tasks at their due times.
    void advance(double seconds);

    size_t pendingMain() const;
    size_t pendingGlobal() const;
    size_t pendingDelayed() const;
    std::vector<Qos> pendingGlobalQos() const;

private:
    struct Delayed {
        QDateTime due;
        quint64 order;
        Task fn;
    };

    ManualClock& clock_;
    mutable std::mutex mutex_;
    std::deque<Task> main_;
    std::deque<std::pair<Qos, Task>> global_;
    std::vector<Delayed> delayed_;
    quint64 nextOrder_ = 0;
    std::recursive_mutex coordination_;
};

} // namespace mimora::test
