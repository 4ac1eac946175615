#pragma once

#include <QProcess>
#include <QString>

namespace mimora::test {

// An X server of the test's own (Xvfb), for the life of the object. The server picks a free
// display number itself and says which: tests running side by side never land on one
// display, where each would see the other's windows and accessibility bus.
struct VirtualDisplay {
    QProcess server;
    QString display; // ":N" once started

    // An empty string when the server listens, else what went wrong.
    QString start(const QString& screen = QStringLiteral("1024x768x24"));
    ~VirtualDisplay();
};

} // namespace mimora::test
