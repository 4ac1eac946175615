#include "platform/linux/PortalColorScheme.h"

#include "PlatformApp.h"
#include "support/TempHome.h"

#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;
using Preference = ColorSchemeSource::Preference;

namespace {

// The desktop portal's settings on a private bus, answering Read as the portal does: a
// variant inside a variant.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
    QStringList asked;

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key) {
        asked << group + " " + key;
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// A private session bus for the test's life.
struct PrivateBus {
    TempHome home;
    QProcess daemon;
    QString address;

    bool start() {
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
        daemon.start(program, {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!daemon.waitForReadyRead(5000))
            return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return true;
    }
    ~PrivateBus() {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

} // namespace

TEST(PortalColorScheme, ReadsThePreferenceFromThePortal) {
    mimora::test::platformApp();
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "dbus-daemon is not available";
    {
        QDBusConnection portalSide = QDBusConnection::connectToBus(bus.address, "fake-portal");
        FakePortal portal;
        ASSERT_TRUE(portalSide.registerService("org.freedesktop.portal.Desktop"));
        ASSERT_TRUE(portalSide.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));

        QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, "mimora-theme");
        PortalColorScheme scheme(appSide);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == Preference::dark; }, 5000));
        EXPECT_EQ(portal.asked, QStringList{"org.freedesktop.appearance color-scheme"});

    }
    QDBusConnection::disconnectFromBus("mimora-theme");
    QDBusConnection::disconnectFromBus("fake-portal");
}

#include "PortalColorSchemeTest.moc"
