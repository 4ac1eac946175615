#pragma once

#include "capture/AtspiBus.h"
#include "capture/ChatTurns.h"
#include "capture/LiveCapture.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mimora::helper {
class Logger;
class Poller;
class Store;
} // namespace mimora::helper

namespace mimora::helper::capture {

struct AccessibleCaptureOptions {
    // How often chat windows are read while a browser or chat app is on the bus and its
    // pages do not tell of their changes.
    int readIntervalMs = 700;
    // How often they are read anyway while their change events arrive: a read then comes
    // this soon after a change is told.
    int quietIntervalMs = 30000;
    int eventDelayMs = 100;
    // How soon a reply seen changing is read again: unchanged by then, it is complete.
    int settleMs = 350;
        // How often the bus is looked at for a browser or chat app while none is there.
    int idleIntervalMs = 3000;
    // How often the bus's switch is checked, and a refused bus tried again.
    int probeIntervalMs = 30000;
    // Failed reads in a row count at most once per this step.
    int failureStepMs = 10000;
    int nodeBudget = 20000;
};

// Capture of chat windows over the accessibility bus, inside the daemon's loop: one timer,
// a sweep of the chat programs' windows at each expiry, and what settled stored through
// the same merge as an import, under the conversation id of the page's address.
class AccessibleCapture {
public:
    AccessibleCapture(Store& store, Logger& log, Poller& poller,
                      AccessibleCaptureOptions options = {});
    ~AccessibleCapture();
    AccessibleCapture(const AccessibleCapture&) = delete;
    AccessibleCapture& operator=(const AccessibleCapture&) = delete;

    // `leaveOutShownTurns`: what the windows show at the first look was said while
    // capture was off, and is not taken; only turns that appear later are.
    void start(bool leaveOutShownTurns);
    void stop();

    // One entry per chat app read so far.
    std::vector<AppCapture> appCaptures() const;

private:
    struct AppState {
        std::optional<qint64> lastStoredAt; // seconds
        std::optional<qint64> lastReadAt;   // milliseconds
        int failures = 0;
        std::optional<qint64> failureCountedAt; // milliseconds
        QString error;
        bool pageOpen = false; // a window showed this app's page at the last read
        qint64 secretsRemoved = 0;
    };
    // A reply stored as the last turn of its page: it read the same twice, yet it may only
    // have paused while streaming in. Should it go on growing, its row grows with it.
    struct OpenReply {
        std::size_t index = 0; // its place among the page's turns
        std::string sourceId;
        Turn turn;
    };
    struct Followed {
        ChatService service;
        std::vector<Turn> lastRead;
        std::set<std::string> stored; // turn ids known to be in the store
        std::optional<OpenReply> openReply;
        QString title;
        bool seen = false;
    };

    void tick();
    void schedule(int delayMs);
    void onBusReadable();
    void dropBus();
    bool ensureAccess(qint64 nowMs);
    void deny(const QString& detail);
    void fail(const QString& name, const QString& why, qint64 nowMs, bool lasting);

    // Whether the window shows something other than at the read before.
    bool follow(const WindowRead& window, qint64 nowMs, std::map<QString, QString>& troubles,
                std::set<QString>& readOk);
    // Returns the turns added; `secretsRemoved` grows by what was masked out of them.
    int store(const std::string& key, Followed& followed, const std::vector<Turn>& settled,
              std::size_t turnsShown, qint64& secretsRemoved);

    Store& store_;
    Logger& log_;
    Poller& poller_;
    AccessibleCaptureOptions options_;
    AtspiBus bus_;
    std::map<QString, AppState> apps_;
    std::map<std::string, Followed> conversations_; // by source + ":" + conversation id
    bool baseline_ = false;
    bool replyPending_ = false;
    bool denied_ = false;
    QString deniedDetail_;
    qint64 deniedLoggedAtMs_ = 0;
    qint64 nextProbeMs_ = 0;
    int timerFd_ = -1;
    std::uint64_t timerToken_ = 0;
    qint64 dueMs_ = 0;      // when the timer expires next
    qint64 lastTickMs_ = 0;
    std::uint64_t busToken_ = 0;
    bool announced_ = false;     // a change was told since the last read
    bool eventsTrusted_ = false; // the pages' changes come with events
    bool started_ = false;
};

} // namespace mimora::helper::capture
