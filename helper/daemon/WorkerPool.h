#pragma once

#include "daemon/Poller.h"

#include <QByteArray>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mimora::helper {

// Answers request lines on a few threads of its own, so that a slow question never holds
// the poller's thread (capture, the other clients) while it runs. Each reply is handed
// back on the poller's thread.
class WorkerPool {
public:
    using Work = std::function<QByteArray(const QByteArray& line)>;
    using Deliver = std::function<void(QByteArray reply)>;

    // `makeWork` runs once on each worker's own thread, before its first request, so what
    // it opens (a connection to the database) lives and dies on that thread. At most
    // `workers` requests run at once and `maxWaiting` wait for one.
    WorkerPool(Poller& poller, std::size_t workers, std::size_t maxWaiting, std::function<Work()> makeWork);
    // Lets the running requests end; replies not yet delivered are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `line`; `deliver` later gets its reply on the poller's thread. False, and
    // nothing queued, when too many wait already.
    bool submit(QByteArray line, Deliver deliver);
    // Requests queued and not yet taken by a worker.
    std::size_t waiting();

private:
    struct Job {
        QByteArray line;
        Deliver deliver;
        QByteArray reply;
    };

    void run();
    void deliverFinished();

    Poller& poller_;
    std::size_t maxWaiting_;
    std::function<Work()> makeWork_;
    int wakeFd_ = -1;
    Poller::Token wakeToken_ = 0;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::deque<Job> waiting_;
    std::vector<Job> finished_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace mimora::helper
