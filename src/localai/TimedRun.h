#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora {

// How long an outside program may take. A program that runs past `total` seconds, or
// prints nothing for `silence` seconds, is stopped; 0 means no such limit.
struct TimeLimits {
    double total = 0;
    double silence = 0;
};

// How much of a child's output is kept: its last bytes, however long it talks.
constexpr qsizetype kKeptChildOutput = 1024 * 1024;

struct TimedResult {
    QString output; // the tail of standard output and error merged; empty when not valid UTF-8
    bool outputTruncated = false; // earlier output was dropped
    bool started = false;
    bool timedOut = false;
    std::optional<int> exitCode; // none when it did not exit by itself
};

// Runs `program` with an argument vector, never through a shell, and waits for it within
// its limits. Its output never stops it: only the last `keptOutput` bytes are kept. The
// application stopping stops it as well.
TimedResult runTimed(const QString& program, const QStringList& arguments, TimeLimits limits,
                     qsizetype keptOutput = kKeptChildOutput);

// Starts `program` in the background, detached from the application, its output
// discarded; whether it started.
bool startInBackground(const QString& program, const QStringList& arguments);

} // namespace mimora
