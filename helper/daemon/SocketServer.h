#pragma once

#include "daemon/Poller.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

namespace mimora::helper {

struct ServerLimits {
    // Longest request line accepted, line feed excluded.
    std::size_t maxRequestBytes = 64 * 1024;
    // A client must have sent its line and taken its reply within this time; a silent
    // or stuck client is dropped so it cannot hold a descriptor for ever.
    int clientTimeoutMs = 5000;
    // Connections held at once; beyond that new ones are refused (closed unanswered, so
    // the client turns to its fallback at once).
    std::size_t maxConnections = 4096;
    // Descriptors kept free for the daemon's own files (database, backups, status files,
    // logs): connections never take the last of them.
    std::size_t reservedDescriptors = 64;
    // The only user whose connections are served; none means the server's own.
    std::optional<unsigned> allowedPeerUid;
    // Told the user id of each connection refused for being another user's (never
    // anything it sent: it is closed before a byte is read).
    std::function<void(unsigned uid)> peerRefused;
};

// The Unix-domain socket of the helper: one request line in, one reply line out, then the
// connection closes. Everything runs on the poller's thread and no client can block
// another: reads and writes are non-blocking, and each connection keeps its own buffers.
class SocketServer {
public:
    // Turns one request line (without its line feed) into one reply (without its line
    // feed); also asked for the reply to a request that broke the size limit, with
    // `oversized` set.
    using Handler = std::function<QByteArray(const QByteArray& line)>;
    using OversizedReply = std::function<QByteArray(std::size_t limit)>;
    // Takes a request line to answer elsewhere, later: `deliver` must then be called on the
    // poller's thread with the reply (once; a connection gone meanwhile ignores it).
    // Returns false to leave the line to the handler, here and now.
    using Deliver = std::function<void(QByteArray reply)>;
    using Offload = std::function<bool(const QByteArray& line, Deliver deliver)>;

    SocketServer(Poller& poller, Handler handler, OversizedReply oversized, ServerLimits limits);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Requests the offload takes are answered off the poller's thread; the others, and
    // all of them without one, by the handler.
    void setOffload(Offload offload) { offload_ = std::move(offload); }

    // Binds `path` with mode 0600 (a stale socket file there is replaced) and listens.
    bool listen(const QString& path, QString* error);
    // Stops listening, drops every connection and removes the socket file.
    void close();

    std::size_t connectionCount() const { return connections_.size(); }
    // Connections served at most at once: the configured maximum, or fewer where the
    // descriptor limit leaves less beyond the reserve.
    std::size_t capacity() const { return capacity_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd = -1;
        Poller::Token token = 0;
        QByteArray in;
        QByteArray out;
        qsizetype written = 0;
        Clock::time_point deadline;
        std::uint64_t serial = 0; // tells this connection from a later one on the same descriptor
        bool awaitingReply = false; // its request is being answered elsewhere
    };

    void acceptAll();
    bool peerAllowed(int fd);
    void onEvent(int fd, std::uint32_t events);
    void readFrom(Connection& c);
    void answer(Connection& c, const QByteArray& line);
    void deliver(int fd, std::uint64_t serial, QByteArray reply);
    void startReply(Connection& c, QByteArray reply);
    void writeTo(Connection& c);
    void drop(int fd);
    void sweepExpired();
    void updateListening();

    Poller& poller_;
    Handler handler_;
    OversizedReply oversized_;
    Offload offload_;
    std::uint64_t nextSerial_ = 0;
    ServerLimits limits_;
    QString path_;
    int listenFd_ = -1;
    Poller::Token listenToken_ = 0;
    bool listening_ = false;
    std::size_t capacity_ = 0;
    unsigned peerUid_ = 0;
    // Set when accept() ran out of descriptors; cleared whenever one may have come free.
    bool descriptorsExhausted_ = false;
    int sweepFd_ = -1;
    Poller::Token sweepToken_ = 0;
    std::unordered_map<int, Connection> connections_;
    // Connections in the order they arrived; all share one timeout, so the oldest
    // deadline is always at the front. Entries of closed connections are skipped.
    std::deque<std::pair<Clock::time_point, int>> deadlines_;
};

} // namespace mimora::helper
