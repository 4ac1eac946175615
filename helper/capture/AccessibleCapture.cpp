#include "capture/AccessibleCapture.h"

#include "common/IsoTime.h"
#include "common/Logger.h"
#include "daemon/Poller.h"
#include "privacy/MaskSetting.h"
#include "privacy/SecretMasker.h"
#include "recall/PinSection.h"
#include "sources/Conversation.h"
#include "store/Store.h"

#include <algorithm>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace mimora::helper::capture {

namespace {

// What the user can do about it, found with Debian's Chromium: it exposes web pages only
// when started with this flag; the desktop's accessibility switch, turned on before or
// after, does not make it.
constexpr qint64 kDenialRepeatMs = 5 * 60 * 1000;

const QString hiddenPages = QStringLiteral(
    "Chromium shows its pages to no assistive technology. Quit Chromium and start it with "
    "--force-renderer-accessibility (add it to the Exec line of Chromium's desktop entry to "
    "keep it), then open the chat again.");

std::string keyOf(const ChatService& service, const std::string& conversationId) {
    return service.source + ":" + conversationId;
}

// The ids of turns in the order read; equal turns are told apart by their count so far.
std::vector<std::string> idsOf(const std::vector<Turn>& turns) {
    std::map<std::pair<std::string, std::string>, int> seen;
    std::vector<std::string> ids;
    ids.reserve(turns.size());
    for (const Turn& t : turns)
        ids.push_back(turnSourceId(t, seen[{t.role, t.text}]++));
    return ids;
}

} // namespace

AccessibleCapture::AccessibleCapture(Store& store, Logger& log, Poller& poller,
                                     AccessibleCaptureOptions options)
    : store_(store), log_(log), poller_(poller), options_(options) {}

AccessibleCapture::~AccessibleCapture() {
    if (busToken_)
        poller_.remove(busToken_);
    if (timerToken_)
        poller_.remove(timerToken_);
    if (timerFd_ >= 0)
        ::close(timerFd_);
}

void AccessibleCapture::start(bool leaveOutShownTurns) {
    baseline_ = leaveOutShownTurns;
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0) {
        log_.error(QStringLiteral("chat windows cannot be read: no timer"));
        return;
    }
    timerToken_ = poller_.add(timerFd_, EPOLLIN, [this](std::uint32_t) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
        tick();
    });
    started_ = true;
    tick();
}

void AccessibleCapture::stop() {
    if (!started_)
        return;
    started_ = false;
    if (busToken_)
        poller_.remove(busToken_);
    busToken_ = 0;
    dropBus();
}

void AccessibleCapture::dropBus() {
    // The connection stays (see AtspiBus); what was known of the programs on it goes, so
    // that their windows are found again once reads resume.
    bus_.forget();
    eventsTrusted_ = false;
    announced_ = false;
}

void AccessibleCapture::schedule(int delayMs) {
    delayMs = std::max(delayMs, 1); // a zero expiry would disarm the timer
    dueMs_ = nowMillis() + delayMs;
    itimerspec when{};
    when.it_value.tv_sec = delayMs / 1000;
    when.it_value.tv_nsec = static_cast<long>(delayMs % 1000) * 1000000L;
    ::timerfd_settime(timerFd_, 0, &when, nullptr);
}

void AccessibleCapture::onBusReadable() {
    if (!started_ || !bus_.takeChanges())
        return;
    announced_ = true;
    eventsTrusted_ = true;
    // A burst of events (a reply streaming in) makes one read, and reads stay at least a
    // settling time apart.
    const qint64 nowMs = nowMillis();
    const qint64 at = std::max(nowMs + options_.eventDelayMs, lastTickMs_ + options_.settleMs);
    if (at < dueMs_)
        schedule(static_cast<int>(at - nowMs));
}

void AccessibleCapture::deny(const QString& detail) {
    // The application looks for this phrase to tell the user how to turn access on; it
    // is written again only when the reason changes.
    // Written again now and then while it lasts: the application counts only a recent
    // denial, and it must not take a lasting one for a past one.
    const qint64 nowMs = nowMillis();
    if (!denied_ || deniedDetail_ != detail || nowMs - deniedLoggedAtMs_ >= kDenialRepeatMs) {
        log_.error(QStringLiteral("Accessibility permission not granted: ") + detail);
        deniedLoggedAtMs_ = nowMs;
    }
    denied_ = true;
    deniedDetail_ = detail;
}

