/*
 * Runs a minimal HTTP server on loopback for tests. The constructor binds a kernel-chosen port,
 * listens, and starts serve on its own thread. serve takes one client at a time and reads until
 * the blank line that ends the headers. It takes the path from the request line, records it and
 * counts its hit under the mutex, answers from the route table, and closes. route, requests and
 * hits take the same mutex, so the test thread can change routes and inspect traffic while serving
 * runs.
 */
#include "HttpPeer.h"
#include "PeerConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace mimora::test {

namespace {

// Port 0 lets the kernel pick a free port; getsockname reads back which one, and it is returned
// through `port`. Throws if socket, bind or getsockname fails.
int boundLoopbackSocket(quint16& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

// Closing the bound socket releases a port on which nothing listens.
quint16 closedLoopbackPort() {
    quint16 port = 0;
    ::close(boundLoopbackSocket(port));
    return port;
}

HttpPeer::HttpPeer() {
    listenFd_ = boundLoopbackSocket(port_);
    if (::listen(listenFd_, 64) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    thread_ = std::thread([this] { serve(); });
}

HttpPeer::~HttpPeer() {
    // acceptClient polls for at most 100 ms, so serve sees this flag within one round and leaves
    // its loop, and join can return.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
}

void HttpPeer::route(const QString& path, Route r) {
    std::lock_guard lock(mutex_);
    routes_.insert(path, std::move(r));
}

QString HttpPeer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

std::vector<QString> HttpPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int HttpPeer::hits(const QString& path) const {
    std::lock_guard lock(mutex_);
    return hits_.value(path);
}

void HttpPeer::serve() {
    while (!stopping_) {
        const int fd = acceptClient(listenFd_);
        if (fd < 0)
            continue;
        const QByteArray request =
            readRequest(fd, [](const QByteArray& r) { return r.contains("\r\n\r\n"); }, 1000);
        // "GET /path HTTP/1.1"
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        // A request line without a second word counts as the empty path, which gets 404 unless a
        // route exists for it.
        const QString path = words.size() >= 2 ? QString::fromUtf8(words[1]) : QString();
        int status = 404;
        QByteArray body = "not found";
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(path);
            // Hits count from 1, so the comparison below uses the number this request takes.
            const int hit = ++hits_[path];
            if (routes_.contains(path)) {
                const Route& r = routes_[path];
                // With failFirst 2, the first two requests get 503 "not ready" and the third gets
                // the route's own status and body.
                status = hit <= r.failFirst ? 503 : r.status;
                body = hit <= r.failFirst ? QByteArray("not ready") : r.body;
            }
        }
        // The reason phrase is " OK" only for 200 and " Error" for any other status;
        // Content-Length and Connection: close tell the client where the body ends.
        const QByteArray head = "HTTP/1.0 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
                                "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                "\r\nConnection: close\r\n\r\n";
        writeAll(fd, head + body);
        ::close(fd);
    }
}

} // namespace mimora::test
