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

struct TimedResult {
    QString output; // standard output and error merged; empty when not valid UTF-8
    bool started = false;
    bool timedOut = false;
    std::optional<int> exitCode; // none when it did not exit by itself
};

// Runs `program` with an argument vector, never through a shell, and waits for it within
// its limits. The application stopping stops it as well.
TimedResult runTimed(const QString& program, const QStringList& arguments, TimeLimits limits);

// Starts `program` in the background, detached from the application, its output
// discarded; whether it started.
bool startInBackground(const QString& program, const QStringList& arguments);

} // namespace mimora
