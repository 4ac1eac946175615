#pragma once

#include "Dispatcher.h"

#include <QObject>
#include <QThreadPool>
#include <mutex>

namespace mimora {

// Main-thread work goes through the event loop of `context`'s thread; background work
// goes to a thread pool.
class QtDispatcher final : public Dispatcher {
public:
    explicit QtDispatcher(QObject* context);
    ~QtDispatcher() override;

    void main(Task fn) override;
    void mainAfter(double seconds, Task fn) override;
    void global(Qos qos, Task fn) override;
    void coordinated(const Task& fn) override;

    // Waits at most `msecs` for the background work to end; true when it has.
    bool waitForBackground(int msecs);

private:
    QObject* context_;
    QThreadPool pool_;
    std::mutex coordination_;
};

} // namespace mimora
