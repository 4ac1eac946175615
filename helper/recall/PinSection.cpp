/*
 * Creates pins over stored conversations. createPin picks the session, either the one named or the
 * most recently updated one, optionally for a single app. It then picks the messages to anchor to
 * and returns an existing pin if one already starts at the same message with the same scope.
 * Otherwise it builds a record whose title, summary and tags are reduced to plain single lines and
 * stores it. pinCapturedCommands runs createPin for each pin command the user typed in newly
 * captured messages, cutting the section at that command. pinObject turns a record into the JSON
 * the tools return.
 */
#include "recall/PinSection.h"

#include "common/IsoTime.h"
#include "recall/SessionTopic.h"
#include "recall/TextRules.h"
#include "store/Store.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <algorithm>
#include <limits>
#include <vector>

namespace mimora::helper {

namespace {

// How far back the latest section is looked for: a section is one exchange, not a book.
constexpr qint64 kSectionLookback = 60;
// Without any user message to start from, the section is the last few messages.
constexpr int kFallbackMessages = 6;

// One row of the messages table; createdAt may be missing, and callers fall back to the session's
// own times.
struct Message {
    qint64 seq;
    QString role;
    QString text;
    std::optional<qint64> createdAt;
};

// Fetches the newest `count` messages at or before upToSeq, then reverses them into ascending seq.
// Without upToSeq the bound is the largest qint64, so nothing is excluded.
std::vector<Message> lastMessages(Store& store, const QString& sessionId, qint64 count,
                                  std::optional<qint64> upToSeq) {
    std::vector<Message> out;
    Query q = store.db().query("SELECT seq, role, text, created_at FROM messages"
                               " WHERE session_id = ?1 AND seq <= ?3 ORDER BY seq DESC LIMIT ?2");
    q.bind(1, sessionId).bind(2, count).bind(3, upToSeq.value_or(std::numeric_limits<qint64>::max()));
    while (q.next())
        out.push_back({q.integer(0), q.text(1), q.text(2), q.optionalInteger(3)});
    std::reverse(out.begin(), out.end());
    return out;
}

// The lowest-seq message when `first` is true, the highest otherwise; none for a session without
// messages.
std::optional<Message> edgeMessage(Store& store, const QString& sessionId, bool first) {
    Query q = store.db().query(first ? "SELECT seq, role, text, created_at FROM messages"
                                       " WHERE session_id = ?1 ORDER BY seq LIMIT 1"
                                     : "SELECT seq, role, text, created_at FROM messages"
                                       " WHERE session_id = ?1 ORDER BY seq DESC LIMIT 1");
    q.bind(1, sessionId);
    if (!q.next())
        return std::nullopt;
    return Message{q.integer(0), q.text(1), q.text(2), q.optionalInteger(3)};
}

bool isCommand(const Message& m) {
    return m.role == QLatin1String("user") && isMimoraCommand(m.text);
}

bool hasText(const Message& m) {
    return !m.text.trimmed().isEmpty();
}

// Walks back to the latest user message with text that is not a Mimora command, then keeps the
// messages with text from there up to the next command. For example, with [user "q", assistant
// "a", user "mimo: pin this", assistant "done"], the start is index 0 and the section is q and a.
// If no user message qualifies, the section is the last kFallbackMessages messages with text that
// are not commands.
std::vector<Message> latestSection(const std::vector<Message>& messages) {
    qsizetype start = -1;
    for (qsizetype i = static_cast<qsizetype>(messages.size()) - 1; i >= 0; --i) {
        const Message& m = messages[static_cast<size_t>(i)];
        if (m.role == QLatin1String("user") && hasText(m) && !isCommand(m)) {
            start = i;
            break;
        }
    }
    std::vector<Message> out;
    if (start >= 0) {
        for (size_t i = static_cast<size_t>(start); i < messages.size(); ++i) {
            if (isCommand(messages[i]))
                break; // what follows a command to Mimora is its answer, not the topic
            if (hasText(messages[i]))
                out.push_back(messages[i]);
        }
        return out;
    }
    for (const Message& m : messages)
        if (hasText(m) && !isCommand(m))
            out.push_back(m);
    if (out.size() > kFallbackMessages)
        out.erase(out.begin(), out.end() - kFallbackMessages);
    return out;
}

// Empty when no message in the section has that role.
QString firstTextOf(const std::vector<Message>& section, const QString& role) {
    for (const Message& m : section)
        if (m.role == role)
            return m.text;
    return {};
}

// "pin-", then fileStamp of the time, then eight zero-padded hex digits of a system random number,
// which keep apart pins made within the same stamp.
QString newPinId(qint64 nowMillis) {
    const quint32 random = QRandomGenerator::system()->generate();
    return QStringLiteral("pin-") + fileStamp(nowMillis) + QLatin1Char('-') +
           QStringLiteral("%1").arg(random, 8, 16, QLatin1Char('0'));
}

} // namespace

PinOutcome createPin(Store& store, const PinRequest& request, qint64 nowMillis) {
    std::optional<SessionRecord> session;
    if (!request.sessionId.isEmpty()) {
        session = store.session(request.sessionId);
        if (!session)
            return {std::nullopt, QStringLiteral("no session with id ") + request.sessionId};
    } else {
        // An empty source matches every session. Ties on updated_at are settled by id, so the
        // choice is stable.
        Query q = store.db().query("SELECT id FROM sessions WHERE ?1 = '' OR source_app = ?1"
                                   " ORDER BY updated_at DESC, id LIMIT 1");
        q.bind(1, request.source);
        if (q.next())
            session = store.session(q.text(0));
        if (!session)
            return {std::nullopt, QStringLiteral("there is no conversation to pin yet")};
    }

    std::vector<Message> section;
    // A whole-session pin is anchored by its first and last messages only; its message count comes
    // from the session record.
    if (request.wholeSession) {
        auto first = edgeMessage(store, session->id, true);
        auto last = edgeMessage(store, session->id, false);
        if (first && last)
            section = {*first, *last};
    } else {
        section = latestSection(lastMessages(store, session->id, kSectionLookback, request.upToSeq));
    }
    // Reached when the session has no messages, or none with usable text in the lookback window.
    if (section.empty())
        return {std::nullopt, QStringLiteral("the conversation has no messages to pin")};

    const QString scope = request.wholeSession ? QStringLiteral("session") : QStringLiteral("section");
    // The AI's pin tool and the capture of the user's own "pin this" both ask for the
    // same section; the one that comes second gets the first one's pin.
    {
        Query same = store.db().query("SELECT pin_id FROM pins WHERE session_id = ?1 AND scope = ?2"
                                      " AND anchor_start_capture_id = ?3 LIMIT 1");
        // The anchor is stored as the start seq in text form, so the lookup binds it the same way.
        same.bind(1, session->id).bind(2, scope).bind(3, QString::number(section.front().seq));
        if (same.next()) {
            const QString existing = same.text(0);
            // The existing pin's full record is found by scanning store.pins(). If the id is not
            // listed there, a new pin is made.
            for (const PinRecord& p : store.pins())
                if (p.pinId == existing)
                    return {p, {}};
        }
    }

    PinRecord pin;
    pin.pinId = newPinId(nowMillis);
    pin.sessionId = session->id;
    pin.source = session->sourceApp;
    const QString userText = firstTextOf(section, QStringLiteral("user"));
    const QString answer = firstTextOf(section, QStringLiteral("assistant"));
    // What the AI or the conversation gives may carry control characters (a terminal's
    // colour codes, NUL); a title shows on one line everywhere a pin is listed.
    QString title = plainLine(request.title);
    if (title.isEmpty())
        title = plainLine(request.wholeSession ? sessionTopic(store, session->id) : userText);
    if (title.isEmpty())
        title = plainLine(sessionTopic(store, session->id));
    if (title.isEmpty())
        title = plainLine(section.front().text);
    pin.title = cutAtWordBoundary(title, kPinTitleChars);
    QString summary = plainLine(request.summary);
    // The summary falls back to the first assistant answer, or to the section's last message when
    // there is no answer with text.
    if (summary.isEmpty())
        summary = plainLine(answer.trimmed().isEmpty() ? section.back().text : answer);
    pin.summary = cutAtWordBoundary(summary, kPinSummaryChars);
    // Blank tags are dropped and repeats kept only once, in the order given.
    for (const QString& tag : request.tags)
        if (const QString t = plainLine(tag); !t.isEmpty() && !pin.tags.contains(t))
            pin.tags << t;
    // isoUtc is given seconds here, hence the division of the milliseconds.
    pin.createdAt = isoUtc(nowMillis / 1000);
    pin.scope = scope;
    const Message& from = section.front();
    const Message& to = section.back();
    pin.anchorStartCaptureId = QString::number(from.seq);
    pin.anchorEndCaptureId = QString::number(to.seq);
    pin.anchorStartTs = isoUtc(from.createdAt.value_or(session->startedAt));
    pin.anchorEndTs = isoUtc(to.createdAt.value_or(session->updatedAt));
    if (request.wholeSession) {
        pin.anchorCaptureCount = session->messageCount;
    } else {
        // Counts every stored message between the anchors, including the ones without text that
        // the section skipped. It falls back to the section's size if the count returns no row.
        Query count = store.db().query("SELECT COUNT(*) FROM messages"
                                       " WHERE session_id = ?1 AND seq BETWEEN ?2 AND ?3");
        count.bind(1, session->id).bind(2, from.seq).bind(3, to.seq);
        pin.anchorCaptureCount = count.next() ? count.integer(0) : qint64(section.size());
    }
    store.putPin(pin);
    return {pin, {}};
}

int pinCapturedCommands(Store& store, const QString& sessionId, qint64 firstNewSeq,
                        qint64 nowMillis) {
    std::vector<qint64> commands;
    {
        // The commands are collected in their own scope so this query is finished before createPin
        // reads and writes the store.
        Query q = store.db().query("SELECT seq, text FROM messages WHERE session_id = ?1"
                                   " AND seq >= ?2 AND role = 'user' ORDER BY seq");
        q.bind(1, sessionId).bind(2, firstNewSeq);
        while (q.next())
            if (isPinCommand(q.text(1)))
                commands.push_back(q.integer(0));
    }
    int made = 0;
    for (const qint64 seq : commands) {
        PinRequest request;
        request.sessionId = sessionId;
        // The command's own seq is the bound; latestSection never starts at a command and stops
        // when it reaches one, so the section is the exchange before it.
        request.upToSeq = seq;
        const qsizetype before = static_cast<qsizetype>(store.pins().size());
        // A pin is counted only when the store's list grows, so a command that returned an
        // existing pin adds nothing.
        if (createPin(store, request, nowMillis).pin &&
            static_cast<qsizetype>(store.pins().size()) > before)
            ++made;
    }
    return made;
}

QJsonObject pinObject(const PinRecord& p) {
    QJsonObject o{{QStringLiteral("pin_id"), p.pinId},
                  {QStringLiteral("session_id"), p.sessionId},
                  {QStringLiteral("source"), p.source},
                  {QStringLiteral("title"), p.title},
                  {QStringLiteral("summary"), p.summary},
                  {QStringLiteral("tags"), QJsonArray::fromStringList(p.tags)},
                  {QStringLiteral("created_at"), p.createdAt}};
    // Unset anchor fields are left out of the object rather than written as null.
    const auto put = [&o](const char* key, const std::optional<QString>& v) {
        if (v)
            o.insert(QLatin1String(key), *v);
    };
    put("scope", p.scope);
    put("anchor_start_capture_id", p.anchorStartCaptureId);
    put("anchor_end_capture_id", p.anchorEndCaptureId);
    put("anchor_start_ts", p.anchorStartTs);
    put("anchor_end_ts", p.anchorEndTs);
    if (p.anchorCaptureCount)
        o.insert(QStringLiteral("anchor_capture_count"), *p.anchorCaptureCount);
    return o;
}

} // namespace mimora::helper
