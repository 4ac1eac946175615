#include "HelperHome.h"
#include "common/Paths.h"
#include "sources/Conversation.h"
#include "store/Schema.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::helper;
using namespace mimora::test;

namespace {

sources::Conversation conversation(int messages) {
    sources::Conversation c;
    c.source = "claude";
    c.sourceId = "conv-1";
    c.title = "Imported";
    c.startedAt = 1000;
    c.updatedAt = 2000;
    for (int i = 1; i <= messages; ++i)
        c.messages.push_back({"m" + std::to_string(i), i % 2 ? "user" : "assistant",
                              "line number " + std::to_string(i) + " mentions zeppelins",
                              1000 + i});
    return c;
}

MergeResult merge(Store& store, const sources::Conversation& c) {
    Transaction t(store.db());
    const MergeResult r = store.mergeConversation(c);
    t.commit();
    return r;
}

} // namespace

// A database of the previous release gains source ids; its rows keep working beside
// imported ones, and an import matches only what it stored itself.
TEST(ImportStore, MigratesPreviousReleaseAndMergesBesideOldRows) {
    HelperHome h;
    const QString path = databasePathOf(h.profile);
    h.openStore();
    QFile::remove(path);
    {
        Database db(path);
        configureConnection(db);
        migrate(db, 2);
        db.exec("INSERT INTO sessions (id, source_app, title, started_at, updated_at, message_count)"
                " VALUES ('live-1', 'claude', 'Captured', 10, 20, 2);"
                "INSERT INTO messages (session_id, seq, role, text) VALUES"
                " ('live-1', 0, 'user', 'captured zeppelins'), ('live-1', 1, 'assistant', 'yes');");
    }
    Store store(path);
    EXPECT_EQ(schemaVersion(store.db()), kSchemaVersion);
    EXPECT_EQ(store.session("live-1")->messageCount, 2);

    MergeResult r = merge(store, conversation(3));
    EXPECT_TRUE(r.newSession);
    EXPECT_EQ(r.messagesAdded, 3);
    EXPECT_EQ(store.sessionIdForSource("claude", "conv-1"), QStringLiteral("claude:conv-1"));

    r = merge(store, conversation(3));
    EXPECT_FALSE(r.changed());

    r = merge(store, conversation(5));
    EXPECT_FALSE(r.newSession);
    EXPECT_EQ(r.messagesAdded, 2);
    const SessionRecord s = *store.session("claude:conv-1");
    EXPECT_EQ(s.messageCount, 5);
    EXPECT_EQ(s.startedAt, 1000);
    EXPECT_EQ(s.updatedAt, 2000);

    // Old and new rows are found by the same full-text index.
    QStringList found = store.searchSessions("zeppelins");
    found.sort();
    EXPECT_EQ(found, (QStringList{"claude:conv-1", "live-1"}));
    // The old session can still take messages without ids.
    store.addMessage({"live-1", 2, "user", "more", 30});
    EXPECT_EQ(store.session("live-1")->messageCount, 3);
}

namespace {

qint64 count(Store& store, const char* sql) {
    Query q = store.db().prepare(QString::fromLatin1(sql));
    return q.next() ? q.integer(0) : -1;
}

// FTS5's own check that the index holds exactly what the messages hold.
void expectIndexMatchesMessages(Store& store) {
    EXPECT_NO_THROW(
        store.db().exec("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')"));
}

} // namespace

// An import batch indexes its messages in one go when it ends; captured messages written
// outside a batch are still indexed one by one, before and after.
TEST(ImportStore, BatchIndexesItsMessagesAtItsEndAndCaptureStillIndexesEachMessage) {
    HelperHome h;
    Store store = h.openStore();
    store.putSession({"live-1", "claude", "Captured", 10, 20, 0});
    store.addMessage({"live-1", 0, "user", "captured airships", 30});
    {
        Transaction t(store.db());
        store.deferIndexing();
        EXPECT_EQ(store.mergeConversation(conversation(4)).messagesAdded, 4);
        // The trigger stood aside: nothing of the batch is in the index yet.
        EXPECT_TRUE(store.searchSessions("zeppelins").isEmpty());
        store.indexDeferred();
        t.commit();
    }
    EXPECT_EQ(store.searchSessions("zeppelins"), QStringList{"claude:conv-1"});
    EXPECT_EQ(store.searchSessions("airships"), QStringList{"live-1"});
    EXPECT_EQ(count(store, "SELECT COUNT(*) FROM index_deferral"), 0);
    store.addMessage({"live-1", 1, "assistant", "more airships and dirigibles", 40});
    EXPECT_EQ(store.searchSessions("dirigibles"), QStringList{"live-1"});
    expectIndexMatchesMessages(store);

    // A batch that fails leaves neither its messages nor its mark.
    {
        Transaction t(store.db());
        store.deferIndexing();
        sources::Conversation c = conversation(2);
        c.sourceId = "conv-2";
        store.mergeConversation(c);
    }
    EXPECT_EQ(count(store, "SELECT COUNT(*) FROM index_deferral"), 0);
    EXPECT_EQ(count(store, "SELECT COUNT(*) FROM messages"), 6);
    expectIndexMatchesMessages(store);
}

