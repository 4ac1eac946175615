#pragma once

#include "store/Database.h"
#include "store/Records.h"

#include <QString>
#include <utility>
#include <vector>

namespace mimora::helper {

namespace sources {
struct Conversation;
}

// What storing one imported conversation changed.
struct MergeResult {
    bool newSession = false;
    qint64 messagesAdded = 0;
    QString sessionId;
    qint64 firstNewSeq = 0; // the place of the first message added
    qint64 secretsRemoved = 0; // masked out of the messages added

    bool changed() const { return newSession || messagesAdded > 0; }
};

// The memory database: opened, configured and migrated on construction; every method
// throws SqliteError on failure. One Store per thread.
class Store {
public:
    explicit Store(const QString& path);

    Database& db() { return db_; }

    // Sessions and messages.
    // Inserts or updates a session's metadata; its stored message count is kept.
    void putSession(const SessionRecord& session);
    // Adds a message, bumps the session's message count and last activity; in a
    // transaction of its own.
    void addMessage(const MessageRecord& message);
    std::optional<SessionRecord> session(const QString& id);
    qint64 sessionCount();
    qint64 sessionCountUpdatedSince(qint64 unixSeconds);
    // Source ids that have at least one session.
    QStringList sourcesWithHistory();
    // The newest activity per source id.
    std::vector<std::pair<QString, qint64>> lastActivityBySource();

    // Imported conversations. Stores a conversation read from an export: a new session,
    // or only the messages an earlier import did not have (matched by the source's ids,
    // so reading an export again adds nothing). Run it inside a Transaction: a batch of
    // conversations is stored whole or not at all.
    MergeResult mergeConversation(const sources::Conversation& conversation);
    // A batch of imports indexes its messages in one go instead of one at a time: call
    // deferIndexing() inside the batch's transaction before its first message and
    // indexDeferred() before committing it. Live capture, which adds a few messages at a
    // time, leaves the trigger to index them as they are written.
    void deferIndexing();
    void indexDeferred();
    // The session an import stored for a source's conversation id.
    std::optional<QString> sessionIdForSource(const QString& sourceApp, const QString& sourceId);

    // Full-text search: ids of the sessions whose messages match an FTS5 query,
    // best match first.
    QStringList searchSessions(const QString& ftsQuery, int limit = 20);
    // Rebuilds the full-text index from the messages; returns the number of messages.
    // Reads every message: a repair, never routine.
    qint64 rebuildIndex();
    // The routine index job. Messages are indexed as they are written (by the trigger,
    // or per import batch), so this
    // only notes what arrived since the last run and, when something did, does a bounded
    // step of segment merging; it records how far it got. Returns the new messages.
    qint64 updateIndex();

    // Pins.
    void putPin(const PinRecord& pin);
    bool removePin(const QString& pinId);
    // Newest first.
    std::vector<PinRecord> pins();
    // The same list as a compact JSON array; absent optional fields are left out.
    QByteArray pinsJson();

    // Overrides.
    void putOverride(const OverrideRecord& record);
    void setHiddenFromObsidian(const QString& sessionId, bool hidden, const QString& updatedAt);
    std::vector<OverrideRecord> overrides();
    // The same list as a compact JSON array; absent optional fields are left out.
    QByteArray overridesJson();
    // Sessions in the vault whose title is still a placeholder and that nobody has
    // retitled: what "improve old titles" would work on.
    qint64 titleUpgradeCount();
    // The same sessions, most recently active first.
    QStringList titleUpgradeSessions();
    // Stores a title the local chat model wrote for a session, marked as regenerated.
    void setGeneratedTitle(const QString& sessionId, const QString& title, const QString& at);

    // Settings.
    std::optional<QString> setting(const QString& key);
    void setSetting(const QString& key, const QString& value);

private:
    Database db_;
};

// Setting keys.
inline const QString kExportModeKey = QStringLiteral("export_mode");
inline const QString kTranscriptModeKey = QStringLiteral("transcript_mode");
inline const QString kLastIndexedKey = QStringLiteral("last_indexed_at");
// The newest message id the index job has seen, so that it knows what is new.
inline const QString kIndexedThroughKey = QStringLiteral("indexed_through_message_id");

} // namespace mimora::helper
