/*
 * Maps how a service ended and its Restart= word to a restart decision, and keeps a sliding window
 * of recent start times for the start-rate limit.
 */
#include "RestartPolicy.h"

#include <csignal>

namespace mimora::launchctl {

bool endedCleanly(const ServiceEnd& end) {
    switch (end.kind) {
    case ServiceEnd::Kind::Exited:
        return end.code == 0;
    case ServiceEnd::Kind::Signalled:
        return end.code == SIGHUP || end.code == SIGINT || end.code == SIGTERM ||
               end.code == SIGPIPE;
    case ServiceEnd::Kind::Unknown:
        return false;
    }
    return false;
}

bool shouldRestart(const QString& restart, const ServiceEnd& end) {
    const bool clean = endedCleanly(end);
    // A crash by signal, or an end we could not see (treated as one).
    const bool uncleanSignal = !clean && end.kind != ServiceEnd::Kind::Exited;
    if (restart == QLatin1String("always"))
        return true;
    if (restart == QLatin1String("on-success"))
        return clean;
    if (restart == QLatin1String("on-failure"))
        return !clean;
    if (restart == QLatin1String("on-abnormal") || restart == QLatin1String("on-abort"))
        return uncleanSignal;
    // "no", and "on-watchdog": we run no watchdog.
    return false;
}

bool StartLimit::tryStart(qint64 nowMs) {
    // A non-positive interval or burst turns the limit off.
    if (intervalMs_ <= 0 || burst_ <= 0) {
        return true;
    }
    // Each refused attempt is not recorded. Example with intervalMs 10000 and burst 5: starts at
    // 0, 1, 2, 3 and 4 s are allowed, one at 5 s is refused, and one at 10 s succeeds because the
    // 0 s entry has aged out.
    while (!starts_.empty() && nowMs - starts_.front() >= intervalMs_)
        starts_.pop_front();
    if (static_cast<int>(starts_.size()) >= burst_)
        return false;
    starts_.push_back(nowMs);
    return true;
}

} // namespace mimora::launchctl
