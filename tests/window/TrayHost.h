#pragma once

#include "Waiting.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace mimora::test {

// Whether trayer's panel is on the display `env` names.
inline bool trayPanelShown(const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("xwininfo", {"-root", "-tree"});
    p.waitForFinished(10000);
    return p.readAllStandardOutput().contains("(\"panel\" \"trayer\")");
}

// Starts a tray host (trayer) on the display `env` names and waits until its panel shows;
// empty then, else what went wrong. Should it end without a panel, it is started again, as
// a session would, up to three times; it gets as long as a busy machine needs.
inline QString startTrayHost(Background& tray, const QProcessEnvironment& env) {
    tray.process->setProcessEnvironment(env);
    tray.process->setProcessChannelMode(QProcess::MergedChannels);
    const auto runs = [&] { return tray.process->state() != QProcess::NotRunning && !tray.process->waitForFinished(10); };
    QString ended;
    for (int tries = 0; tries < 3 && !trayPanelShown(env); ++tries) {
        tray.process->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                                       "--heighttype", "pixel", "--height", "28"});
        if (!tray.process->waitForStarted())
            return QStringLiteral("trayer did not start");
        if (!waitFor([&] { return trayPanelShown(env) || !runs(); }, 60000))
            return QStringLiteral("trayer neither showed its panel nor ended");
        if (!trayPanelShown(env))
            ended += QString::fromUtf8(tray.process->readAll());
    }
    return trayPanelShown(env) ? QString() : QStringLiteral("trayer ended each time: ") + ended;
}

} // namespace mimora::test
