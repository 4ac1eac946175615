/*
 * Runs outside programs synchronously under time limits, or detached. runTimed merges both output
 * channels into an OutputTail fed from waitForChild's callback. That callback also enforces the
 * total and silence limits by returning false. startInBackground starts a program that outlives
 * the call. Neither function starts anything once childrenStopped() is true.
 */
#include "TimedRun.h"

#include "OutputTail.h"
#include "platform/ChildProcess.h"

#include <QElapsedTimer>
#include <QProcess>

namespace mimora {

TimedResult runTimed(const QString& program, const QStringList& arguments, TimeLimits limits,
                     qsizetype keptOutput) {
    TimedResult result;
    if (childrenStopped())
        return result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The null device as standard input means a child that reads input gets end-of-file at once,
    // instead of waiting until the silence limit stops it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    // -1 waits with no time limit for the start to succeed or fail. A program that cannot start
    // returns with started false and no exit code.
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;

    QElapsedTimer sinceStart;
    QElapsedTimer sinceOutput;
    sinceStart.start();
    sinceOutput.start();
    // A limit of 0 or less is never reached. For example, silence 30 stops the child once 30000 ms
    // pass without a new chunk.
    const auto over = [](const QElapsedTimer& t, double seconds) {
        return seconds > 0 && static_cast<double>(t.elapsed()) >= seconds * 1000.0;
    };
    OutputTail output(keptOutput);
    const ChildEnd end = waitForChild(process, [&] {
        const QByteArray chunk = process.readAll();
        if (!chunk.isEmpty()) {
            output.append(chunk);
            sinceOutput.restart();
        }
        if (over(sinceStart, limits.total) || over(sinceOutput, limits.silence)) {
            result.timedOut = true;
            return false;
        }
        return true;
    });
    result.output = output.text();
    result.outputTruncated = output.truncated();
    // A crash, a timeout or a stop leaves exitCode empty, so a caller that compares it with 0
    // treats each of these as a failure.
    if (end == ChildEnd::finished && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

bool startInBackground(const QString& program, const QStringList& arguments) {
    if (childrenStopped())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace mimora
