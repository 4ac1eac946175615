/*
 * Runs one blocking request–reply exchange with the back-end over a Unix-domain stream socket. ask
 * opens a fresh connection. sendRequest writes one compact JSON line ending in a line feed.
 * readResponse collects bytes up to the first line feed under a single deadline, and
 * decodeResponse turns that line into a result object or a SocketError. The descriptor from
 * connect is closed on every path out of ask.
 */
#include "HelperSocketClient.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mimora {

namespace {

// Shorthands for the error kinds; timeout and lost carry no message.
SocketError unavailable(const QString& message) { return {SocketError::Kind::unavailable, message}; }
SocketError invalid(const QString& message) { return {SocketError::Kind::invalidResponse, message}; }
SocketError timedOut() { return {SocketError::Kind::timeout, {}}; }
SocketError lost() { return {SocketError::Kind::lost, {}}; }

} // namespace

SocketResult<int> HelperSocketClient::connect() const {
    // Checked before any socket is made, so a back-end that is not running gives a readable reason
    // instead of a bare errno.
    if (!QFileInfo::exists(socketPath_))
        return unavailable(QStringLiteral("socket file missing at ") + socketPath_);

    // Lengths are measured in UTF-8 bytes, the form the kernel sees, not in characters.
    const QByteArray path = socketPath_.toUtf8();
    // The address field holds the path and its terminating zero byte.
    if (path.size() > maxPathBytes_ || path.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return unavailable(QStringLiteral("socket path too long (%1 > %2)").arg(path.size()).arg(maxPathBytes_));

    // SOCK_CLOEXEC keeps the descriptor from passing into child processes started while it is
    // open.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return unavailable(QStringLiteral("socket() failed: errno=") + QString::number(errno));

    // Example: 2000 ms gives 2 s and 0 µs; the same bound applies to each blocking send and recv
    // on this descriptor.
    timeval tv{ioTimeoutMs / 1000, (ioTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // The length check above keeps this index inside sun_path.
    addr.sun_path[path.size()] = '\0';
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved first because close() may overwrite it.
        const int error = errno;
        ::close(fd);
        return unavailable(QStringLiteral("connect() failed: errno=") + QString::number(error));
    }
    return fd;
}

QByteArray HelperSocketClient::encodeRequest(const QString& command, const QJsonObject& args) {
    QJsonObject request;
    // A new upper-case UUID without braces for every request.
    request.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    request.insert(QStringLiteral("command"), command);
    // An empty args object is left out entirely instead of being sent as {}.
    if (!args.isEmpty())
        request.insert(QStringLiteral("args"), args);
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

std::optional<SocketError> HelperSocketClient::sendRequest(int fd, const QString& command,
                                                           const QJsonObject& args) const {
    const QByteArray line = encodeRequest(command, args) + '\n';
    qsizetype sent = 0;
    // send may write only part of the line, so it loops until every byte is out.
    while (sent < line.size()) {
        // MSG_NOSIGNAL: a peer that hangs up must give an error here, never SIGPIPE.
        const ssize_t n = ::send(fd, line.constData() + sent, static_cast<size_t>(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        // A signal interrupted the call before any byte went out; retry.
        if (n < 0 && errno == EINTR)
            continue;
        // With SO_SNDTIMEO set, an expired send timeout is reported as EAGAIN or EWOULDBLOCK.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return timedOut();
        // n == 0 or any other errno: the connection is treated as lost.
        return lost();
    }
    return std::nullopt;
}

SocketResult<QJsonObject> HelperSocketClient::readResponse(int fd) const {
    // A peer that trickles bytes must not hold us longer than one timeout in all.
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole reply, so each poll waits only for the time still left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ioTimeoutMs);
    QByteArray buffer;
    char chunk[4096];
    for (;;) {
        // Example: with a 2000 ms budget and 1500 ms spent, poll waits at most 500 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return timedOut();
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return timedOut();
        if (ready < 0)
            return lost();
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return timedOut();
        // n == 0 means the peer closed before sending a line feed.
        if (n <= 0)
            return lost();
        const char* newline = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<size_t>(n)));
        // Only bytes before the first line feed are kept; anything after it in the same chunk is
        // dropped, since one reply is read per connection.
        buffer.append(chunk, newline ? newline - chunk : n);
        // Checked after each append, so the buffer can hold up to one chunk beyond
        // maxResponseBytes before the reply is rejected.
        if (buffer.size() > maxResponseBytes)
            return invalid(QStringLiteral("response exceeded %1 bytes").arg(maxResponseBytes));
        if (newline)
            return decodeResponse(buffer);
    }
}

SocketResult<QJsonObject> HelperSocketClient::decodeResponse(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        return invalid(QStringLiteral("could not decode response: ") + error.errorString());
    if (!doc.isObject())
        return invalid(QStringLiteral("response not a JSON object"));
    const QJsonObject object = doc.object();
    const QJsonValue helperError = object.value(QStringLiteral("error"));
    // A string "error" wins over any "result"; an "error" of another type is ignored.
    if (helperError.isString())
        return SocketError{SocketError::Kind::helperError, helperError.toString()};
    const QJsonValue result = object.value(QStringLiteral("result"));
    if (!result.isObject())
        return invalid(QStringLiteral("response missing 'result'"));
    return result.toObject();
}

SocketResult<QJsonObject> HelperSocketClient::ask(const QString& command, const QJsonObject& args) const {
    const SocketResult<int> connected = connect();
    if (const SocketError* e = std::get_if<SocketError>(&connected))
        return *e;
    const int fd = std::get<int>(connected);
    // Placeholder only; both branches below overwrite it.
    SocketResult<QJsonObject> answer = SocketError{SocketError::Kind::lost, {}};
    if (const std::optional<SocketError> sent = sendRequest(fd, command, args))
        answer = *sent;
    else
        answer = readResponse(fd);
    ::close(fd);
    return answer;
}

} // namespace mimora
