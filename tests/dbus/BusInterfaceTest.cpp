// The application's interface on a private session bus, as a script sees it: a client
// connection of its own reads the properties, calls the methods and listens for
// PropertiesChanged, while the real manager sits behind the single-instance object.

#include "app/SingleInstance.h"
#include "dbus/ManagerBusControl.h"
#include "dbus/MimoraBusInterface.h"
#include "state/MimoraManager.h"
#include "support/ManagerEnv.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace mimora;
using namespace mimora::test;

namespace {

// Name, path and interface come from the production classes, so the client addresses exactly what
// a script would.
const QString kName = SingleInstance::busName;
const QString kPath = SingleInstance::objectPath;
const QString kInterface = MimoraBusInterface::interfaceName;
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Collects PropertiesChanged signals of the interface.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // One map per received signal, in arrival order.
    std::vector<QVariantMap> changes;
public Q_SLOTS:
    // Signals for other interfaces on the same object are ignored.
    void changed(const QString& interface, const QVariantMap& values, const QStringList&) {
        if (interface == kInterface)
            changes.push_back(values);
    }
};

// Mimora claimed on the private bus with its manager attached, and a client of its own.
struct BusFixture {
    // Declared first so it is destroyed last, after everything that talks over it.
    PrivateBus bus;
    ManagerEnv env;
    std::unique_ptr<MimoraManager> manager;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<ManagerBusControl> control;
    // Starts as an unnamed, unconnected connection; start() replaces it with the client link.
    QDBusConnection client{QString()};
    // Counters and the query list are filled by the action callbacks given to ManagerBusControl.
    int popovers = 0;
    int syncs = 0;
    int activations = 0;
    QStringList searches;

    // Returns false, which makes the test skip, when the bus cannot start, when this instance does
    // not claim the name as first, or when the client cannot connect.
    bool start() {
        if (!bus.start())
            return false;
        manager = std::make_unique<MimoraManager>(env.services());
        // The instance gets its own connection named "app" and a run directory under the temporary
        // home.
        instance = std::make_unique<SingleInstance>(QDBusConnection::connectToBus(bus.address, "app"),
                                                    env.home.path() + "/run");
        if (instance->claim() != SingleInstance::Role::first || !instance->busInterface())
            return false;
        QObject::connect(instance.get(), &SingleInstance::activated, [this] { ++activations; });
        // Attaches the manager to the instance's bus interface. The three actions count popovers
        // and syncs and record each search query.
        control = std::make_unique<ManagerBusControl>(*manager, *instance->busInterface(),
                                                      ManagerBusControl::Actions{[this] { ++popovers; },
                                                                                 [this] { ++syncs; },
                                                                                 [this](const QString& q) {
                                                                                     searches << q;
                                                                                 }});
        client = QDBusConnection::connectToBus(bus.address, "client");
        return client.isConnected();
    }

    // Control goes before the instance whose interface it refers to, and both go before their
    // named connections are closed.
    ~BusFixture() {
        control.reset();
        instance.reset();
        QDBusConnection::disconnectFromBus("app");
        QDBusConnection::disconnectFromBus("client");
    }

    // One call, answered while this thread keeps serving the application.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(kName, kPath, interface, method);
        message.setArguments(args);
        // The service answers on this same thread, so the call is made asynchronously and qWaitFor
        // keeps the event loop running until the reply arrives.
        QDBusPendingCall pending = client.asyncCall(message, 5000);
        // The 6 s wait outlasts the 5 s call timeout, so a timeout comes back as an error reply
        // rather than a hang.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000)) << method.toStdString();
        return pending.reply();
    }
    QDBusMessage callMimora(const QString& method, const QVariantList& args = {}) {
        return call(kInterface, method, args);
    }
    QVariantMap allProperties() {
        const QDBusMessage reply = call(kProperties, "GetAll", {kInterface});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // GetAll returns an a{sv} wrapped in a QDBusArgument, which qdbus_cast unpacks into a map;
        // a reply with no arguments gives an empty map.
        return reply.arguments().isEmpty() ? QVariantMap{}
                                           : qdbus_cast<QVariantMap>(reply.arguments().first());
    }
};

// Declares the fixture in the test's own scope and skips the test when start() fails.
#define START_OR_SKIP(f)                                                                           \
    BusFixture f;                                                                                  \
    if (!f.start())                                                                                \
    GTEST_SKIP() << "dbus-daemon is not available"

} // namespace

