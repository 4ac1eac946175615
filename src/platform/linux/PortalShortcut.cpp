/*
 * Registers one global shortcut through the desktop portal's GlobalShortcuts interface and emits
 * activated when it is pressed. The steps form a chain. start sends CreateSession, and the
 * portal's Response on a request path calls onSessionCreated. That stores the session handle,
 * subscribes to Activated and calls bindShortcut. bindShortcut sends BindShortcuts, whose Response
 * lands in onShortcutsBound and sets bound_. Each Response subscription is dropped once it has
 * fired. Every call is asynchronous, so the object must stay alive until the responses arrive.
 */
#include "PortalShortcut.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One entry of the portal's a(sa{sv}): a shortcut's id and its properties.
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const ShortcutEntry& e) {
    out.beginStructure();
    out << e.id << e.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ShortcutEntry& e) {
    in.beginStructure();
    in >> e.id >> e.properties;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(ShortcutEntry)

namespace mimora {

PortalShortcut::PortalShortcut(QDBusConnection bus, QString id, QString description, QString preferredTrigger,
                               QObject* parent)
    : QObject(parent), bus_(std::move(bus)), id_(std::move(id)), description_(std::move(description)),
      trigger_(std::move(preferredTrigger)) {
    // Registers the marshalling, so QVariant::fromValue(shortcuts) goes out as a(sa{sv}).
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
}

QString PortalShortcut::requestPath(const QString& token) const {
    QString sender = bus_.baseService();
    // Builds the request path the portal will use from the caller's unique name. The leading ':'
    // is dropped and dots become underscores. For example, ":1.42" gives
    // ".../request/1_42/mimora_session".
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalShortcut::start() {
    // Does nothing without a bus or once a session exists. A second start after success is a
    // no-op.
    if (!bus_.isConnected() || !session_.isEmpty())
        return;
    const QString token = QStringLiteral("mimora_session");
    // Subscribes before the call, so a Response that arrives quickly is still caught.
    bus_.connect(kService, requestPath(token), kRequest, QStringLiteral("Response"), this,
                 SLOT(onSessionCreated(uint, QVariantMap)));
    QDBusMessage create = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), token},
                          {QStringLiteral("session_handle_token"), QStringLiteral("mimora")}};
    // A desktop without the interface answers with an error, which ends it here.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(create), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, token](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // If CreateSession itself fails, no Response will come, so the subscription is removed.
        if (QDBusPendingReply<QDBusObjectPath>(*w).isError())
            bus_.disconnect(kService, requestPath(token), kRequest, QStringLiteral("Response"), this,
                            SLOT(onSessionCreated(uint, QVariantMap)));
    });
}

void PortalShortcut::onSessionCreated(uint response, const QVariantMap& results) {
    // The Response subscription is one-shot and is dropped whatever the answer.
    bus_.disconnect(kService, requestPath(QStringLiteral("mimora_session")), kRequest, QStringLiteral("Response"),
                    this, SLOT(onSessionCreated(uint, QVariantMap)));
    if (response != 0)
        return; // the user or the desktop said no
    // Older portals give the handle as a string, newer ones as an object path.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    session_ = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? qvariant_cast<QDBusObjectPath>(handle).path()
                                                                   : handle.toString();
    if (session_.isEmpty())
        return;
    // Activated is subscribed before binding, so a press right after binding is delivered.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                 SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bindShortcut();
}

void PortalShortcut::bindShortcut() {
    const QString token = QStringLiteral("mimora_bind");
    bus_.connect(kService, requestPath(token), kRequest, QStringLiteral("Response"), this,
                 SLOT(onShortcutsBound(uint, QVariantMap)));
    // One entry, keyed by id_, with its description and the preferred key combination.
    const QList<ShortcutEntry> shortcuts{
        {id_, {{QStringLiteral("description"), description_}, {QStringLiteral("preferred_trigger"), trigger_}}}};
    QDBusMessage bind = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    // The arguments are the session path, the shortcut list, an empty parent-window string and
    // options carrying the handle token.
    bind << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    // The direct reply is not watched; the outcome arrives as a Response on the mimora_bind
    // request path.
    bus_.asyncCall(bind);
}

void PortalShortcut::onShortcutsBound(uint response, const QVariantMap& results) {
    Q_UNUSED(results);
    bus_.disconnect(kService, requestPath(QStringLiteral("mimora_bind")), kRequest, QStringLiteral("Response"), this,
                    SLOT(onShortcutsBound(uint, QVariantMap)));
    // bound_ is true only for response 0; any refusal or cancel leaves it false.
    bound_ = response == 0;
}

void PortalShortcut::onActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                                 const QVariantMap& options) {
    Q_UNUSED(timestamp);
    Q_UNUSED(options);
    // Signals for other sessions or other shortcut ids are ignored.
    if (session.path() == session_ && shortcut == id_)
        Q_EMIT activated();
}

} // namespace mimora
