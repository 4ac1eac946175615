#pragma once

#include <functional>

namespace mimora {

// Quality of service of background work; production maps each onto thread priorities.
enum class Qos { background, utility, userInitiated };

// The application's queues: the main thread, delayed work on it, a pool of background
// workers, and one serial coordination lock for the background-job flags.
class Dispatcher {
public:
    using Task = std::function<void()>;
    virtual ~Dispatcher() = default;

    virtual void main(Task fn) = 0;
    virtual void mainAfter(double seconds, Task fn) = 0;
    virtual void global(Qos qos, Task fn) = 0;
    // Runs fn synchronously while holding the coordination lock.
    virtual void coordinated(const Task& fn) = 0;
};

} // namespace mimora
