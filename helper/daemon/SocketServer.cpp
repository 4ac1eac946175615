#include "daemon/SocketServer.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

namespace mimora::helper {

namespace {

constexpr std::size_t kReadChunk = 4096;
// Connections taken per wake-up of the listening socket, so that a flood of clients
// cannot keep the loop from its other work.
constexpr int kAcceptsPerWake = 256;

// Descriptors this process has open now.
std::size_t openDescriptors() {
    std::size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            n += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(dir);
    }
    return n;
}

// How many connections fit beside the reserve under the descriptor limit.
std::size_t connectionRoom(std::size_t wanted, std::size_t reserve) {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return wanted;
    const std::size_t used = openDescriptors() + reserve;
    const auto limit = static_cast<std::size_t>(lim.rlim_cur);
    return std::min(wanted, limit > used ? limit - used : 0);
}

QString errnoText(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(" failed: ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SocketServer::SocketServer(Poller& poller, Handler handler, OversizedReply oversized,
                           ServerLimits limits)
    : poller_(poller), handler_(std::move(handler)), oversized_(std::move(oversized)),
      limits_(limits) {}

SocketServer::~SocketServer() {
    close();
}

bool SocketServer::listen(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path) {
        *error = QStringLiteral("socket path too long: ") + path;
        return false;
    }
    std::memcpy(addr.sun_path, native.constData(), static_cast<std::size_t>(native.size()));

    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = QStringLiteral("not a socket, left alone: ") + path;
            return false;
        }
        ::unlink(native.constData());
    }

    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        *error = errnoText("socket()");
        return false;
    }
    // The socket file is born 0600: no moment exists in which another user could connect.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(previous);
    if (bound != 0 || ::listen(listenFd_, SOMAXCONN) != 0) {
        *error = errnoText(bound != 0 ? "bind()" : "listen()");
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    ::chmod(native.constData(), 0600);
    path_ = path;
    peerUid_ = limits_.allowedPeerUid.value_or(static_cast<unsigned>(::geteuid()));
    // The listening socket is open already; the one for the sweep timer below is the +1.
    capacity_ = connectionRoom(limits_.maxConnections, limits_.reservedDescriptors + 1);

    listenToken_ = poller_.add(listenFd_, EPOLLIN, [this](std::uint32_t) { acceptAll(); });
    listening_ = true;

    const int sweepMs = std::max(10, std::min(500, limits_.clientTimeoutMs / 4));
    sweepFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec timing{};
    timing.it_interval.tv_sec = sweepMs / 1000;
    timing.it_interval.tv_nsec = static_cast<long>(sweepMs % 1000) * 1000000L;
    timing.it_value = timing.it_interval;
    ::timerfd_settime(sweepFd_, 0, &timing, nullptr);
    sweepToken_ = poller_.add(sweepFd_, EPOLLIN, [this](std::uint32_t) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t n = ::read(sweepFd_, &expirations, sizeof expirations);
        sweepExpired();
    });
    return true;
}

void SocketServer::close() {
    while (!connections_.empty())
        drop(connections_.begin()->first);
    deadlines_.clear();
    if (sweepFd_ >= 0) {
        poller_.remove(sweepToken_);
        ::close(sweepFd_);
        sweepFd_ = -1;
    }
    if (listenFd_ >= 0) {
        poller_.remove(listenToken_);
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(QFile::encodeName(path_).constData());
    }
}

void SocketServer::acceptAll() {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: stop asking until one comes free, or the still-readable
            // listening socket would wake the loop for ever. The rest wait in the queue.
            if (errno == EMFILE || errno == ENFILE)
                descriptorsExhausted_ = true;
            break;
        }
        // Another user's process, or one connection too many: closed unanswered. The
        // descriptor this takes for a moment comes from the reserve.
        if (connections_.size() >= capacity_ || !peerAllowed(fd)) {
            ::close(fd);
            continue;
        }
        Connection c;
        c.fd = fd;
        c.serial = ++nextSerial_;
        c.deadline = Clock::now() + std::chrono::milliseconds(limits_.clientTimeoutMs);
        c.token = poller_.add(fd, EPOLLIN | EPOLLRDHUP,
                              [this, fd](std::uint32_t events) { onEvent(fd, events); });
        deadlines_.emplace_back(c.deadline, fd);
        connections_.emplace(fd, std::move(c));
    }
    updateListening();
}

// The socket file's mode keeps other users out already; the kernel's word on who is at
// the other end also holds where that mode was widened or a descriptor was passed on.
bool SocketServer::peerAllowed(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    if (static_cast<unsigned>(peer.uid) == peerUid_)
        return true;
    if (limits_.peerRefused)
        limits_.peerRefused(static_cast<unsigned>(peer.uid));
    return false;
}

