/*
 * Runs back-end commands as child processes and waits for them synchronously. One runner collects
 * their merged output as text; the other keeps only the exit code. Both return nothing once
 * childrenStopped() reports true. A separate helper accepts bytes only when they are valid UTF-8.
 */
#include "ProcessRunner.h"

#include "platform/ChildProcess.h"

#include <QProcess>
#include <QStringDecoder>

namespace mimora {

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Any invalid sequence makes the whole result none, unlike runProcess, which replaces it.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString runProcess(const QString& program, const QStringList& arguments) {
    if (childrenStopped())
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    // -1 waits with no time limit for the start.
    if (!process.waitForStarted(-1))
        return {};
    QByteArray output;
    // Drains output as it arrives and returns false once the collected output exceeds
    // kMaxChildOutput.
    const ChildEnd end = waitForChild(process, [&] {
        output += process.readAll();
        return output.size() <= kMaxChildOutput;
    });
    // Anything but a normal finish, including an overrun of the output limit, yields the empty
    // text.
    if (end != ChildEnd::finished)
        return {};
    // What is not UTF-8 (a file name in another encoding) becomes U+FFFD; the rest of
    // the answer is still read.
    return QString::fromUtf8(output);
}

std::optional<int> runProcessForStatus(const QString& program, const QStringList& arguments) {
    if (childrenStopped())
        return std::nullopt;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return std::nullopt;
    if (waitForChild(process) != ChildEnd::finished)
        return std::nullopt;
    // After a crash the exit code carries no meaning, so it counts as none.
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process.exitCode();
}

} // namespace mimora
