#pragma once

#include "PeerConnection.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mimora::test {

// A real Unix-domain socket server on its own thread. For every connection it reads the
// request line (up to the first line feed, or until the client stops sending), records
// it, and hands the connection to the test's `respond`, which writes whatever it likes.
class SocketPeer {
public:
    using Respond = std::function<void(int fd, const QByteArray& request)>;

    SocketPeer(QString path, Respond respond);
    ~SocketPeer();

    const QString& path() const { return path_; }
    std::vector<QByteArray> requests() const;

    // A responder that answers every request with `line` (a line feed is added).
    static Respond answering(const QByteArray& line);

private:
    void serve();

    QString path_;
    Respond respond_;
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<QByteArray> requests_;
    std::thread thread_;
};

} // namespace mimora::test
