/*
 * Decides whether this process is the session's first Mimora. claim prefers the session bus: it
 * exports the object, then requests the well-known name with neither queueing nor replacement. A
 * start that loses forwards Activate or ShowSearch to the owner and reports handedOver or failed.
 * Without a usable bus, or when the bus gives an invalid reply, an exclusive flock on a file in
 * the runtime folder decides instead. The lock holder serves a local socket that answers one line
 * per request. The lock descriptor and the server stay open until destruction.
 */
#include "SingleInstance.h"

#include "dbus/MimoraBusInterface.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mimora {

namespace {

// Bounds each wait in a hand-over: the bus call, and the socket's connect, write and read.
constexpr int kHandOverMs = 3000;
const QByteArray kActivate = QByteArrayLiteral("activate\n");
// "search " and the query percent-encoded, so that it stays on one line.
const QByteArray kSearch = QByteArrayLiteral("search ");
// A line cut at this length lacks its trailing newline, so it matches neither request.
constexpr qint64 kMaxLine = 4096;

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QString runtimeFolder, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), runtimeFolder_(std::move(runtimeFolder)) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_); // releases the lock
}

SingleInstance::Role SingleInstance::claim(const std::optional<QString>& search) {
    // The bus path is taken only when the connection is up and its bus interface exists; otherwise
    // the lock file decides.
    return bus_.isConnected() && bus_.interface() ? claimOnBus(search) : claimWithLock(search);
}

void SingleInstance::Activate() { Q_EMIT activated(); }

SingleInstance::Role SingleInstance::claimOnBus(const std::optional<QString>& search) {
    // The object is in place before the name is, so a second start that sees the name
    // can always reach it.
    busInterface_ = new MimoraBusInterface(this, bus_, objectPath, [this] { Activate(); });
    bus_.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
    // DontQueueService makes a name owned elsewhere fail at once instead of waiting for it;
    // DontAllowReplacement keeps a later start from taking it over.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        busName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Role::first;
    // Not the owner: withdraw the object and its interface, so that a lost claim leaves nothing
    // exported.
    bus_.unregisterObject(objectPath);
    delete busInterface_;
    busInterface_ = nullptr;
    if (!reply.isValid())
        return claimWithLock(search); // a bus that refuses names: the lock still keeps one instance
    // The interface name is busName too; ShowSearch carries the query as its one argument.
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, busName,
                                                       search ? QStringLiteral("ShowSearch") : QStringLiteral("Activate"));
    if (search)
        call << *search;
    // Events go on while waiting: the owner may be served by this very thread (tests).
    const QDBusMessage answer = bus_.call(call, QDBus::BlockWithGui, kHandOverMs);
    // An error reply or a timeout both count as failed.
    return answer.type() == QDBusMessage::ReplyMessage ? Role::handedOver : Role::failed;
}

SingleInstance::Role SingleInstance::claimWithLock(const std::optional<QString>& search) {
    QDir().mkpath(runtimeFolder_);
    const QString lockPath = runtimeFolder_ + QStringLiteral("/mimora.lock");
    const QString socketPath = runtimeFolder_ + QStringLiteral("/mimora-instance.sock");
    // O_CLOEXEC keeps child processes from inheriting the descriptor and, with it, the lock.
    lockFd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking. The lock lasts as long
    // as lockFd_ stays open.
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        // The lock is ours, so a socket left at the path is from an instance that is gone.
        QLocalServer::removeServer(socketPath);
        server_ = std::make_unique<QLocalServer>();
        // UserAccessOption limits connections to the same user.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_.get(), &QLocalServer::newConnection, this, [this] {
            // Drains every pending connection each time the signal fires.
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    // Waits until a whole line has arrived; partial data stays buffered until the
                    // next readyRead.
                    if (!peer->canReadLine())
                        return;
                    const QByteArray line = peer->readLine(kMaxLine);
                    if (line == kActivate) {
                        // The "ok" is flushed before the signal, so the waiting start gets its
                        // answer however long the handler takes.
                        peer->write("ok\n");
                        peer->flush();
                        Q_EMIT activated();
                    } else if (line.startsWith(kSearch) && line.endsWith('\n')) {
                        peer->write("ok\n");
                        peer->flush();
                        // The prefix and newline are stripped before decoding: "search
                        // caf%C3%A9\n" becomes "café".
                        Q_EMIT searchRequested(QString::fromUtf8(QByteArray::fromPercentEncoding(
                            line.mid(kSearch.size()).chopped(1))));
                    }
                });
            }
        });
        server_->listen(socketPath);
        return Role::first;
    }
    // Someone else holds the lock: drop the descriptor and talk to the holder's socket.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    QLocalSocket peer;
    peer.connectToServer(socketPath);
    if (!peer.waitForConnected(kHandOverMs))
        return Role::failed;
    // Percent-encoding keeps a newline in the query from ending the line early: "a b\n" is sent as
    // "search a%20b%0A\n".
    peer.write(search ? kSearch + search->toUtf8().toPercentEncoding() + '\n' : kActivate);
    if (!peer.waitForBytesWritten(kHandOverMs) || !peer.waitForReadyRead(kHandOverMs))
        return Role::failed;
    // Only the exact "ok\n" counts as handed over.
    return peer.readLine(64) == "ok\n" ? Role::handedOver : Role::failed;
}

} // namespace mimora
