#include "QtDispatcher.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace mimora {

QtDispatcher::QtDispatcher(QObject* context) : context_(context) {
    // Blocking work (child processes, socket exchanges) waits most of its time; a few
    // more threads than cores keeps one slow helper from starving the refresh.
    pool_.setMaxThreadCount(8);
}

QtDispatcher::~QtDispatcher() { pool_.waitForDone(); }

bool QtDispatcher::waitForBackground(int msecs) { return pool_.waitForDone(msecs); }

void QtDispatcher::main(Task fn) {
    QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
}

void QtDispatcher::mainAfter(double seconds, Task fn) {
    const int ms = static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0));
    QTimer::singleShot(ms, context_, std::move(fn));
}

void QtDispatcher::global(Qos qos, Task fn) {
    const int priority = qos == Qos::background ? 0 : qos == Qos::utility ? 1 : 2;
    pool_.start(
        [qos, fn = std::move(fn)] {
            QThread::currentThread()->setPriority(qos == Qos::background ? QThread::LowPriority
                                                  : qos == Qos::utility ? QThread::NormalPriority
                                                                        : QThread::HighPriority);
            fn();
        },
        priority);
}

void QtDispatcher::coordinated(const Task& fn) {
    std::lock_guard lock(coordination_);
    fn();
}

} // namespace mimora
