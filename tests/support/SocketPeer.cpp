/*
 * A Unix-domain socket server for tests. The constructor clears the path, binds, listens and
 * starts serve on a thread. serve accepts a client, reads up to the first line feed, and records
 * the line without it under the mutex. It then hands the connection to respond_ and closes it.
 * requests copies the record under the same mutex, and the destructor stops the loop and removes
 * the socket file.
 */
#include "SocketPeer.h"

#include <QFile>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mimora::test {

SocketPeer::SocketPeer(QString path, Respond respond) : path_(std::move(path)), respond_(std::move(respond)) {
    // bind fails if a file already exists at the path, so a socket file left from an earlier run
    // is removed first.
    QFile::remove(path_);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray bytes = path_.toUtf8();
    // sun_path must also hold a terminating zero, which the zero-initialised addr supplies; a path
    // that fills the whole array is rejected.
    if (listenFd_ < 0 || static_cast<size_t>(bytes.size()) >= sizeof addr.sun_path)
        throw std::runtime_error("cannot create test socket");
    std::memcpy(addr.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("cannot listen on test socket");
    thread_ = std::thread([this] { serve(); });
}

SocketPeer::~SocketPeer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
    QFile::remove(path_);
}

std::vector<QByteArray> SocketPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

SocketPeer::Respond SocketPeer::answering(const QByteArray& line) {
    // The line is captured by value, so the responder stays usable after the caller's array is
    // gone.
    return [line](int fd, const QByteArray&) { writeAll(fd, line + '\n'); };
}

void SocketPeer::serve() {
    while (!stopping_) {
        const int fd = acceptClient(listenFd_);
        if (fd < 0)
            continue;
        // The client's request ends at its line feed; give up after a short quiet spell.
        QByteArray request =
            readRequest(fd, [](const QByteArray& r) { return r.contains('\n'); }, 500);
        // "ping\nextra" is recorded as "ping"; when no line feed came, the whole of what was read
        // is kept.
        request.truncate(request.indexOf('\n') < 0 ? request.size() : request.indexOf('\n'));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // The responder runs on the server thread outside the lock; until it returns, no other
        // client is accepted.
        respond_(fd, request);
        ::close(fd);
    }
}

} // namespace mimora::test