bool AccessibleCapture::ensureAccess(qint64 nowMs) {
    if (bus_.connected() && nowMs < nextProbeMs_)
        return !denied_;
    nextProbeMs_ = nowMs + options_.probeIntervalMs;
    const BusAccess access = probeAccessibilityBus();
    if (access.state != BusAccess::State::On) {
        dropBus();
        if (access.state == BusAccess::State::Off)
            deny(QStringLiteral("assistive technologies are turned off on this desktop, so "
                                "chat windows cannot be read"));
        else
            deny(QStringLiteral("the accessibility bus is not reachable (") + access.detail +
                 QLatin1Char(')'));
        return false;
    }
    QString error;
    if (!bus_.connect(&error)) {
        deny(error);
        return false;
    }
    if (!bus_.alive()) {
        // The bus this process met is gone and a new one runs: the library cannot meet
        // it in this process (see AtspiBus), a restart of the service can.
        deny(QStringLiteral("the accessibility bus was restarted; restart the capture service "
                            "to read chat windows again"));
        return false;
    }
    if (!bus_.listening() && bus_.listen()) {
        const int socket = bus_.eventSocket();
        if (socket >= 0 && !busToken_)
            busToken_ = poller_.add(socket, EPOLLIN, [this](std::uint32_t) { onBusReadable(); });
    }
    if (denied_) {
        // A dated line after the denial tells the application that access is back.
        log_.event(QStringLiteral("accessibility is on; chat windows are read again"));
        denied_ = false;
        deniedDetail_.clear();
    }
    return true;
}

void AccessibleCapture::tick() {
    if (!started_)
        return;
    const qint64 nowMs = nowMillis();
    lastTickMs_ = nowMs;
    if (bus_.takeChanges())
        announced_ = eventsTrusted_ = true;
    // A read on the slow clock while the pages tell of their changes: should it find
    // something new that no event told of, not even late, reads go back to the fast clock.
    const bool quietRead = eventsTrusted_ && !announced_ && !replyPending_;
    announced_ = false;
    if (!ensureAccess(nowMs)) {
        // The pages open at the last read are still there, and now cannot be read.
        for (auto& [name, app] : apps_)
            if (app.pageOpen)
                fail(name, deniedDetail_, nowMs, true);
        schedule(options_.probeIntervalMs);
        return;
    }
    const AtspiBus::Sweep sweep = bus_.sweep(options_.nodeBudget);
    if (!sweep.error.isEmpty()) {
        log_.error(QStringLiteral("cannot read the accessibility bus: ") + sweep.error);
        dropBus();
        nextProbeMs_ = 0;
        schedule(options_.probeIntervalMs);
        return;
    }

    for (auto& [key, followed] : conversations_)
        followed.seen = false;
    replyPending_ = false;
    std::map<QString, QString> troubles; // app name -> why its read failed
    std::set<QString> lasting; // sites a window may show that hides its pages and address
    std::set<QString> readOk;
    bool changed = false;
    for (const WindowRead& window : sweep.windows) {
        if (window.outcome == WindowRead::Outcome::Unexposed) {
            if (window.service.appName.isEmpty())
                for (const ChatService& service : chatSiteServices())
                    lasting.insert(service.appName);
            else
                troubles[window.service.appName] = hiddenPages;
            continue;
        }
        changed = follow(window, nowMs, troubles, readOk) || changed;
    }
    // Events that came while the windows were read are delivered now.
    if (bus_.takeChanges())
        announced_ = eventsTrusted_ = true;
    else if (quietRead && changed) {
        eventsTrusted_ = false;
        log_.info(QStringLiteral("a chat window changed without telling; windows are read on "
                                 "the fast clock"));
    }
    for (const QString& name : sweep.appsOnBus)
        readOk.insert(name);
    // A window that hides even its address may show any site: that counts against the
    // sites no other window read.
    for (const QString& name : lasting)
        if (!readOk.count(name))
            troubles.emplace(name, hiddenPages);
    for (auto it = conversations_.begin(); it != conversations_.end();)
        it = it->second.seen ? std::next(it) : conversations_.erase(it);

    for (const auto& [name, why] : troubles)
        fail(name, why, nowMs, lasting.count(name) > 0);
    for (const QString& name : readOk) {
        if (troubles.count(name))
            continue;
        AppState& app = apps_[name];
        if (app.failures > 0)
            log_.info(name + QStringLiteral(" windows are read again"));
        app.failures = 0;
        app.failureCountedAt.reset();
        app.error.clear();
        app.lastReadAt = nowMs;
    }
    // A site's page open in a browser counts as its app running, read or not.
    for (auto& [name, app] : apps_)
        app.pageOpen = readOk.count(name) || troubles.count(name);
    // Whatever was on screen at the first look is known now.
    baseline_ = false;
    // A reply not yet settled is looked at again soon: the second look is what stores it.
    schedule(replyPending_ || announced_ ? options_.settleMs
             : !sweep.chatProgramsSeen   ? options_.idleIntervalMs
             : eventsTrusted_            ? options_.quietIntervalMs
                                         : options_.readIntervalMs);
}

