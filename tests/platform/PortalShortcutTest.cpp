/*
 * Tests PortalShortcut against a fake GlobalShortcuts portal on a private bus. FakeShortcutPortal
 * is a QDBusVirtualObject, so it receives raw messages and builds the session and request paths
 * from the caller's unique name and the tokens it sent. For every call it sends a reply carrying
 * the request path, then a Response signal whose code is `answer`. The test binds one shortcut,
 * presses an unrelated id and then its own, sets `answer` to 1 to see a refusal, and finally
 * starts a shortcut on a connection where no portal is registered.
 */
#include "platform/linux/PortalShortcut.h"

#include "PlatformApp.h"
#include "support/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusVirtualObject>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::PrivateBus;

namespace {

// The desktop portal's global shortcuts on a private bus, answering as the portal does:
// each call returns its request's path, and the answer comes as that request's Response.
// Messages are taken whole, as the portal takes them, so any shape the client sends is seen.
class FakeShortcutPortal : public QDBusVirtualObject {
public:
    // The connection used for every reply and signal the fake sends.
    QDBusConnection bus;
    uint answer = 0; // 0 yes, 1 the user cancelled
    QString session;
    QStringList bound; // "id description trigger"

    explicit FakeShortcutPortal(QDBusConnection connection) : bus(std::move(connection)) {}

    void press(const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.GlobalShortcuts", "Activated");
        // Activated carries the session path, the shortcut id, a fixed number and an empty options
        // map.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap{};
        bus.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        // Returning false leaves messages for other interfaces unhandled.
        if (message.interface() != "org.freedesktop.portal.GlobalShortcuts")
            return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == "CreateSession" && args.size() == 1) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args[0]);
            // senderPart turns a unique name such as ":1.42" into "1_42", giving e.g.
            // /org/freedesktop/portal/desktop/session/1_42/<token>.
            session = "/org/freedesktop/portal/desktop/session/" + senderPart(message) + "/" +
                      options.value("session_handle_token").toString();
            respond(message, options, {{"session_handle", session}});
            return true;
        }
        // Only this exact signature is accepted; a call of any other shape falls through to the
        // error reply below.
        if (message.member() == "BindShortcuts" && message.signature() == "oa(sa{sv})sa{sv}") {
            // An assertion inside the handler: the client must bind on the session path that
            // CreateSession gave it.
            EXPECT_EQ(qvariant_cast<QDBusObjectPath>(args[0]).path(), session);
            // Walks the array of (id, properties) structures and records each id with its
            // description and preferred trigger.
            const QDBusArgument shortcuts = qvariant_cast<QDBusArgument>(args[1]);
            shortcuts.beginArray();
            while (!shortcuts.atEnd()) {
                QString id;
                QVariantMap properties;
                shortcuts.beginStructure();
                shortcuts >> id >> properties;
                shortcuts.endStructure();
                bound << id + " " + properties.value("description").toString() + " " +
                             properties.value("preferred_trigger").toString();
            }
            shortcuts.endArray();
            // Argument 3 is the options map; its handle_token names the request path the Response
            // is sent on.
            respond(message, qdbus_cast<QVariantMap>(args[3]), {});
            return true;
        }
        // Anything else gets an UnknownMethod error, so the caller is answered at once instead of
        // waiting for a timeout.
        bus.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }

private:
    static QString senderPart(const QDBusMessage& message) {
        QString s = message.service();
        // Drops the leading character and replaces each dot with an underscore.
        return s.remove(0, 1).replace('.', '_');
    }

    // Replies first, then answers on the request's path, as a portal does.
    void respond(const QDBusMessage& message, const QVariantMap& options, const QVariantMap& results) {
        const QDBusObjectPath request("/org/freedesktop/portal/desktop/request/" + senderPart(message) + "/" +
                                      options.value("handle_token").toString());
        bus.send(message.createReply(QVariant::fromValue(request)));
        QDBusMessage response =
            QDBusMessage::createSignal(request.path(), "org.freedesktop.portal.Request", "Response");
        response << answer << results;
        bus.send(response);
    }
};

// Members are initialized in declaration order, so portalSide is connected before the fake
// receives it.
struct PortalOnBus {
    QDBusConnection portalSide;
    FakeShortcutPortal portal;
    explicit PortalOnBus(const QString& address)
        : portalSide(QDBusConnection::connectToBus(address, "fake-shortcut-portal")), portal(portalSide) {
        EXPECT_TRUE(portalSide.registerService("org.freedesktop.portal.Desktop"));
        EXPECT_TRUE(portalSide.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    }
    // Runs when the test's scope ends, so the portal's name is gone from the bus before the
    // no-portal case.
    ~PortalOnBus() { QDBusConnection::disconnectFromBus("fake-shortcut-portal"); }
};

} // namespace

// The shortcut is asked for once with its words and keys; each press of it, and only of
// it, is told; a desktop that says no, or has no such portal, leaves it unbound.
TEST(PortalShortcut, BindsTheShortcutAndTellsOfItsPresses) {
    mimora::test::platformApp();
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "dbus-daemon is not available";
    {
        PortalOnBus fake(bus.address);
        QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, "mimora-shortcut");
        // The arguments are the shortcut's id, its description and its preferred trigger, matched
        // below in the fake's record.
        PortalShortcut shortcut(appSide, "search-memory", "Search Memory", "CTRL+ALT+m");
        QSignalSpy pressed(&shortcut, &PortalShortcut::activated);
        shortcut.start();
        // On failure, prints what the fake saw of the session and the bindings.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shortcut.isBound(); }, 5000))
            << "session " << fake.portal.session.toStdString() << " bound " << fake.portal.bound.join(",").toStdString();
        EXPECT_EQ(fake.portal.bound, QStringList{"search-memory Search Memory CTRL+ALT+m"});

        // A press of another id comes first; it must not raise activated.
        fake.portal.press("something-else");
        fake.portal.press("search-memory");
        ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() >= 1; }, 5000));
        // Waits a little longer, so that an extra emission arriving late would still be counted.
        QTest::qWait(100);
        EXPECT_EQ(pressed.count(), 1);

        // Affects only responses sent from now on; the bound shortcut above is unaffected.
        fake.portal.answer = 1; // cancelled
        PortalShortcut refused(appSide, "other", "Other", "CTRL+ALT+o");
        refused.start();
        QTest::qWait(300);
        EXPECT_FALSE(refused.isBound());
        // The list still has one entry, so no BindShortcuts for "other" reached the portal after
        // the cancelled session.
        EXPECT_TRUE(fake.portal.bound.size() == 1);
    }
    QDBusConnection::disconnectFromBus("mimora-shortcut");

    // No portal at all.
    QDBusConnection lonely = QDBusConnection::connectToBus(bus.address, "mimora-lonely");
    {
        // The fake's connection is gone, so nothing on this bus owns the portal's name.
        PortalShortcut shortcut(lonely, "search-memory", "Search Memory", "CTRL+ALT+m");
        shortcut.start();
        QTest::qWait(300);
        EXPECT_FALSE(shortcut.isBound());
    }
    QDBusConnection::disconnectFromBus("mimora-lonely");
}

