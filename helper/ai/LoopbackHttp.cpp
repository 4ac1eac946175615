/*
 * Sends one HTTP/1.1 request to a server on a loopback address and reads its reply within one
 * deadline. parseLoopbackUrl turns a configured URL into an endpoint, and httpRequest connects a
 * nonblocking socket, sends, and reads until the server closes or replyComplete sees a whole
 * reply, which parseReply then splits into status and body. Every wait goes through waitFor
 * against the deadline computed once in httpRequest, so connect, send and receive share one time
 * budget.
 */
#include "ai/LoopbackHttp.h"

#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mimora::helper {

namespace {

// A model server's answers are small, except embeddings of a batch (a few MB at most).
constexpr qsizetype kMaxReplyBytes = 64 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on destruction, so each early return in httpRequest releases
// the socket.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Clamped at 0 once the deadline has passed, so poll returns at once instead of taking a negative
// timeout, which would mean waiting forever.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A signal interruption retries with the time still left; a timeout or any other poll error fills
// error and returns false.
bool waitFor(int fd, short events, Clock::time_point deadline, QString* error) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, msLeft(deadline));
        if (r > 0)
            return true;
        if (r == 0) {
            *error = QStringLiteral("timed out");
            return false;
        }
        if (errno != EINTR) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
}

bool connectTo(int fd, const LoopbackEndpoint& e, Clock::time_point deadline, QString* error) {
    sockaddr_storage addr{};
    socklen_t length = 0;
    const QByteArray host = e.address.toLatin1();
    if (e.address.contains(QLatin1Char(':'))) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(e.port);
        ::inet_pton(AF_INET6, host.constData(), &a6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(e.port);
        ::inet_pton(AF_INET, host.constData(), &a4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0)
        return true;
    // On a nonblocking socket connect normally fails with EINPROGRESS; completion is then shown by
    // writability.
    if (errno != EINPROGRESS) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!waitFor(fd, POLLOUT, deadline, error))
        return false;
    // Writability only says the attempt ended; SO_ERROR tells whether it worked, e.g. ECONNREFUSED
    // when nothing listens on the port.
    int soError = 0;
    socklen_t size = sizeof soError;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size);
    if (soError != 0) {
        *error = QString::fromLocal8Bit(std::strerror(soError));
        return false;
    }
    return true;
}

// Waits for room before each send since the socket is nonblocking; a partial write advances sent
// and loops, and MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
bool sendAll(int fd, const QByteArray& data, Clock::time_point deadline, QString* error) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        if (!waitFor(fd, POLLOUT, deadline, error))
            return false;
        const ssize_t n = ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent),
                                 MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        sent += n;
    }
    return true;
}

// The request asks the server to close the connection, so the reply ends at end of file;
// a Content-Length or a final chunk lets it end sooner.
bool replyComplete(const QByteArray& data) {
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QByteArray head = data.left(headEnd).toLower();
    const qsizetype bodyStart = headEnd + 4;
    // 17 is the length of "\r\ncontent-length:"; the leading line break keeps the match at the
    // start of a header line.
    const qsizetype lengthAt = head.indexOf("\r\ncontent-length:");
    if (lengthAt >= 0) {
        const qsizetype lineEnd = head.indexOf("\r\n", lengthAt + 2);
        const QByteArray value = head.mid(lengthAt + 17, lineEnd < 0 ? -1 : lineEnd - lengthAt - 17);
        bool ok = false;
        const qint64 length = value.trimmed().toLongLong(&ok);
        // E.g. Content-Length: 5 with 5 body bytes read gives 5 >= 5, so reading stops without
        // waiting for the close.
        return ok && data.size() - bodyStart >= length;
    }
    // Decoding is checked as well as the ending, so a chunk whose data merely ends in "0\r\n\r\n"
    // does not stop the read early.
    if (head.contains("\r\ntransfer-encoding: chunked"))
        return data.endsWith("0\r\n\r\n") && decodeChunked(data.mid(bodyStart)).has_value();
    return false;
}

