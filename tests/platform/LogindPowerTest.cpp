/*
 * Tests LogindPower, which turns logind's PrepareForSleep signal into willSleep and didWake and
 * keeps a sleep delay lock. With no bus, on an explicit connection or on the system bus, it must
 * stay silent: no events, no lock and no Qt warnings. With a private dbus-daemon serving
 * FakeLogind as org.freedesktop.login1, the test walks one full cycle. A lock is taken, and
 * willSleep runs while that lock is still held. The lock is then let go, and after didWake a new
 * lock is taken. The fake keeps the read end of each lock's pipe, so the test can see when the
 * lock is released.
 */
#include "platform/linux/LogindPower.h"

#include "PlatformApp.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

using namespace mimora;
using mimora::test::TempHome;

namespace {

// Every test calls this first, so the shared QCoreApplication exists before any D-Bus connection
// or event wait.
QCoreApplication& app() { return mimora::test::platformApp(); }

// Counts each signal and records their order; one Events object can watch several Power objects at
// once.
struct Events {
    int willSleep = 0;
    int didWake = 0;
    QStringList order;

    void watch(Power& power) {
        // The comma operator lets each lambda bump the counter and append to the order in one
        // statement.
        QObject::connect(&power, &Power::willSleep, [this] { ++willSleep, order << "sleep"; });
        QObject::connect(&power, &Power::didWake, [this] { ++didWake, order << "wake"; });
    }
};

// Collects Qt's warnings while alive, so a test can insist there were none.
class WarningCatcher {
public:
    // Keeps the handler it replaced and restores it on destruction; the list is static because the
    // handler is a plain function with no object.
    WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::handle); }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    static QStringList& messages() {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Debug and info output is ignored; warnings and anything more severe are recorded.
        if (type != QtDebugMsg && type != QtInfoMsg)
            messages() << text;
    }
    QtMessageHandler previous_;
};

// Stands in for logind on a private bus: hands out delay locks as pipes whose other end
// the test keeps, so it can see when the lock is let go.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Only the read ends are closed here; each write end went out in a D-Bus reply.
    ~FakeLogind() override {
        for (int fd : readEnds)
            ::close(fd);
    }
    QList<int> readEnds;
    QStringList modes;

    // True while someone still holds the write end of lock `i`.
    bool lockHeld(int i) const {
        // A zero-timeout poll returns 0 while nothing is readable; once every copy of the write
        // end is closed, the read end reports hang-up and poll returns 1.
        pollfd p{readEnds[i], POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&,
                                    const QString& mode) {
        // Records e.g. "sleep/delay", so the test can check what kind of lock was asked for and
        // how many times.
        modes << what + "/" + mode;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        readEnds << fds[0];
        // QDBusUnixFileDescriptor duplicates the descriptor, so closing the local write end leaves
        // the reply's copy as the only holder of the lock.
        QDBusUnixFileDescriptor lock(fds[1]);
        ::close(fds[1]);
        return lock;
    }
};

} // namespace

TEST(LogindPower, WithoutABusThereAreNoEventsAndNoError) {
    app();
    WarningCatcher warnings;
    // The list is static and shared by every catcher, so it is cleared before this test's checks.
    WarningCatcher::messages().clear();
    TempHome home;
    // Connecting to a socket path that does not exist gives a connection that reports not
    // connected.
    const QDBusConnection noBus =
        QDBusConnection::connectToBus("unix:path=" + home.path() + "/no-such-bus", "mimora-no-bus");
    ASSERT_FALSE(noBus.isConnected());

    // The production default, the system bus, pointed where no bus is.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home.path().toUtf8() + "/no-system-bus");
    LogindPower onSystemBus;
    LogindPower power(noBus);
    Events events;
    events.watch(power);
    events.watch(onSystemBus);
    // Lets queued work run, so that any late event or warning would show up in the checks below.
    QTest::qWait(50);

    EXPECT_FALSE(power.isListening());
    EXPECT_FALSE(onSystemBus.isListening());
    EXPECT_FALSE(power.holdsDelayLock());
    EXPECT_EQ(events.order, QStringList());
    EXPECT_EQ(WarningCatcher::messages(), QStringList());
    // Named connections stay registered until removed; removing this one frees the name for later
    // tests.
    QDBusConnection::disconnectFromBus("mimora-no-bus");
}

TEST(LogindPower, ForwardsPrepareForSleepAndLetsGoOfItsDelayLock) {
    app();
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";

    TempHome home;
    // The bus listens in the temporary folder, and its permissive policy lets the fake claim
    // logind's well-known name.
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
    QProcess bus;
    // --print-address=1 writes the bus address to stdout, which waitForReadyRead and readLine then
    // pick up.
    bus.start(daemon, {"--config-file=" + config, "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForReadyRead(5000)) << "dbus-daemon did not start";
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();

    {
        QDBusConnection logindSide = QDBusConnection::connectToBus(address, "fake-logind");
        ASSERT_TRUE(logindSide.isConnected());
        FakeLogind logind;
        ASSERT_TRUE(logindSide.registerService("org.freedesktop.login1"));
        ASSERT_TRUE(logindSide.registerObject("/org/freedesktop/login1", &logind,
                                              QDBusConnection::ExportAllSlots));

        QDBusConnection appSide = QDBusConnection::connectToBus(address, "mimora-app");
        LogindPower power(appSide);
        Events events;
        events.watch(power);
        EXPECT_TRUE(power.isListening());

        // The lock is requested asynchronously after construction, so the test waits for it
        // instead of checking at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return power.holdsDelayLock(); }, 5000));
        EXPECT_EQ(logind.modes, QStringList{"sleep/delay"});
        EXPECT_TRUE(logind.lockHeld(0));

        const auto prepare = [&](bool start) {
            QDBusMessage signal = QDBusMessage::createSignal(
                "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
            signal << start;
            logindSide.send(signal);
        };

        bool lockHeldWhileSleepHandled = false;
        // Connected after events.watch, this captures whether the lock was still held at the
        // moment willSleep was handled.
        QObject::connect(&power, &Power::willSleep,
                         [&] { lockHeldWhileSleepHandled = logind.lockHeld(0); });
        prepare(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.willSleep == 1; }, 5000));
        EXPECT_TRUE(lockHeldWhileSleepHandled);
        // The lock is released only after willSleep has been handled, which the hang-up on pipe 0
        // shows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.lockHeld(0); }, 5000));
        EXPECT_FALSE(power.holdsDelayLock());

        prepare(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.didWake == 1; }, 5000));
        // Awake again: a fresh lock for the next sleep.
        EXPECT_TRUE(QTest::qWaitFor([&] { return power.holdsDelayLock(); }, 5000));
        // A second Inhibit call means a second pipe, so lock 1 is the fresh one.
        EXPECT_EQ(logind.modes.size(), 2);
        EXPECT_TRUE(logind.lockHeld(1));
        EXPECT_EQ(events.order, QStringList({"sleep", "wake"}));
    }
    QDBusConnection::disconnectFromBus("mimora-app");
    QDBusConnection::disconnectFromBus("fake-logind");
    // Stops the private daemon only after both named connections to it are removed.
    bus.terminate();
    bus.waitForFinished(5000);
}

#include "LogindPowerTest.moc"
