// The word index: words of every script found by lookup and marked where they stand, and
// search order by the messages' own time, whatever order they were imported in.

#include "HelperHome.h"
#include "common/Paths.h"
#include "recall/Search.h"
#include "sources/Conversation.h"
#include "store/Schema.h"

#include <QJsonArray>
#include <algorithm>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::helper;
using namespace mimora::test;

namespace {

QStringList markedWords(const QJsonObject& hit) {
    const QString snippet = hit.value(QStringLiteral("snippet")).toString();
    QStringList out;
    for (const QJsonValue& m : hit.value(QStringLiteral("matches")).toArray())
        out << snippet.mid(m[0].toInteger(), m[1].toInteger());
    return out;
}

QStringList sessionsOf(const QJsonArray& hits) {
    QStringList out;
    for (const QJsonValue& v : hits)
        out << v[QStringLiteral("session_id")].toString();
    return out;
}

QJsonArray search(Store& store, const QString& text, int limit = 10) {
    SearchRequest r;
    r.text = text;
    r.limit = limit;
    return searchMessages(store, r);
}

// Whether FTS5 finds its index and the messages in step.
void expectIndexesMatchMessages(Store& store) {
    EXPECT_NO_THROW(store.db().exec("INSERT INTO message_fts (message_fts, rank) VALUES ('integrity-check', 1)"));
    EXPECT_NO_THROW(store.db().exec(
        "INSERT INTO message_fts_short (message_fts_short, rank) VALUES ('integrity-check', 1)"));
}

} // namespace

// One message per script, each among others that share some of its characters; each
// query finds its own messages only, through the index, and marks what it matched.
TEST(WordIndex, FindsAndMarksWordsOfEveryScript) {
    HelperHome h;
    Store store = h.openStore();
    const std::pair<const char*, const char*> messages[] = {
        {"en", "The quarterly budget review moved to Friday."},
        {"zh", "我们明天去北京开会，讨论预算。"},
        {"zh2", "上海的天气很好"},
        {"ja", "ありがとうございました、また明日"},
        {"ja2", "東京駅で待ち合わせ"},
        {"ko", "서울에서 회의가 있습니다"},
        {"th", "ผมไปตลาดเมื่อวานนี้"},
        {"hi", "आज हिंदी में बात करें"},
        {"code", "then call parseQueryTerms before the ranking"},
        {"ru", "Встреча в МОСКВЕ завтра"},
    };
    qint64 at = 1000;
    for (const auto& [id, text] : messages) {
        store.putSession({QString::fromLatin1(id), QStringLiteral("claude"), QString(), at, at, 0});
        store.addMessage({QString::fromLatin1(id), 0, QStringLiteral("user"), QString::fromUtf8(text), at++});
    }
    struct Case {
        const char* query;
        QStringList sessions; // newest first
        QStringList marked;   // in the first hit
    };
    const Case cases[] = {
        {"review ", {"en"}, {"review"}},
        {"京", {"ja2", "zh"}, {"京"}},
        {"北京", {"zh"}, {"北京"}},
        {"讨论预算", {"zh"}, {"讨论预算"}},
        {"京会", {}, {}}, // both in one message, never side by side
        {"ありがとう", {"ja"}, {"ありがとう"}},
        {"東京駅", {"ja2"}, {"東京駅"}},
        {"서울", {"ko"}, {"서울"}},
        {"ตลาด", {"th"}, {"ตลาด"}},
        {"हिंदी", {"hi"}, {"हिंदी"}},
        {"parseQueryTerms", {"code"}, {"parseQueryTerms"}},
        {"москве", {"ru"}, {"МОСКВЕ"}},
        {"budg", {"en"}, {"budg"}},
        {"\"budget review\"", {"en"}, {"budget", "review"}},
        {"\"review budget\"", {}, {}},
    };
    for (const Case& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        const QJsonArray hits = search(store, query);
        EXPECT_EQ(sessionsOf(hits).join(QLatin1Char(' ')).toStdString(), c.sessions.join(QLatin1Char(' ')).toStdString())
            << c.query;
        if (!hits.isEmpty()) {
            EXPECT_EQ(markedWords(hits[0].toObject()).join(QLatin1Char('|')).toStdString(),
                      c.marked.join(QLatin1Char('|')).toStdString())
                << c.query;
        }
    }
    expectIndexesMatchMessages(store);
}

