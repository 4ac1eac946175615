#include "HelperHome.h"
#include "common/Paths.h"
#include "sources/Conversation.h"
#include "store/Schema.h"

#include <QFile>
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
