/*
 * Starts a dbus-daemon from a config written into its own temporary home, listening on a Unix
 * socket in that folder, and keeps the address the daemon prints. The policy lets any connection
 * own any name and send anywhere, so test peers can claim whatever bus names they play. The
 * destructor terminates the daemon.
 */
#include "support/PrivateBus.h"

#include <QStandardPaths>

namespace mimora::test {

bool PrivateBus::start() {
    const QString program = QStandardPaths::findExecutable("dbus-daemon");
    if (program.isEmpty())
        return false;
    const QString config = home.write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + home.path().toUtf8() + R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    // --nofork keeps the daemon as the process QProcess tracks, so terminate reaches it;
    // --print-address=1 writes the address to standard output.
    daemon.start(program, {"--config-file=" + config, "--nofork", "--print-address=1"});
    // Gives up if no output comes within 5 seconds.
    if (!daemon.waitForReadyRead(5000))
        return false;
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    return true;
}

PrivateBus::~PrivateBus() {
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace mimora::test