void AccessibleCapture::fail(const QString& name, const QString& why, qint64 nowMs,
                             bool lasting) {
    AppState& app = apps_[name];
    if (app.error != why)
        log_.error(name + QStringLiteral(": ") + why);
    // Reads come every second or so, and a page still loading reads empty for a moment:
    // failures count at most once per step, so only a lasting fault adds up to the three
    // that make a chip ask for a refresh. A fault known to last counts as three at once.
    if (!app.failureCountedAt || nowMs - *app.failureCountedAt >= options_.failureStepMs) {
        ++app.failures;
        app.failureCountedAt = nowMs;
    }
    if (lasting)
        app.failures = std::max(app.failures, 3);
    app.error = why;
}

bool AccessibleCapture::follow(const WindowRead& window, qint64 nowMs,
                               std::map<QString, QString>& troubles, std::set<QString>& readOk) {
    const QString app = window.service.appName;
    switch (window.outcome) {
    case WindowRead::Outcome::Skipped:
    case WindowRead::Outcome::Unexposed: // told by unexposed()
        return false;
    case WindowRead::Outcome::Failed:
        if (!app.isEmpty())
            troubles[app] = QStringLiteral("a window stopped answering: ") + window.error;
        return false;
    case WindowRead::Outcome::NoConversation:
        readOk.insert(app);
        return false;
    case WindowRead::Outcome::Conversation:
        break;
    }
    const std::vector<Turn> turns = turnsOf(window.items);
    if (turns.empty()) {
        // The window shows a conversation, yet nothing of it could be read.
        if (!window.conversationId.isEmpty())
            troubles[app] = QStringLiteral("the window shows a conversation, but no turn of it "
                                           "could be read");
        else
            readOk.insert(app);
        return false;
    }
    readOk.insert(app);
    const std::string id = window.conversationId.isEmpty()
                               ? conversationIdFromFirstTurn(app, turns)
                               : window.conversationId.toStdString();
    const std::string key = keyOf(window.service, id);
    const bool known = conversations_.count(key) > 0;
    Followed& followed = conversations_[key];
    followed.service = window.service;
    followed.title = window.title;
    followed.seen = true;
    const std::vector<Turn> settled = settledTurns(turns, followed.lastRead);
    if (settled.size() < turns.size())
        replyPending_ = true;
    const bool changed = !known || followed.lastRead != turns;
    followed.lastRead = turns;
    if (baseline_ && !known) {
        for (std::string& turnId : idsOf(turns))
            followed.stored.insert(std::move(turnId));
        return changed;
    }
    if (store(id, followed, settled, turns.size(), apps_[app].secretsRemoved) > 0)
        apps_[app].lastStoredAt = nowMs / 1000;
    return changed;
}

