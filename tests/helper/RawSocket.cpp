/*
 * Blocking test clients for a Unix stream socket. connectUnix opens a connection, sendAll writes a
 * whole buffer, and readLine gathers bytes until the first line feed or a deadline. exchangeLine
 * chains these for one request and its reply, and closes the socket afterwards. waitForClose reads
 * and discards data until the peer closes. readLine and waitForClose measure every poll against
 * one overall deadline through remainingMs, so repeated reads cannot stretch the total wait.
 */
#include "RawSocket.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mimora::test {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamps to 0, so once the deadline has passed, poll returns at once and the caller treats it
    // as a timeout.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

int connectUnix(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed address needs room for a terminating NUL; a path too long for it fails with -1
    // instead of being cut short.
    if (static_cast<size_t>(native.size()) >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process. Interrupted calls are retried, and an error or a zero-byte
        // send gives false.
        const ssize_t n = ::send(fd, data.constData() + done,
                                 static_cast<size_t>(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::optional<QByteArray> readLine(int fd, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray line;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt; // a reply ends with its line feed, or it is no reply
        line.append(buf, n);
        // Returns only up to the first line feed. Any bytes after it are dropped, since each
        // connection carries one reply.
        const qsizetype newline = line.indexOf('\n');
        if (newline >= 0)
            return line.left(newline);
    }
}

std::optional<QByteArray> exchangeLine(const QString& path, const QByteArray& request,
                                       int timeoutMs) {
    const int fd = connectUnix(path);
    if (fd < 0)
        return std::nullopt;
    // A server that refuses a request may close before all of it is sent; its reply
    // still counts.
    sendAll(fd, request + '\n');
    auto reply = readLine(fd, timeoutMs);
    ::close(fd);
    return reply;
}

bool waitForClose(int fd, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // End of stream or a read error both count as closed. Data arriving before it is
        // discarded, and only a timeout gives false.
        if (n <= 0)
            return true;
    }
}

} // namespace mimora::test
