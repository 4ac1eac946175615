#pragma once

#include <QtGlobal>
#include <optional>

namespace mimora::launchctl {

// A process as the kernel knows it: a pid alone may be reused by another program after
// the first one ends, the pair of pid and start time is not.
struct ProcessIdentity {
    qint64 pid = 0;
    quint64 startTime = 0; // clock ticks after boot, field 22 of /proc/<pid>/stat

    bool operator==(const ProcessIdentity&) const = default;
};

// The identity of a process that exists (a zombie included); none when there is no such pid.
std::optional<ProcessIdentity> identifyProcess(qint64 pid);

// True while that very process runs; a zombie has ended.
bool isRunning(const ProcessIdentity& process);

// Asks the process and its process group to end (SIGTERM) and, once `graceMs` have
// passed, forces them (SIGKILL). True when it ended.
bool terminateProcess(const ProcessIdentity& process, int graceMs);

} // namespace mimora::launchctl
