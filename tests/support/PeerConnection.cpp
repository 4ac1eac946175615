/*
 * Socket helpers shared by the test servers, each bounded in time so a server thread never blocks
 * for long: accepting waits on one short poll, reading stops on a completion test or a quiet
 * spell, and writing stops once the peer goes.
 */
#include "PeerConnection.h"

#include <poll.h>
#include <sys/socket.h>

namespace mimora::test {

int acceptClient(int listenFd) {
    pollfd pfd{listenFd, POLLIN, 0};
    // A timeout or poll error gives -1, so the caller loops and rechecks its stop flag.
    if (::poll(&pfd, 1, 100) <= 0)
        return -1;
    return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

QByteArray readRequest(int fd, const std::function<bool(const QByteArray&)>& complete, int quietMs) {
    QByteArray request;
    char chunk[4096];
    pollfd cfd{fd, POLLIN, 0};
    // complete is tested before every read, so reading stops as soon as the bytes so far form a
    // whole request.
    while (!complete(request) && ::poll(&cfd, 1, quietMs) > 0) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        request.append(chunk, n);
    }
    return request;
}

void writeAll(int fd, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a write to a departed client fail with an error that ends the loop,
        // instead of raising SIGPIPE in the test process.
        const ssize_t n = ::send(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace mimora::test
