#include "InstallerProcess.h"

#include "InstallerLineBuffer.h"

#include "platform/ChildProcess.h"

#include <QProcess>

namespace mimora {

namespace {

constexpr qsizetype kMaxErrorBytes = 64 * 1024;

} // namespace

InstallerOutcome runInstallerProcess(const QString& program, const QStringList& args,
                                     const std::function<void(const QString&)>& onLine) {
    InstallerOutcome outcome;
    if (childrenStopped()) {
        outcome.launchError = QStringLiteral("Mimora is quitting");
        return outcome;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        outcome.launchError = process.errorString();
        return outcome;
    }

    InstallerLineBuffer lines;
    QByteArray errorBytes;
    const auto take = [&] {
        for (const QString& line : lines.append(process.readAllStandardOutput()))
            onLine(line);
        errorBytes += process.readAllStandardError();
    };
    // Wakes on every piece of standard output; standard error is buffered by QProcess
    // meanwhile and collected on each wake-up. Only the end of standard error is kept:
    // a failure is told last.
    const ChildEnd end = waitForChild(process, [&] {
        take();
        if (errorBytes.size() > kMaxErrorBytes)
            errorBytes.remove(0, errorBytes.size() - kMaxErrorBytes);
        return true;
    });
    if (end == ChildEnd::stopped) {
        outcome.exitStatus = -1;
        return outcome;
    }

    if (const QString rest = lines.rest(); !rest.isEmpty())
        onLine(rest);

    // Invalid bytes in the error text are dropped rather than failing the whole message.
    outcome.errorOutput = QString::fromUtf8(errorBytes).remove(QChar::ReplacementCharacter);
    outcome.exitStatus = process.exitCode();
    return outcome;
}

} // namespace mimora
