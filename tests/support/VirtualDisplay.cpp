#include "support/VirtualDisplay.h"

#include <QStandardPaths>

namespace mimora::test {

QString VirtualDisplay::start(const QString& screen) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return QStringLiteral("no Xvfb");
    // Xvfb writes the display number once it accepts connections; choosing a number here
    // from the sockets in /tmp would race another test doing the same.
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setStandardErrorFile(QProcess::nullDevice());
    // -noreset: by default the server resets when its last client leaves, and refuses
    // connections meanwhile; a test's tools come and go one at a time (xprop, xdotool), so a
    // window manager, tray or browser starting just then found the display refusing it.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server.waitForStarted(10000))
        return QStringLiteral("Xvfb did not start");
    while (!server.canReadLine()) {
        if (!server.waitForReadyRead(10000))
            return QStringLiteral("Xvfb did not say its display");
    }
    const QByteArray number = server.readLine().trimmed();
    bool ok = false;
    number.toInt(&ok);
    if (!ok)
        return QStringLiteral("Xvfb said no display number");
    display = QStringLiteral(":") + QString::fromLatin1(number);
    return {};
}

VirtualDisplay::~VirtualDisplay() {
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(3000))
        server.kill();
    server.waitForFinished(3000);
}

} // namespace mimora::test
