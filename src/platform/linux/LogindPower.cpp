#include "LogindPower.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace mimora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindPower::LogindPower(QDBusConnection bus, QObject* parent)
    : Power(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected())
        return;
    // Qt DBus names its receiving slot by signature; there is no functor form of this call.
    listening_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                              SLOT(onPrepareForSleep(bool)));
    if (listening_)
        takeDelayLock();
}

void LogindPower::onPrepareForSleep(bool start) {
    if (start) {
        sleeping_ = true;
        Q_EMIT willSleep();
        // Closing our end of the inhibitor tells logind we are ready.
        delayLock_ = QDBusUnixFileDescriptor();
    } else {
        sleeping_ = false;
        Q_EMIT didWake();
        takeDelayLock();
    }
}

void LogindPower::takeDelayLock() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Mimora")
         << QStringLiteral("Pause capture supervision before sleep") << QStringLiteral("delay");
    // Asynchronous: this runs on the main thread, and logind may be slow or absent.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // A lock granted after sleep began would be held across it; let it go instead.
        if (!reply.isError() && !sleeping_)
            delayLock_ = reply.value();
        w->deleteLater();
    });
}

} // namespace mimora