TEST(BusInterface, PropertiesShowTheManagersState) {
    START_OR_SKIP(f);
    f.manager->setSessionCount(12);
    f.manager->setRecentSessionCount(3);
    f.manager->setPins(PinList(2));
    f.manager->setIsCaptureConnecting(false);
    f.manager->setIsCapturing(true);
    // The property is expected to carry the same count of seconds back as an integer.
    const QDateTime exported = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    f.manager->setObsidianLastExported(exported);

    const QVariantMap p = f.allProperties();
    EXPECT_EQ(p.value("CaptureState").toString(), "capturing");
    EXPECT_EQ(p.value("Paused").toBool(), false);
    // Zero expiry while not paused.
    EXPECT_EQ(p.value("PauseExpiresAt").toLongLong(), 0);
    EXPECT_EQ(p.value("SessionCount").toInt(), 12);
    EXPECT_EQ(p.value("RecentSessionCount").toInt(), 3);
    EXPECT_EQ(p.value("PinCount").toInt(), 2);
    EXPECT_EQ(p.value("ObsidianLastExported").toLongLong(), 1'800'000'000);

    // What `busctl introspect` shows: read-only properties, and methods whose signature
    // is only what a caller passes.
    const QDBusMessage xml = f.call("org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage);
    const QString introspection = xml.arguments().first().toString();
    // Exported as a read-only string property.
    EXPECT_TRUE(introspection.contains(R"(<property name="CaptureState" type="s" access="read"/>)"));
    EXPECT_TRUE(introspection.contains(R"(<method name="Pause">
      <arg name="duration" type="s" direction="in"/>
    </method>)")) << introspection.toStdString();

    // One property alone, as `busctl get-property` asks for it.
    const QDBusMessage one = f.call(kProperties, "Get", {kInterface, "SessionCount"});
    ASSERT_EQ(one.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(qdbus_cast<QDBusVariant>(one.arguments().first()).variant().toInt(), 12);
}

TEST(BusInterface, PauseAndResumeChangeStateAndAnnounceIt) {
    START_OR_SKIP(f);
    ChangeListener listener;
    // Subscribes on the client's own connection with a slot signature matching the s, a{sv}, as
    // arguments of PropertiesChanged.
    ASSERT_TRUE(f.client.connect(kName, kPath, kProperties, "PropertiesChanged", &listener,
                                 SLOT(changed(QString, QVariantMap, QStringList))));

    const QDBusMessage paused = f.callMimora("Pause", {"30m"});
    ASSERT_EQ(paused.type(), QDBusMessage::ReplyMessage) << paused.errorMessage().toStdString();
    EXPECT_TRUE(f.manager->isPaused());
    // "30m" is 1800 s after the environment's clock.
    const qint64 end = f.env.clock.now().toSecsSinceEpoch() + 1800;
    EXPECT_EQ(f.manager->pauseExpiresAt()->toSecsSinceEpoch(), end);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.changes.empty(); }, 5000));
    QVariantMap seen;
    // Changes may arrive spread over several signals, so they are merged, later values overwriting
    // earlier ones.
    for (const QVariantMap& change : listener.changes)
        seen.insert(change);
    EXPECT_EQ(seen.value("Paused").toBool(), true);
    EXPECT_EQ(seen.value("CaptureState").toString(), "paused");
    EXPECT_EQ(seen.value("PauseExpiresAt").toLongLong(), end);
    EXPECT_TRUE(seen.value("PauseStatusText").toString().startsWith("Resuming in "));
    // Only what moved is announced.
    EXPECT_FALSE(seen.contains("SessionCount"));

    // Cleared so that only signals sent after Resume are examined.
    listener.changes.clear();
    ASSERT_EQ(f.callMimora("Resume").type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(f.manager->isPaused());
    // Waits for a change that carries Paused as false.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QVariantMap& change : listener.changes)
                if (change.contains("Paused") && !change.value("Paused").toBool())
                    return true;
            return false;
        },
        5000));
}