// Parses the whole reply: the status is the second space-separated field of the first line, e.g.
// 200 in "HTTP/1.1 200 OK".
std::optional<HttpReply> parseReply(const QByteArray& data, QString* error) {
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0 || !data.startsWith("HTTP/1.")) {
        *error = QStringLiteral("not an HTTP reply");
        return std::nullopt;
    }
    const QByteArray head = data.left(headEnd);
    const QList<QByteArray> statusLine = head.left(head.indexOf("\r\n")).split(' ');
    bool ok = false;
    HttpReply reply;
    reply.status = statusLine.value(1).toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("not an HTTP reply");
        return std::nullopt;
    }
    QByteArray body = data.mid(headEnd + 4);
    const QByteArray lower = head.toLower();
    // Chunked wins when both headers are present; with neither, the body is everything after the
    // blank line.
    if (lower.contains("\r\ntransfer-encoding: chunked")) {
        auto decoded = decodeChunked(body);
        if (!decoded) {
            *error = QStringLiteral("reply cut short");
            return std::nullopt;
        }
        body = std::move(*decoded);
    } else if (const qsizetype at = lower.indexOf("\r\ncontent-length:"); at >= 0) {
        const qsizetype lineEnd = lower.indexOf("\r\n", at + 2);
        const qint64 length =
            lower.mid(at + 17, lineEnd < 0 ? -1 : lineEnd - at - 17).trimmed().toLongLong(&ok);
        if (!ok || body.size() < length) {
            *error = QStringLiteral("reply cut short");
            return std::nullopt;
        }
        body.truncate(length);
    }
    reply.body = std::move(body);
    return reply;
}

} // namespace

std::optional<LoopbackEndpoint> parseLoopbackUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty() ||
        url.hasQuery() || url.hasFragment() || (url.path() != QString() && url.path() != QLatin1String("/")))
        return std::nullopt;
    const int port = url.port(80);
    if (port <= 0 || port > 65535)
        return std::nullopt;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return LoopbackEndpoint{QStringLiteral("127.0.0.1"), static_cast<quint16>(port)};
    // QUrl gives an IPv6 host without brackets, so a bracketed [::1] in the URL matches here.
    if (host == QLatin1String("::1"))
        return LoopbackEndpoint{host, static_cast<quint16>(port)};
    in_addr a4{};
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &a4) == 1 &&
        (ntohl(a4.s_addr) >> 24) == 127)
        return LoopbackEndpoint{host, static_cast<quint16>(port)};
    return std::nullopt;
}

// Returns nullopt until the zero-size chunk has arrived or when a size line is malformed, which
// replyComplete reads as not finished.
std::optional<QByteArray> decodeChunked(const QByteArray& data) {
    QByteArray out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        QByteArray sizeText = data.mid(at, lineEnd - at);
        if (const qsizetype ext = sizeText.indexOf(';'); ext >= 0)
            sizeText.truncate(ext);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || size > kMaxReplyBytes)
            return std::nullopt;
        at = lineEnd + 2;
        if (size == 0)
            return out;
        // The chunk's data and its closing CRLF must be present: "5\r\nhello\r\n" needs 5 + 2
        // bytes after the size line.
        if (data.size() < at + size + 2 || data.mid(at + size, 2) != "\r\n")
            return std::nullopt;
        out += data.mid(at, size);
        at += size + 2;
    }
}

// On any failure returns nullopt with the reason in error, written to a local string when the
// caller passes null.
std::optional<HttpReply> httpRequest(const LoopbackEndpoint& endpoint, const char* method,
                                     const QByteArray& path, const QByteArray& jsonBody,
                                     int timeoutMs, QString* error) {
    QString ignored;
    if (!error)
        error = &ignored;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool v6 = endpoint.address.contains(QLatin1Char(':'));
    // Nonblocking so every step can be bounded by poll; close-on-exec keeps the socket out of
    // child processes.
    Fd fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    if (!connectTo(fd.get(), endpoint, deadline, error))
        return std::nullopt;
    const QByteArray hostHeader =
        (v6 ? "[" + endpoint.address.toLatin1() + "]" : endpoint.address.toLatin1()) + ':' +
        QByteArray::number(endpoint.port);
    QByteArray request = QByteArray(method) + ' ' + path + " HTTP/1.1\r\nHost: " + hostHeader +
                         "\r\nAccept: application/json\r\nConnection: close\r\n";
    // A null body sends no content headers; an empty non-null one sends Content-Length: 0.
    if (!jsonBody.isNull())
        request += "Content-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(jsonBody.size()) + "\r\n";
    request += "\r\n" + jsonBody;
    if (!sendAll(fd.get(), request, deadline, error))
        return std::nullopt;
    QByteArray data;
    char buffer[65536];
    for (;;) {
        if (!waitFor(fd.get(), POLLIN, deadline, error))
            return std::nullopt;
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        if (data.size() > kMaxReplyBytes) {
            *error = QStringLiteral("reply too large");
            return std::nullopt;
        }
        if (replyComplete(data))
            break;
    }
    return parseReply(data, error);
}

} // namespace mimora::helper
