#pragma once

#include "support/TempHome.h"

#include <QProcess>
#include <QString>

namespace mimora::test {

// A session bus of the test's own (dbus-daemon in a temporary folder), for the life of the
// object: D-Bus peers are played on it without touching the user's bus.
struct PrivateBus {
    TempHome home;
    QProcess daemon;
    QString address;

    // False when dbus-daemon is missing or did not say where it listens.
    bool start();
    ~PrivateBus();
};

} // namespace mimora::test
