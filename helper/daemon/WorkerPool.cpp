/*
 * Runs request lines on worker threads and hands each reply back on the poller's thread. `submit`
 * queues a job under `mutex_`, and a worker takes it and runs its own `Work` outside the lock. The
 * worker then moves the job to `finished_` and bumps the eventfd. The poller sees the eventfd
 * readable and calls `deliverFinished`, which drains `finished_` and calls each `deliver`.
 */
#include "daemon/WorkerPool.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mimora::helper {

WorkerPool::WorkerPool(Poller& poller, std::size_t workers, std::size_t maxWaiting, std::function<Work()> makeWork)
    : poller_(poller), maxWaiting_(maxWaiting), makeWork_(std::move(makeWork)) {
    // A nonblocking counter: every finished job adds one, and a single read empties it.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wakeToken_ = poller_.add(wakeFd_, EPOLLIN, [this](std::uint32_t) { deliverFinished(); });
    for (std::size_t i = 0; i < workers; ++i)
        threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are discarded here, and their `deliver` callbacks are never called.
        waiting_.clear();
    }
    jobReady_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    // Done only after every join, so no worker can still write to the eventfd once it is closed.
    poller_.remove(wakeToken_);
    ::close(wakeFd_);
}

bool WorkerPool::submit(QByteArray line, Deliver deliver) {
    {
        std::lock_guard lock(mutex_);
        // With `maxWaiting` 8, a ninth queued request is refused while all eight still wait.
        if (waiting_.size() >= maxWaiting_)
            return false;
        waiting_.push_back({std::move(line), std::move(deliver), {}});
    }
    jobReady_.notify_one();
    return true;
}

std::size_t WorkerPool::waiting() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void WorkerPool::run() {
    const Work work = makeWork_();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Checked before the queue, so a stopping worker returns even when jobs remain.
            if (stopping_)
                return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Run without the lock, so other workers and `submit` are not held up by a slow request.
        job.reply = work(job.line);
        {
            std::lock_guard lock(mutex_);
            finished_.push_back(std::move(job));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void WorkerPool::deliverFinished() {
    std::uint64_t count = 0;
    // The count only clears the eventfd; the swap below takes every finished job, however many
    // writes came in.
    [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
    std::vector<Job> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(finished_);
    }
    // Callbacks run after the lock is released, so a `deliver` that submits again does not block
    // on `mutex_`.
    for (Job& job : done)
        job.deliver(std::move(job.reply));
}

} // namespace mimora::helper
