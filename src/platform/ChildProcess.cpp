#include "ChildProcess.h"

#include <QProcess>
#include <atomic>

namespace mimora {

namespace {

std::atomic<bool> stopping{false};

// How long a wait lasts before the stop flag is looked at again; only while a child runs.
constexpr int kSliceMs = 50;
// What a child gets to finish its writes and exit after being told to stop.
constexpr int kGraceMs = 250;

} // namespace

void stopAllChildren() { stopping.store(true); }
bool childrenStopped() { return stopping.load(); }
void allowChildrenAgain() { stopping.store(false); }

void stopChild(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (process.waitForFinished(kGraceMs))
        return;
    process.kill();
    process.waitForFinished(-1);
}

ChildEnd waitForChild(QProcess& process, const std::function<bool()>& onOutput) {
    while (process.state() != QProcess::NotRunning) {
        if (childrenStopped()) {
            stopChild(process);
            return ChildEnd::stopped;
        }
        // A closed output channel makes waitForReadyRead return at once; the wait for the
        // exit then keeps this loop from spinning.
        if (!(onOutput && process.waitForReadyRead(kSliceMs)))
            process.waitForFinished(kSliceMs);
        if (onOutput && !onOutput()) {
            stopChild(process);
            return ChildEnd::refused;
        }
    }
    if (onOutput && !onOutput())
        return ChildEnd::refused;
    return ChildEnd::finished;
}

} // namespace mimora
