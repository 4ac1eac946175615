/*
 * Checks that PortalColorScheme reads the color-scheme key from the desktop portal's Settings
 * interface on a private bus. FakePortal answers Read with its scheme value wrapped twice in a
 * variant. The fake's default of 1 must come out as Preference::dark, and the test also requires
 * that exactly one group and key were asked for.
 */
#include "platform/linux/PortalColorScheme.h"

#include "PlatformApp.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"

#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::PrivateBus;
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
        // The inner QDBusVariant is wrapped in an outer one, so the client must unwrap two levels
        // to reach the number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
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
        // The preference arrives asynchronously after construction, so the test waits for it
        // rather than reading it at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == Preference::dark; }, 5000));
        EXPECT_EQ(portal.asked, QStringList{"org.freedesktop.appearance color-scheme"});

    }
    // Runs after the scope has destroyed the fake and the client, so no object still uses these
    // named connections.
    QDBusConnection::disconnectFromBus("mimora-theme");
    QDBusConnection::disconnectFromBus("fake-portal");
}

#include "PortalColorSchemeTest.moc"
