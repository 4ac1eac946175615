/*
 * Runs one epoll instance. add stores a fresh token in each event's data. run looks that token up
 * in the map, so an event for a registration removed meanwhile finds nothing and is skipped.
 * Handlers are held by shared pointer, so a handler may remove its own entry mid-call.
 */
#include "daemon/Poller.h"

#include <cerrno>
#include <stdexcept>
#include <sys/epoll.h>
#include <unistd.h>

namespace mimora::helper {

Poller::Poller() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ < 0)
        throw std::runtime_error("epoll_create1 failed");
}

Poller::~Poller() {
    ::close(epoll_);
}

Poller::Token Poller::add(int fd, std::uint32_t events, Handler handler) {
    // Tokens count up from 1 and are not handed out again.
    const Token token = nextToken_++;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = token;
    // On failure it throws before the entry is stored, so the token is spent and unused.
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0)
        throw std::runtime_error("epoll_ctl add failed");
    entries_.emplace(token, Entry{fd, std::make_shared<const Handler>(std::move(handler))});
    return token;
}

void Poller::modify(Token token, std::uint32_t events) {
    const auto it = entries_.find(token);
    if (it == entries_.end())
        return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = token;
    // Events of 0 keep the registration but leave only the hang-up and error reports that epoll
    // always gives.
    epoll_ctl(epoll_, EPOLL_CTL_MOD, it->second.fd, &ev);
}

void Poller::remove(Token token) {
    const auto it = entries_.find(token);
    if (it == entries_.end())
        return;
    // Only unregisters; the descriptor stays open for its owner to close.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    entries_.erase(it);
}

void Poller::run() {
    running_ = true;
    constexpr int kBatch = 256;
    epoll_event events[kBatch];
    while (running_) {
        const int n = epoll_wait(epoll_, events, kBatch, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("epoll_wait failed");
        }
        // Checking running_ per event lets stop() from a handler skip the rest of the batch.
        for (int i = 0; i < n && running_; ++i) {
            const auto it = entries_.find(events[i].data.u64);
            if (it == entries_.end())
                continue;
            // The handler may remove its own entry; keep it alive while it runs.
            const std::shared_ptr<const Handler> handler = it->second.handler;
            (*handler)(events[i].events);
        }
    }
}

} // namespace mimora::helper
