#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace mimora::helper {

// A small epoll loop. Each registration gets a fresh token, so an event still queued for
// a descriptor that was closed (and whose number was reused) during the same wake-up is
// dropped instead of reaching the wrong handler.
class Poller {
public:
    using Handler = std::function<void(std::uint32_t events)>;
    using Token = std::uint64_t;

    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    Token add(int fd, std::uint32_t events, Handler handler);
    void modify(Token token, std::uint32_t events);
    // Stops watching; the caller still owns and closes the descriptor.
    void remove(Token token);

    // Dispatches events until `stop()` is called from a handler.
    void run();
    void stop() { running_ = false; }

private:
    struct Entry {
        int fd;
        std::shared_ptr<const Handler> handler;
    };

    int epoll_ = -1;
    Token nextToken_ = 1;
    bool running_ = false;
    std::unordered_map<Token, Entry> entries_;
};

} // namespace mimora::helper