void SocketServer::updateListening() {
    const bool want = !descriptorsExhausted_;
    if (want != listening_ && listenFd_ >= 0) {
        poller_.modify(listenToken_, want ? std::uint32_t{EPOLLIN} : std::uint32_t{0});
        listening_ = want;
    }
}

void SocketServer::onEvent(int fd, std::uint32_t events) {
    const auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    Connection& c = it->second;
    // Only a hang-up reaches a connection whose reply is being made: nobody is left to
    // take it. (A client that shut only its sending side still waits for the reply.)
    if (c.awaitingReply) {
        if (events & (EPOLLHUP | EPOLLERR))
            drop(fd);
        return;
    }
    if (!c.out.isEmpty()) {
        if (events & (EPOLLERR | EPOLLHUP))
            drop(fd);
        else
            writeTo(c);
        return;
    }
    readFrom(c);
}

void SocketServer::readFrom(Connection& c) {
    char buf[kReadChunk];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // Closed (or failed) before a whole line arrived: nobody is left to answer.
            drop(c.fd);
            return;
        }
        const qsizetype searchFrom = c.in.size();
        c.in.append(buf, n);
        const qsizetype newline = c.in.indexOf('\n', searchFrom);
        const qsizetype lineLength = newline < 0 ? c.in.size() : newline;
        if (static_cast<std::size_t>(lineLength) > limits_.maxRequestBytes) {
            startReply(c, oversized_(limits_.maxRequestBytes));
            return;
        }
        if (newline >= 0) {
            QByteArray line = c.in.left(newline);
            if (line.endsWith('\r'))
                line.chop(1);
            c.in.clear();
            answer(c, line);
            return;
        }
    }
}

void SocketServer::answer(Connection& c, const QByteArray& line) {
    if (!offload_) {
        startReply(c, handler_(line));
        return;
    }
    // The time the answer takes is the server's, not the client's: the deadline starts
    // again with the reply. Until then only a hang-up is listened for; a request that
    // goes on after its line is not read.
    const int fd = c.fd;
    const std::uint64_t serial = c.serial;
    c.awaitingReply = true;
    c.deadline = Clock::time_point::max();
    poller_.modify(c.token, 0);
    // The offload may deliver at once (a refusal), which can close the connection: `c`
    // is not touched after it.
    if (!offload_(line, [this, fd, serial](QByteArray reply) { deliver(fd, serial, std::move(reply)); })) {
        const auto it = connections_.find(fd);
        if (it == connections_.end() || it->second.serial != serial)
            return;
        Connection& same = it->second;
        same.awaitingReply = false;
        same.deadline = Clock::now() + std::chrono::milliseconds(limits_.clientTimeoutMs);
        deadlines_.emplace_back(same.deadline, fd);
        startReply(same, handler_(line));
    }
}

void SocketServer::deliver(int fd, std::uint64_t serial, QByteArray reply) {
    const auto it = connections_.find(fd);
    if (it == connections_.end() || it->second.serial != serial || !it->second.awaitingReply)
        return;
    Connection& c = it->second;
    c.awaitingReply = false;
    c.deadline = Clock::now() + std::chrono::milliseconds(limits_.clientTimeoutMs);
    deadlines_.emplace_back(c.deadline, fd);
    startReply(c, std::move(reply));
}

void SocketServer::startReply(Connection& c, QByteArray reply) {
    reply.append('\n');
    c.out = std::move(reply);
    c.written = 0;
    c.in.clear();
    writeTo(c);
}

void SocketServer::writeTo(Connection& c) {
    while (c.written < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.constData() + c.written,
                                 static_cast<std::size_t>(c.out.size() - c.written), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            poller_.modify(c.token, EPOLLOUT);
            return;
        }
        if (n <= 0) {
            drop(c.fd);
            return;
        }
        c.written += n;
    }
    drop(c.fd);
}

void SocketServer::drop(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end())
        return;
    poller_.remove(it->second.token);
    ::close(fd);
    connections_.erase(it);
    descriptorsExhausted_ = false;
    updateListening();
}

void SocketServer::sweepExpired() {
    const Clock::time_point now = Clock::now();
    while (!deadlines_.empty() && deadlines_.front().first <= now) {
        const auto [deadline, fd] = deadlines_.front();
        deadlines_.pop_front();
        // The descriptor may have been closed and reused since; only the connection that
        // owns this very deadline is dropped.
        const auto it = connections_.find(fd);
        if (it != connections_.end() && it->second.deadline == deadline)
            drop(fd);
    }
    if (connections_.empty())
        deadlines_.clear();
    // Descriptors held elsewhere in the process may have come free meanwhile.
    descriptorsExhausted_ = false;
    updateListening();
}

} // namespace mimora::helper
