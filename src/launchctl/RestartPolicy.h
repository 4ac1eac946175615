#pragma once

#include <QString>
#include <deque>

namespace mimora::launchctl {

// How a service's process ended, as far as its watcher could see. A process the watcher
// did not start itself (it took over after its own restart) ends without a known status.
struct ServiceEnd {
    enum class Kind { Exited, Signalled, Unknown };
    Kind kind = Kind::Unknown;
    int code = 0; // the exit status, or the signal number

    static ServiceEnd exited(int status) { return {Kind::Exited, status}; }
    static ServiceEnd signalled(int signal) { return {Kind::Signalled, signal}; }
    static ServiceEnd unknown() { return {}; }
};

// systemd's clean ends: exit status 0, or SIGHUP, SIGINT, SIGTERM or SIGPIPE.
bool endedCleanly(const ServiceEnd& end);

// Whether systemd's Restart= word brings the service back after this end. An unknown end
// counts as a crash: every stop we are asked for ends the watcher before the service, so
// a watched service that ends by itself has failed.
bool shouldRestart(const QString& restart, const ServiceEnd& end);

// systemd's start-rate limit: at most `burst` starts within any `intervalMs`.
class StartLimit {
public:
    StartLimit(qint64 intervalMs, int burst) : intervalMs_(intervalMs), burst_(burst) {}
    // Counts a start at `nowMs` (a monotonic clock) when the limit allows it.
    bool tryStart(qint64 nowMs);

private:
    qint64 intervalMs_;
    int burst_;
    std::deque<qint64> starts_;
};

} // namespace mimora::launchctl
