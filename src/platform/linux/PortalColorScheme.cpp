/*
 * Tracks the desktop's light or dark preference through the portal's Settings interface on the
 * session bus. The constructor first subscribes to SettingChanged and then sends one asynchronous
 * Read. Both paths end in take, which maps the value and emits preferenceChanged only when the
 * mapped preference actually differs. changedSinceAsked_ lets a change signal win over a Read
 * reply that arrives later.
 */
#include "PortalColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace mimora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant (the older portals one level less).
QVariant unwrapped(QVariant value) {
    // Unwraps any depth of nesting, so both portal forms reach the same plain value.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

std::unique_ptr<ColorSchemeSource> systemColorSchemeSource() { return std::make_unique<PortalColorScheme>(); }

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject* parent)
    : ColorSchemeSource(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected())
        return;
    // Subscribes before sending Read, so a change between the two is not missed.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // Asked without waiting: a portal that is slow to start must not hold up the popover.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // Scheduled for deletion first, so every path out of the lambda frees the watcher.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A change signal that came first is newer than this answer.
        if (!reply.isError() && !changedSinceAsked_)
            take(reply.argumentAt(0));
    });
}

void PortalColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != kGroup || key != kKey)
        return;
    changedSinceAsked_ = true;
    take(value.variant());
}

void PortalColorScheme::take(const QVariant& value) {
    const QVariant v = unwrapped(value);
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    // A value that is not a number, or a number other than 1 or 2, maps to none.
    const Preference preference = !ok ? Preference::none
                                  : scheme == 1 ? Preference::dark
                                  : scheme == 2 ? Preference::light
                                                : Preference::none;
    // Repeated values, for example a Read answer equal to the current preference, emit nothing.
    if (preference == preference_)
        return;
    preference_ = preference;
    Q_EMIT preferenceChanged();
}

} // namespace mimora
