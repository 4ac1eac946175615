#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace mimora::test {

// A small HTTP/1.0 server on 127.0.0.1 and a free port, on its own thread. Each path
// answers with its route; unknown paths get 404. A route may fail its first requests
// (a server that becomes ready later) or answer every one with an error.
class HttpPeer {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        int failFirst = 0; // this many requests get 503 before the route answers
    };

    HttpPeer();
    ~HttpPeer();

    void route(const QString& path, Route r);
    QString url(const QString& path) const;
    // The request paths in the order they came.
    std::vector<QString> requests() const;
    int hits(const QString& path) const;

private:
    void serve();

    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    QMap<QString, Route> routes_;
    QMap<QString, int> hits_;
    std::vector<QString> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
quint16 closedLoopbackPort();

} // namespace mimora::test
