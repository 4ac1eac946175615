// One Mimora per session: over a private session bus and, without one, over the lock and
// socket in the runtime folder; first between two objects here, then between two real
// processes of the application.

#include "app/SingleInstance.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace mimora;
using mimora::test::PrivateBus;
using mimora::test::TempHome;
using Role = SingleInstance::Role;

namespace {

// This points at a socket that does not exist, so SingleInstance finds no bus and falls back to
// the lock and socket. Using a fixed name reuses the same connection, which the test disconnects
// at its end.
QDBusConnection noBus() { return QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus"); }

// A real Mimora in a new home, drawn offscreen.
std::unique_ptr<QProcess> startMimora(const TempHome& home, const QString& busAddress) {
    // HOME and XDG_RUNTIME_DIR point into the temporary home, so each run gets its own runtime
    // folder. stderr is forwarded so the application's messages appear in the test output.
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(MIMORA_APP_PATH, {});
    return p;
}

// terminate() asks the process to end; a Mimora that ignores it fails the test after 10 seconds.
void stop(QProcess& p) {
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(10000)) << "a terminated Mimora did not end";
}

} // namespace

TEST(SingleInstance, SecondClaimOnTheBusHandsOverToTheFirst) {
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "dbus-daemon is not available";
    TempHome run;
    {
        SingleInstance first(QDBusConnection::connectToBus(bus.address, "first"), run.path());
        int shown = 0;
        QObject::connect(&first, &SingleInstance::activated, [&] { ++shown; });
        ASSERT_EQ(first.claim(), Role::first);

        // The second start waits for its answer, which this same thread gives meanwhile.
        SingleInstance second(QDBusConnection::connectToBus(bus.address, "second"), run.path());
        EXPECT_EQ(second.claim(), Role::handedOver);
        // The activated signal arrives through the event loop, which qWaitFor keeps running.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
    }
}

TEST(SingleInstance, WithoutABusTheLockKeepsOneAndTheSocketHandsOver) {
    TempHome run;
    SingleInstance first(noBus(), run.path() + "/run");
    int shown = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++shown; });
    ASSERT_EQ(first.claim(), Role::first);

    // This is atomic because another thread writes it. It starts as failed, so a claim that never
    // returns still shows up as a failure.
    std::atomic<Role> second{Role::failed};
    // The second claim blocks while it waits for an answer over the socket, so it runs on its own
    // thread while qWaitFor lets the first one accept the connection.
    std::thread start([&] { second = SingleInstance(noBus(), run.path() + "/run").claim(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
    start.join();
    EXPECT_EQ(second, Role::handedOver);

    // `mimora --search`: the query crosses over whole, spaces, quotes and line breaks included.
    QStringList searched;
    QObject::connect(&first, &SingleInstance::searchRequested, [&](const QString& q) { searched << q; });
    const QString query = "\"tax forms\" 2025\n税";
    std::thread search([&] { second = SingleInstance(noBus(), run.path() + "/run").claim(query); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !searched.isEmpty(); }, 5000));
    search.join();
    EXPECT_EQ(second, Role::handedOver);
    EXPECT_EQ(searched, QStringList{query});
    // A search only emits searchRequested, so shown is still 1 from the earlier hand-over.
    EXPECT_EQ(shown, 1) << "a search does not also show the popover";
    QDBusConnection::disconnectFromBus("no-bus");
}

TEST(SingleInstance, TwoRealStartsLeaveOneRunning) {
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address, "watcher");
    for (const bool withBus : {true, false}) {
        SCOPED_TRACE(withBus ? "session bus" : "no session bus");
        TempHome home;
        // Without the bus, the address names a missing socket inside the home, which drives the
        // real application onto the lock and socket in its runtime folder.
        const QString address = withBus ? bus.address : "unix:path=" + home.path() + "/no-bus";
        auto first = startMimora(home, address);
        ASSERT_TRUE(first->waitForStarted(5000));
        // The first instance holds its claim either through the registered bus name or through the
        // socket file in the runtime folder.
        const auto claimed = [&] {
            return withBus ? watcher.interface()->isServiceRegistered(SingleInstance::busName).value()
                           : QFile::exists(home.path() + "/run/mimora-instance.sock");
        };
        ASSERT_TRUE(QTest::qWaitFor(claimed, 20000));

        auto second = startMimora(home, address);
        // The second start must end by itself with exit code 0 after handing over, while the first
        // keeps running and keeps its claim.
        ASSERT_TRUE(second->waitForFinished(20000)) << "the second start kept running";
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(first->state(), QProcess::Running);
        EXPECT_TRUE(claimed());
        stop(*first);
    }
    QDBusConnection::disconnectFromBus("watcher");
}

// A QCoreApplication is needed for the event loop that qWaitFor, QProcess and the D-Bus
// connections depend on.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
