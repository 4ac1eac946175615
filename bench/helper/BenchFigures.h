#pragma once

// Small measuring aids the helper's benchmarks share.
#include <QFile>
#include <QList>
#include <algorithm>
#include <chrono>
#include <sys/types.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace mimora::bench {

// CPU seconds (user and system) a live process has used so far.
inline double cpuSeconds(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line: 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct CpuSpell {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double percentOfCore() const { return 100.0 * cpuSeconds / wallSeconds; }
};

// What a process uses while left alone for `seconds`, after a short pause for what was
// in flight to end.
inline CpuSpell cpuOverSpell(pid_t pid, int seconds) {
    using Clock = std::chrono::steady_clock;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double before = cpuSeconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    CpuSpell spell;
    spell.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    spell.cpuSeconds = cpuSeconds(pid) - before;
    return spell;
}

inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[i];
}

} // namespace mimora::bench
