#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <memory>

namespace mimora::test {

// Polls until `ready` holds; `ms` only bounds a wait whose condition never comes.
template <typename Predicate>
bool waitFor(Predicate ready, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (ready())
            return true;
        QThread::msleep(100);
    }
    return ready();
}

// A program the test started, ended with the test.
struct Background {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Background() {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(2000);
        }
    }
};

} // namespace mimora::test