int AccessibleCapture::store(const std::string& conversationId, Followed& followed,
                             const std::vector<Turn>& settled, std::size_t turnsShown,
                             qint64& secretsRemoved) {
    sources::Conversation c;
    c.source = followed.service.source;
    c.sourceId = conversationId;
    std::vector<std::string> ids;
    const qint64 now = nowSeconds();
    const std::vector<std::string> settledIds = idsOf(settled);
    std::optional<std::size_t> grown; // which of c.messages is the open reply grown longer
    // Masked before anything is compared with what is stored, which was masked too. When
    // the setting cannot be read, masking stays on.
    bool mask = true;
    try {
        mask = privacy::secretMaskingOn(store_);
    } catch (const SqliteError&) {
    }
    for (std::size_t i = 0; i < settled.size(); ++i) {
        if (followed.stored.count(settledIds[i]))
            continue;
        if (followed.openReply && followed.openReply->index == i &&
            replyGrew(followed.openReply->turn, settled[i]))
            grown = c.messages.size();
        sources::Message m;
        m.sourceId = settledIds[i];
        m.role = settled[i].role;
        m.text = settled[i].text;
        if (mask)
            m.secretsRemoved = privacy::maskSecrets(m.text);
        m.createdAt = now;
        c.messages.push_back(std::move(m));
        ids.push_back(settledIds[i]);
    }
    if (c.messages.empty())
        return 0;
    int added = 0;
    qint64 secrets = 0;
    try {
        Transaction transaction(store_.db());
        const std::optional<QString> session = store_.sessionIdForSource(
            QString::fromStdString(c.source), QString::fromStdString(c.sourceId));
        if (session && grown) {
            // The reply paused long enough to be stored, then went on: its row takes the
            // whole text instead of a second row holding it again.
            const sources::Message& m = c.messages[*grown];
            store_.db()
                .query("UPDATE messages SET text = ?3, source_id = ?4"
                       " WHERE session_id = ?1 AND source_id = ?2")
                .bind(1, *session)
                .bindText(2, followed.openReply->sourceId)
                .bindText(3, m.text)
                .bindText(4, m.sourceId)
                .run();
            if (store_.db().changes() > 0) {
                secrets += m.secretsRemoved;
                c.messages.erase(c.messages.begin() + static_cast<std::ptrdiff_t>(*grown));
                ++added;
            }
        }
        if (session) {
            // A conversation also imported holds these turns under the export's own ids:
            // a turn whose text it already has is not added a second time.
            std::vector<sources::Message> fresh;
            for (sources::Message& m : c.messages) {
                Query q = store_.db().query("SELECT 1 FROM messages WHERE session_id = ?1 AND "
                                            "role = ?2 AND text = ?3 LIMIT 1");
                q.bind(1, *session).bindText(2, m.role).bindText(3, m.text);
                if (!q.next() || m.sourceId.find('#') != std::string::npos)
                    fresh.push_back(std::move(m));
            }
            c.messages = std::move(fresh);
        } else {
            // A new conversation takes its page's title; a stored one keeps its own.
            c.title = followed.title.toStdString();
            c.startedAt = now;
        }
        c.updatedAt = now;
        if (!c.messages.empty() || added > 0) {
            const MergeResult merged = store_.mergeConversation(c);
            added += static_cast<int>(merged.messagesAdded);
            secrets += merged.secretsRemoved;
            if (merged.messagesAdded > 0)
                pinCapturedCommands(store_, merged.sessionId, merged.firstNewSeq, nowMillis());
        }
        transaction.commit();
    } catch (const SqliteError& e) {
        // Not marked as stored: the next read tries these turns again.
        log_.error(QStringLiteral("cannot store a chat window's turns: ") +
                   QString::fromUtf8(e.what()));
        return 0;
    }
    secretsRemoved += secrets;
    followed.stored.insert(ids.begin(), ids.end());
    // A reply that ends the page may still be streaming in, only paused.
    if (settled.size() == turnsShown && settled.back().role != "user")
        followed.openReply = OpenReply{settled.size() - 1, settledIds.back(), settled.back()};
    else
        followed.openReply.reset();
    return added;
}

std::vector<AppCapture> AccessibleCapture::appCaptures() const {
    std::vector<AppCapture> out;
    for (const auto& [name, app] : apps_) {
        AppCapture c;
        c.appName = name;
        c.lastCaptureAt = app.lastStoredAt;
        c.lastReadAt = app.lastReadAt;
        c.consecutiveFailures = app.failures;
        c.lastError = app.error;
        c.pageOpen = app.pageOpen;
        c.secretsRemoved = app.secretsRemoved;
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace mimora::helper::capture