// A mark committed by a writer that never closed its batch would leave that batch
// unsearchable and indexing off for everything after; the routine index job and the
// rebuild both repair it.
TEST(ImportStore, IndexJobAndRebuildRepairABatchLeftOpen) {
    const std::pair<const char*, std::function<void(Store&)>> repairs[] = {
        {"index job", [](Store& s) { EXPECT_EQ(s.updateIndex(), 4); }},
        {"rebuild", [](Store& s) { EXPECT_EQ(s.rebuildIndex(), 4); }},
    };
    for (const auto& [name, repair] : repairs) {
        SCOPED_TRACE(name);
        HelperHome h;
        Store store = h.openStore();
        store.putSession({"live-1", "claude", "Captured", 10, 20, 0});
        {
            Transaction t(store.db());
            store.deferIndexing();
            store.mergeConversation(conversation(3));
            t.commit();
        }
        store.addMessage({"live-1", 0, "user", "captured airships", 30});
        EXPECT_TRUE(store.searchSessions("zeppelins").isEmpty());
        EXPECT_TRUE(store.searchSessions("airships").isEmpty());

        repair(store);
        EXPECT_EQ(store.searchSessions("zeppelins"), QStringList{"claude:conv-1"});
        EXPECT_EQ(store.searchSessions("airships"), QStringList{"live-1"});
        EXPECT_EQ(count(store, "SELECT COUNT(*) FROM index_deferral"), 0);
        store.addMessage({"live-1", 1, "assistant", "dirigibles", 40});
        EXPECT_EQ(store.searchSessions("dirigibles"), QStringList{"live-1"});
        expectIndexMatchesMessages(store);
    }
}

// A conversation read off its chat window and later imported from the export: the
// export's messages take over the captured rows (the page's spacing may differ), only the
// turns the window never showed are added, and a second import adds nothing.
TEST(ImportStore, ImportAfterWindowCaptureTakesOverCapturedTurns) {
    HelperHome h;
    Store store = h.openStore();
    sources::Conversation capturedConversation = conversation(0);
    capturedConversation.messages = {
        {"ax:aaa", "user", "line number 1 mentions\n zeppelins", 1001},
        {"ax:bbb", "assistant", "line number 2 mentions zeppelins", 1002},
        {"ax:ccc", "user", "said only on the page", 1003},
    };
    ASSERT_EQ(merge(store, capturedConversation).messagesAdded, 3);

    MergeResult r = merge(store, conversation(3));
    EXPECT_FALSE(r.newSession);
    EXPECT_EQ(r.messagesAdded, 1); // m3 only: m1 and m2 took over the captured rows
    EXPECT_EQ(merge(store, conversation(3)).messagesAdded, 0);

    Query q = store.db().query("SELECT source_id FROM messages ORDER BY seq");
    std::vector<std::string> ids;
    while (q.next())
        ids.push_back(q.bytes(0).toStdString());
    EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m2", "ax:ccc", "m3"}));
}

// Long conversations are written many rows per statement: every message keeps its place
// in the source's order, a message id the conversation repeats is stored once, and a
// conversation that grew across those groups gains exactly its new messages, searchable.
TEST(ImportStore, LongConversationsKeepOrderAcrossRowGroups) {
    HelperHome h;
    Store store = h.openStore();
    const auto grown = [](int messages) {
        sources::Conversation c = conversation(messages);
        // The source repeats one message (an edit that kept its id); the first one counts.
        c.messages.insert(c.messages.begin() + 70, {"m5", "user", "a repeated id", 1});
        return c;
    };
    const struct {
        int messages;
        qint64 added;
    } steps[] = {{150, 150}, {150, 0}, {1, 0}, {201, 51}, {129, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.messages);
        sources::Conversation c = step.messages > 70 ? grown(step.messages) : conversation(step.messages);
        EXPECT_EQ(merge(store, c).messagesAdded, step.added);
    }
    Query q = store.db().query("SELECT seq, source_id, text FROM messages ORDER BY seq");
    int expected = 0;
    while (q.next()) {
        ++expected;
        EXPECT_EQ(q.integer(0), expected - 1);
        EXPECT_EQ(q.bytes(1).toStdString(), "m" + std::to_string(expected));
        EXPECT_EQ(q.bytes(2).toStdString(),
                  "line number " + std::to_string(expected) + " mentions zeppelins");
    }
    EXPECT_EQ(expected, 201);
    EXPECT_EQ(store.session("claude:conv-1")->messageCount, 201);
    EXPECT_EQ(store.searchSessions("zeppelins"), QStringList{"claude:conv-1"});
    expectIndexMatchesMessages(store);
}