TEST(BusInterface, MethodsReachTheApplication) {
    START_OR_SKIP(f);
    // The export file has to exist; the bad-call test shows a missing path is refused.
    const QString export_ = f.env.home.write("Downloads/chatgpt.zip", "zip");

    EXPECT_EQ(f.callMimora("Import", {"chatgpt", export_}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(f.manager->activeImportSource, std::optional<QString>("chatgpt"));

    // A vault path is published first, since without one SyncObsidianNow fails with the
    // unavailable error.
    f.manager->publishObsidianVaultPath(f.env.home.path() + "/Vault");
    EXPECT_EQ(f.callMimora("SyncObsidianNow").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(f.syncs, 1);

    EXPECT_EQ(f.callMimora("ShowPopover").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(f.popovers, 1);
    EXPECT_EQ(f.callMimora("Activate").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(f.activations, 1);

    // Quotes and non-ASCII text pass through unchanged and an empty query is accepted, yet neither
    // call opens the popover.
    EXPECT_EQ(f.callMimora("ShowSearch", {"\"sourdough starter\" 設計"}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(f.callMimora("ShowSearch", {""}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(f.searches, (QStringList{"\"sourdough starter\" 設計", ""}));
    EXPECT_EQ(f.popovers, 1);

    // A second `mimora --search` hands its query to this one over the bus.
    {
        // A second instance on its own connection and run directory finds the name taken and
        // forwards its query instead of claiming. The block ends it before its connection is
        // closed.
        SingleInstance second(QDBusConnection::connectToBus(f.bus.address, "second"), f.env.home.path() + "/run2");
        EXPECT_EQ(second.claim(QString("tax forms")), SingleInstance::Role::handedOver);
    }
    QDBusConnection::disconnectFromBus("second");
    EXPECT_EQ(f.searches.value(2), "tax forms");
    // Handing over a search does not count as an activation.
    EXPECT_EQ(f.activations, 1);

    // Resume without a pause must not switch on a capture the user switched off.
    EXPECT_EQ(f.callMimora("Resume").type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(f.manager->isCapturing());
}

TEST(BusInterface, BadCallsGetAClearErrorAndChangeNothing) {
    START_OR_SKIP(f);
    // Error names are compared as strings, here the standard invalid-arguments name.
    const QString invalid = QDBusError::errorString(QDBusError::InvalidArgs);
    struct Case {
        QString interface, method;
        QVariantList args;
        QString error;    // expected error name
        QString mentions; // a piece of the expected message
    };
    const std::vector<Case> cases = {
        {kInterface, "Pause", {"45m"}, invalid, "\"45m\""},
        {kInterface, "Pause", {""}, invalid, "\"30m\", \"1h\" or \"indefinitely\""},
        {kInterface, "Pause", {1800}, QDBusError::errorString(QDBusError::UnknownMethod), "Pause"},
        {kInterface, "Import", {"myspace", "/tmp"}, invalid, "\"myspace\""},
        {kInterface, "Import", {"chatgpt", "--help"}, invalid, "absolute"},
        {kInterface, "Import", {"chatgpt", "/no/such/export.zip"}, invalid, "/no/such/export.zip"},
        {kInterface, "SyncObsidianNow", {}, kBusErrorUnavailable, "Set an Obsidian vault first"},
        {kInterface, "ShowSearch", {QString(1001, 'x')}, invalid, "at most 1000 characters"},
        {kInterface, "ShowSearch", {7}, QDBusError::errorString(QDBusError::UnknownMethod), "ShowSearch"},
        {kProperties, "Set", {kInterface, "Paused", QVariant::fromValue(QDBusVariant(true))}, "", ""},
    };
    for (const Case& c : cases) {
        const QDBusMessage reply = f.call(c.interface, c.method, c.args);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(reply.errorName(), c.error) << c.method.toStdString();
        }
        EXPECT_TRUE(reply.errorMessage().contains(c.mentions))
            << c.method.toStdString() << ": " << reply.errorMessage().toStdString();
    }
    // No refused call may leave a trace in the manager or in the search list.
    EXPECT_FALSE(f.manager->isPaused());
    EXPECT_FALSE(f.manager->activeImportSource.has_value());
    EXPECT_TRUE(f.searches.isEmpty());

    // Before the application is attached, only showing the running instance answers.
    f.control.reset();
    const QDBusMessage early = f.callMimora("Pause", {"1h"});
    EXPECT_EQ(early.errorName(), kBusErrorNotReady);
    EXPECT_FALSE(f.manager->isPaused());
    // Activate still answers without the manager attached.
    EXPECT_EQ(f.callMimora("Activate").type(), QDBusMessage::ReplyMessage);
}

// A QCoreApplication has to exist before any test, for the D-Bus connections and for the event
// processing qWaitFor relies on.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "BusInterfaceTest.moc"
