#pragma once

#include "daemon/Poller.h"

#include <QString>
#include <functional>

namespace mimora::helper {

// The privacy pause's word to the capture service: a file in the data folder that the
// application writes, saying "paused" while the user has paused capture and "resumed" once
// capture may run again, until the service has started by it. Whatever a chat page showed
// or a session file got while the mark was there is never taken, however short the pause.
enum class PauseMark { none, paused, resumed };

PauseMark readPauseMark(const QString& path);

// Takes a "resumed" mark away once the service has started by it. A mark that came to say
// "paused" again meanwhile is put back.
void consumeResumedMark(const QString& path);

// Calls `onPaused` when the mark comes to say "paused" while the service runs (the pause
// could not stop it).
class PauseMarkWatch {
public:
    PauseMarkWatch(Poller& poller, QString path, std::function<void()> onPaused);
    ~PauseMarkWatch();
    PauseMarkWatch(const PauseMarkWatch&) = delete;
    PauseMarkWatch& operator=(const PauseMarkWatch&) = delete;

private:
    void handleEvents();

    Poller& poller_;
    QString path_;
    std::function<void()> onPaused_;
    int fd_ = -1;
    Poller::Token token_ = 0;
};

} // namespace mimora::helper