// The same conversations imported oldest first and newest first (as a ChatGPT export
// lists them) give the same answers: equal matches newest first by the messages' time, a
// message without a time of its own by its conversation's, and a word in more messages
// than are ranked keeps the newest by time.
TEST(WordIndex, EqualMatchesAndTheRankingCutGoNewestFirstByTime) {
    constexpr int kConversations = kRankedCandidates / 10 + 5;
    std::vector<sources::Conversation> history;
    for (int i = 0; i < kConversations; ++i) {
        sources::Conversation c;
        c.source = "chatgpt";
        c.sourceId = "c" + std::to_string(i);
        c.startedAt = 100000 + i * 100;
        c.updatedAt = c.startedAt + 50;
        for (int m = 0; m < 10; ++m) {
            sources::Message message{"m" + std::to_string(m), "user",
                                     "the same words about a lighthouse, spoken once more", c.startedAt + m};
            // The newest conversation's last message has no time: it takes its conversation's.
            if (i == kConversations - 1 && m == 9)
                message.createdAt.reset();
            c.messages.push_back(message);
        }
        history.push_back(c);
    }
    const auto importAll = [](Store& store, const std::vector<sources::Conversation>& conversations) {
        Transaction t(store.db());
        store.deferIndexing();
        for (const sources::Conversation& c : conversations)
            store.mergeConversation(c);
        store.indexDeferred();
        t.commit();
    };
    HelperHome oldestFirst;
    HelperHome newestFirst;
    Store a = oldestFirst.openStore();
    Store b = newestFirst.openStore();
    importAll(a, history);
    std::reverse(history.begin(), history.end());
    importAll(b, history);

    const QString newest = QStringLiteral("chatgpt:c%1").arg(kConversations - 1);
    for (Store* store : {&a, &b}) {
        SearchRequest r;
        r.text = QStringLiteral("lighthouse ");
        r.limit = 12;
        const SearchResult found = searchMessagesRanked(*store, r);
        EXPECT_TRUE(found.ranking.startsWith(QLatin1String("more than"))) << found.ranking.toStdString();
        QStringList order;
        for (const QJsonValue& v : found.hits)
            order << QStringLiteral("%1/%2").arg(v[QStringLiteral("session_id")].toString()).arg(v[QStringLiteral("seq")].toInteger());
        QStringList expected{newest + QStringLiteral("/9")}; // its conversation's time, 50 s after its start
        for (int m = 8; m >= 0; --m)
            expected << QStringLiteral("%1/%2").arg(newest).arg(m);
        expected << QStringLiteral("chatgpt:c%1/9").arg(kConversations - 2)
                 << QStringLiteral("chatgpt:c%1/8").arg(kConversations - 2);
        EXPECT_EQ(order.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
    }
    expectIndexesMatchMessages(a);
    expectIndexesMatchMessages(b);
}

// A database of the previous schema (trigram and prefix indexes, rowids as message ids)
// gets the word index of what it holds: messages in every script are found, in time
// order, and edits and deletions follow.
TEST(WordIndex, APreviousSchemaDatabaseIsIndexedAnew) {
    HelperHome h;
    {
        QString error;
        ASSERT_TRUE(ensurePrivateFolder(h.profile.dataFolder, &error));
        Database db(databasePathOf(h.profile));
        configureConnection(db);
        migrate(db, 9);
        // Imported newest first: the newest message has the lowest id.
        db.exec("INSERT INTO sessions (id, source_app, title, started_at, updated_at) VALUES"
                " ('new', 'chatgpt', '', 300, 300), ('old', 'chatgpt', '', 100, 100)");
        db.exec("INSERT INTO messages (session_id, seq, role, text, created_at) VALUES"
                " ('new', 0, 'user', 'ผมไปตลาด and a harbour', NULL),"
                " ('old', 0, 'user', 'データベースの設計 and a harbour', 100)");
    }
    Store store = h.openStore();
    EXPECT_EQ(schemaVersion(store.db()), kSchemaVersion);
    Query gone = store.db().query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'message_trigram'");
    ASSERT_TRUE(gone.next());
    EXPECT_EQ(gone.integer(0), 0);
    expectIndexesMatchMessages(store);

    EXPECT_EQ(sessionsOf(search(store, QStringLiteral("harbour"))), (QStringList{"new", "old"}));
    EXPECT_EQ(sessionsOf(search(store, QStringLiteral("ตลาด"))), QStringList{"new"});
    EXPECT_EQ(sessionsOf(search(store, QStringLiteral("設計"))), QStringList{"old"});
    store.db().exec("UPDATE messages SET text = 'a lighthouse' WHERE session_id = 'old'");
    EXPECT_TRUE(search(store, QStringLiteral("設計")).isEmpty());
    EXPECT_EQ(sessionsOf(search(store, QStringLiteral("lighthouse"))), QStringList{"old"});
    store.db().exec("DELETE FROM messages WHERE session_id = 'new'");
    EXPECT_EQ(sessionsOf(search(store, QStringLiteral("harbour"))), QStringList{});
    expectIndexesMatchMessages(store);
}
