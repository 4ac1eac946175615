#include "DaemonFixture.h"
#include "FakeOllama.h"
#include "HelperHome.h"
#include "HelperProcess.h"
#include "McpClient.h"
#include "RawSocket.h"
#include "ai/LoopbackHttp.h"
#include "ai/SmartTitles.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "recall/HybridSearch.h"
#include "recall/VectorIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <condition_variable>
#include <poll.h>
#include <gtest/gtest.h>
#include <mutex>

using namespace mimora;
using namespace mimora::test;

namespace {

// Every helper run in a test sees the fake server (or a port where nothing listens).
class ScopedOllamaUrl {
public:
    explicit ScopedOllamaUrl(const QString& url) { qputenv("MIMORA_OLLAMA_URL", url.toUtf8()); }
    ~ScopedOllamaUrl() { qunsetenv("MIMORA_OLLAMA_URL"); }
};

QString withoutPrefix(const QString& input) {
    const qsizetype colon = input.indexOf(QLatin1String(": "));
    return colon < 0 ? input : input.mid(colon + 2);
}

// Controlled meanings: each concept is one axis; a text points along the concepts whose
// words it holds (a little of a last axis keeps a text without any from being zero).
std::vector<float> conceptVector(const QString& input) {
    static const std::vector<QStringList> kConcepts = {
        {QStringLiteral("car"), QStringLiteral("automobile"), QStringLiteral("vehicle"),
         QStringLiteral("engine")},
        {QStringLiteral("pasta"), QStringLiteral("recipe"), QStringLiteral("dinner")},
        {QStringLiteral("website"), QStringLiteral("seo"), QStringLiteral("search")},
    };
    const QString text = withoutPrefix(input).toLower();
    std::vector<float> v(kConcepts.size() + 1, 0.0f);
    v.back() = 0.05f;
    for (size_t c = 0; c < kConcepts.size(); ++c)
        for (const QString& word : kConcepts[c])
            if (text.contains(word))
                v[c] += 1.0f;
    return v;
}

QStringList sessionIds(const QJsonArray& hits) {
    QStringList ids;
    for (const QJsonValue& h : hits)
        ids << h.toObject().value(QStringLiteral("session_id")).toString();
    return ids;
}

// Which half found each session's hit: session id -> "words", "meaning" or "both".
QMap<QString, QString> foundBy(const QJsonArray& hits) {
    QMap<QString, QString> out;
    for (const QJsonValue& h : hits)
        out.insert(h.toObject().value(QStringLiteral("session_id")).toString(),
                   h.toObject().value(QStringLiteral("found_by")).toString());
    return out;
}

class LocalAi : public ::testing::Test {
protected:
    void addSession(helper::Store& store, const QString& id, const QString& title,
                    const QStringList& texts) {
        const qint64 now = helper::nowSeconds();
        store.putSession({id, QStringLiteral("claude"), title, now - 3600, now - 60, 0});
        for (qsizetype i = 0; i < texts.size(); ++i)
            store.addMessage({id, i, i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                              texts[i], now - 3600 + i});
    }

    qint64 vectorRows() {
        helper::Store store = h.openStore();
        helper::Query q = store.db().query("SELECT COUNT(*), COUNT(DISTINCT message_id) FROM message_vectors");
        q.next();
        EXPECT_EQ(q.integer(0), q.integer(1));
        return q.integer(0);
    }

    QString indexFolder() const {
        return helper::vectorIndexFolderOf(helper::databasePathOf(h.profile));
    }

    HelperHome h;
    FakeOllama ollama;
};

TEST(LoopbackUrl, OnlyPlainHttpToThisMachineIsAccepted) {
    const struct {
        const char* url;
        const char* address; // nullptr: refused
        int port;
    } cases[] = {
        {"http://127.0.0.1:11434", "127.0.0.1", 11434},
        {"http://localhost:8080/", "127.0.0.1", 8080},
        {"http://[::1]:11434", "::1", 11434},
        {"http://127.3.4.5", "127.3.4.5", 80},
        {"https://127.0.0.1:11434", nullptr, 0},
        {"http://192.168.1.20:11434", nullptr, 0},
        {"http://ollama.example.com:11434", nullptr, 0},
        {"http://localhost.example.com", nullptr, 0},
        {"http://user@127.0.0.1:11434", nullptr, 0},
        {"http://127.0.0.1:11434/api", nullptr, 0},
        {"127.0.0.1:11434", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto e = helper::parseLoopbackUrl(QString::fromLatin1(c.url));
        if (!c.address) {
            EXPECT_FALSE(e.has_value()) << c.url;
            continue;
        }
        ASSERT_TRUE(e.has_value()) << c.url;
        EXPECT_EQ(e->address, QString::fromLatin1(c.address)) << c.url;
        EXPECT_EQ(e->port, c.port) << c.url;
    }
}

TEST_F(LocalAi, EmbedStopsAtAServerErrorAndAResumedRunCompletesWithoutDuplicates) {
    ScopedOllamaUrl url(ollama.url());
    {
        helper::Store store = h.openStore();
        QStringList texts;
        for (int i = 0; i < 70; ++i)
            texts << QStringLiteral("message number %1 about a car").arg(i);
        texts << QStringLiteral("   \n ");
        addSession(store, QStringLiteral("s1"), QStringLiteral("Cars"), texts);
    }
    ollama.embedder = conceptVector;
    ollama.failEmbedRequest = 2;

    const HelperRun first = runHelper(h.home.path(), {QStringLiteral("embed")});
    EXPECT_EQ(first.exitCode, 1) << first.output.constData();
    EXPECT_TRUE(first.output.contains("Embedded 32 messages, then stopped; 38 messages wait"))
        << first.output.constData();
    EXPECT_EQ(vectorRows(), 32);

    const HelperRun second = runHelper(h.home.path(), {QStringLiteral("embed")});
    EXPECT_EQ(second.exitCode, 0) << second.output.constData();
    EXPECT_TRUE(second.output.contains("Embedded 38 messages; 70 searchable by meaning"))
        << second.output.constData();
    EXPECT_EQ(vectorRows(), 70);

    // Batches of at most 32, each message embedded once (the blank one never), with the
    // model's document prefix.
    QSet<QString> seen;
    for (const QStringList& batch : ollama.embeddedBatches()) {
        EXPECT_LE(batch.size(), 32);
        for (const QString& input : batch) {
            EXPECT_TRUE(input.startsWith(QLatin1String("search_document: ")));
            EXPECT_FALSE(seen.contains(input)) << input.toStdString();
            seen.insert(input);
        }
    }
    EXPECT_EQ(seen.size(), 70);

    // The index beside the database matches the stored vectors.
    const QStringList files = QDir(indexFolder()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    helper::Store store = h.openStore();
    EXPECT_EQ(helper::parseIndexFileName(files.first()), helper::storedVectorsFingerprint(store));

    const HelperRun third = runHelper(h.home.path(), {QStringLiteral("embed")});
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_TRUE(third.output.startsWith("Nothing to embed")) << third.output.constData();

    // A message whose text changes is embedded again, though the job looked past it.
    h.openStore().db().query("UPDATE messages SET text = 'a pasta recipe now' WHERE seq = 5").run();
    EXPECT_EQ(vectorRows(), 69);
    const HelperRun fourth = runHelper(h.home.path(), {QStringLiteral("embed")});
    EXPECT_TRUE(fourth.output.contains("Embedded 1 message;")) << fourth.output.constData();
    EXPECT_EQ(ollama.embeddedBatches().back(), QStringList{QStringLiteral("search_document: a pasta recipe now")});
    EXPECT_EQ(vectorRows(), 70);
}

TEST_F(LocalAi, EmbedWithoutOllamaOrItsModelSaysSoAndSucceeds) {
    {
        helper::Store store = h.openStore();
        addSession(store, QStringLiteral("s1"), QStringLiteral("Cars"), {QStringLiteral("my car")});
    }
    ollama.models = {QStringLiteral("llama3.2:3b")};
    const struct {
        QString url;
        int exitCode;
        const char* says;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()), 0,
         "Local AI is not set up: Ollama does not answer"},
        {ollama.url(), 0, "The search model nomic-embed-text is not installed in Ollama"},
        {QStringLiteral("http://10.0.0.7:11434"), 1, "MIMORA_OLLAMA_URL must be http://"},
    };
    for (const auto& c : cases) {
        ScopedOllamaUrl url(c.url);
        const HelperRun run = runHelper(h.home.path(), {QStringLiteral("embed")});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.constData();
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.constData();
        EXPECT_TRUE(run.output.contains("1 message waits") || c.exitCode != 0) << run.output.constData();
    }
    EXPECT_EQ(vectorRows(), 0);
    for (const auto& r : ollama.requests())
        EXPECT_EQ(r.path, QByteArray("/api/tags"));
}

TEST_F(LocalAi, SearchFusesWordsAndMeaningAndFallsBackToWordsWithoutTheServer) {
    {
        helper::Store store = h.openStore();
        addSession(store, QStringLiteral("noise"), QStringLiteral("Noise"),
                   {QStringLiteral("My car engine makes a rattling noise")});
        addSession(store, QStringLiteral("pasta"), QStringLiteral("Dinner"),
                   {QStringLiteral("A quick pasta recipe for dinner")});
        addSession(store, QStringLiteral("service"), QStringLiteral("Service"),
                   {QStringLiteral("When is the vehicle due for its service?")});
        addSession(store, QStringLiteral("seo"), QStringLiteral("Website"),
                   {QStringLiteral("Our website needs a better engine ranking on search")});
    }
    ollama.embedder = conceptVector;
    {
        ScopedOllamaUrl url(ollama.url());
        ASSERT_EQ(runHelper(h.home.path(), {QStringLiteral("embed")}).exitCode, 0);
    }
    const auto search = [&](const QString& query) {
        McpClient client(h.home.path());
        client.request(QStringLiteral("initialize"), {});
        return client.callTool(QStringLiteral("search"), {{QStringLiteral("query"), query}})
            .value(QStringLiteral("list"))
            .toArray();
    };
    {
        ScopedOllamaUrl url(ollama.url());
        // No message holds the word: only meaning finds the two about vehicles, first.
        const QJsonArray automobileHits = search(QStringLiteral("automobile"));
        const QStringList automobile = sessionIds(automobileHits);
        ASSERT_GE(automobile.size(), 2);
        EXPECT_EQ(QSet<QString>(automobile.begin(), automobile.begin() + 2),
                  (QSet<QString>{QStringLiteral("noise"), QStringLiteral("service")}));
        for (const QString& found : foundBy(automobileHits))
            EXPECT_EQ(found, QStringLiteral("meaning"));
        // Words find two messages; the one that also means it comes first, and a message
        // only meaning finds joins them.
        const QJsonArray engineHits = search(QStringLiteral("engine"));
        const QStringList engine = sessionIds(engineHits);
        ASSERT_GE(engine.size(), 3);
        EXPECT_EQ(engine.first(), QStringLiteral("noise"));
        EXPECT_TRUE(engine.contains(QStringLiteral("seo")));
        EXPECT_TRUE(engine.contains(QStringLiteral("service")));
        // Each hit tells which half found it.
        const QMap<QString, QString> why = foundBy(engineHits);
        EXPECT_EQ(why.value(QStringLiteral("noise")), QStringLiteral("both"));
        EXPECT_EQ(why.value(QStringLiteral("service")), QStringLiteral("meaning"));
        // The query went to the model with its query prefix.
        EXPECT_TRUE(ollama.requests().back().body.contains("search_query: engine"));
    }
    {
        ScopedOllamaUrl url(QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()));
        EXPECT_TRUE(search(QStringLiteral("automobile")).isEmpty());
        const QJsonArray engineHits = search(QStringLiteral("engine"));
        const QStringList engine = sessionIds(engineHits);
        EXPECT_EQ(QSet<QString>(engine.begin(), engine.end()),
                  (QSet<QString>{QStringLiteral("noise"), QStringLiteral("seo")}));
        EXPECT_EQ(foundBy(engineHits),
                  (QMap<QString, QString>{{QStringLiteral("noise"), QStringLiteral("words")},
                                          {QStringLiteral("seo"), QStringLiteral("words")}}));
    }
}

// The daemon answers the search window off the thread that captures: a search held at the
// model server keeps neither capture nor another client's question waiting, and gets its
// answer once the server answers.
TEST_F(LocalAi, ASearchHeldAtTheModelServerKeepsCaptureAndOtherClientsGoing) {
    {
        helper::Store store = h.openStore();
        addSession(store, QStringLiteral("noise"), QStringLiteral("Noise"),
                   {QStringLiteral("My car engine makes a rattling noise")});
    }
    ollama.embedder = conceptVector;
    {
        ScopedOllamaUrl url(ollama.url());
        ASSERT_EQ(runHelper(h.home.path(), {QStringLiteral("embed")}).exitCode, 0);
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool released = false;
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    // Released however the test ends: the model server's thread waits here.
    const std::unique_ptr<void, std::function<void(void*)>> releaseAtEnd(&released, [&](void*) { release(); });
    ollama.embedder = [&](const QString& input) {
        if (input.contains(QLatin1String("automobile"))) {
            std::unique_lock lock(mutex);
            asked = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
        return conceptVector(input);
    };
    QDir().mkpath(h.home.path() + QStringLiteral("/.codex/sessions/2026/12/13"));
    DaemonProcess daemon(h.home.path(), {}, {QStringLiteral("MIMORA_OLLAMA_URL=") + ollama.url()});
    ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));

    const int search = connectUnix(h.profile.helperSocket);
    ASSERT_GE(search, 0);
    ASSERT_TRUE(sendAll(search, R"({"id":"held","command":"search","args":{"query":"automobile"}})" "\n"));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return asked;
    }));
    // Held: a Codex session is written meanwhile, captured, and counted for another client.
    h.home.write(QStringLiteral(".codex/sessions/2026/12/13/rollout-2026-12-13T09-00-00-019b1a2c-0000-7000-8000-00000000c0de.jsonl"),
                 R"({"timestamp":"2026-12-13T09:00:00.000Z","type":"session_meta","payload":{"id":"019b1a2c-0000-7000-8000-00000000c0de","cwd":"/p"}})" "\n"
                 R"({"timestamp":"2026-12-13T09:00:05.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"rename the module"}]}})" "\n");
    EXPECT_TRUE(eventually([&] {
        const auto reply = exchangeLine(h.profile.helperSocket, R"({"command":"session-count-total"})", 5000);
        return reply && QJsonDocument::fromJson(*reply)["result"]["count"].toInt() == 2;
    })) << "capture or the other client waited for the held search";
    // ...while the search is still held: it has no answer yet. (Answered on the capture's
    // thread, it would have held both until the model server's time ran out, and answered
    // before them.)
    pollfd pending{search, POLLIN, 0};
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "the search was answered before the model server was";

    release();
    const auto reply = readLine(search, 60000);
    ::close(search);
    ASSERT_TRUE(reply.has_value());
    const QJsonObject answer = QJsonDocument::fromJson(*reply).object();
    EXPECT_EQ(answer.value(QStringLiteral("id")).toString(), QStringLiteral("held"));
    EXPECT_TRUE(reply->contains("rattling")) << reply->constData();
}

TEST(RankFusion, ItemsInBothRankingsRiseAndTiesKeepFirstAppearance) {
    EXPECT_EQ(helper::fuseRankings({{"a", "b", "c"}, {"c", "d"}}),
              (QStringList{"c", "a", "b", "d"}));
    EXPECT_EQ(helper::fuseRankings({{"a", "b"}, {"b", "a"}}), (QStringList{"a", "b"}));
    EXPECT_EQ(helper::fuseRankings({{}, {"x"}}), QStringList{"x"});
}

TEST_F(LocalAi, IndexIsLoadedExtendedOrRebuiltAsTheStoredVectorsChange) {
    helper::Store store = h.openStore();
    const auto put = [&](qint64 seq, std::vector<float> v) {
        store.addMessage({QStringLiteral("v"), seq, QStringLiteral("user"),
                          QStringLiteral("text %1").arg(seq), std::nullopt});
        helper::normalize(v);
        store.db()
            .query("INSERT INTO message_vectors (message_id, model, vector)"
                   " SELECT id, 'm', ?2 FROM messages WHERE session_id = 'v' AND seq = ?1")
            .bind(1, seq)
            .bindBlob(2, QByteArray(reinterpret_cast<const char*>(v.data()),
                                    qsizetype(v.size() * sizeof(float))))
            .run();
    };
    const auto messageId = [&](qint64 seq) {
        helper::Query q = store.db().query("SELECT id FROM messages WHERE session_id = 'v' AND seq = ?1");
        q.bind(1, seq);
        q.next();
        return q.integer(0);
    };
    addSession(store, QStringLiteral("v"), QStringLiteral("Vectors"), {});
    EXPECT_EQ(helper::VectorIndex::openFor(store, indexFolder()), nullptr);
    for (int i = 0; i < 20; ++i)
        put(i, {float(i), 1.0f, 0.0f});

    using Origin = helper::VectorIndex::Origin;
    const auto open = [&] {
        auto index = helper::VectorIndex::openFor(store, indexFolder());
        EXPECT_NE(index, nullptr);
        const QStringList files = QDir(indexFolder()).entryList(QDir::Files);
        EXPECT_EQ(files, QStringList{helper::indexFileName(index->fingerprint())});
        return index;
    };
    // A graph index an earlier release left here goes with the first new index.
    ASSERT_TRUE(QDir().mkpath(indexFolder()));
    {
        QFile old(indexFolder() + QStringLiteral("/hnsw-d3-n20-r20.index"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("graph");
    }
    EXPECT_EQ(open()->origin(), Origin::Rebuilt);
    EXPECT_EQ(open()->origin(), Origin::Loaded);

    put(20, {0.0f, 0.0f, 1.0f}); // only added: the old file is extended
    auto extended = open();
    EXPECT_EQ(extended->origin(), Origin::Extended);
    EXPECT_EQ(extended->nearest({0.0f, 0.0f, 1.0f}, 1).front().first, messageId(20));

    // A message that goes takes its vector along: the count falls, the file is stale.
    store.db().query("DELETE FROM messages WHERE session_id = 'v' AND seq = 20").run();
    auto rebuilt = open();
    EXPECT_EQ(rebuilt->origin(), Origin::Rebuilt);
    EXPECT_NE(rebuilt->nearest({0.0f, 0.0f, 1.0f}, 1).front().first, messageId(20));

    // A changed text loses its vector; a new one for it (same count, newer row) is stale too.
    store.db().query("UPDATE messages SET text = 'changed' WHERE session_id = 'v' AND seq = 3").run();
    store.db().query("DELETE FROM message_vectors WHERE id = (SELECT MAX(id) FROM message_vectors)").run();
    {
        std::vector<float> v{0.0f, 0.0f, 1.0f};
        store.db()
            .query("INSERT INTO message_vectors (message_id, model, vector) VALUES (?1, 'm', ?2)")
            .bind(1, messageId(3))
            .bindBlob(2, QByteArray(reinterpret_cast<const char*>(v.data()), 12))
            .run();
    }
    auto changed = open();
    EXPECT_EQ(changed->origin(), Origin::Rebuilt);
    EXPECT_EQ(changed->nearest({0.0f, 0.0f, 1.0f}, 1).front().first, messageId(3));

    // Deleted, or damaged under its right name: built again from the table.
    const QString file = indexFolder() + QLatin1Char('/') + helper::indexFileName(changed->fingerprint());
    QFile::remove(file);
    EXPECT_EQ(open()->origin(), Origin::Rebuilt);
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(100, 'x'));
    }
    EXPECT_EQ(open()->origin(), Origin::Rebuilt);
}

TEST(SmartTitles, ModelAnswersAreCleanedIntoTitles) {
    const struct {
        const char* answer;
        const char* title; // nullptr: nothing usable
    } cases[] = {
        {"\"Fixing a Car Engine Noise.\"", "Fixing a Car Engine Noise"},
        {"\n\nTitle: **Sourdough starter hydration**\nHere is why…", "Sourdough starter hydration"},
        {"  \u201cPasta   for\tdinner\u201d  ", "Pasta for dinner"},
        {"New chat", nullptr},
        {"\"\"", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto title = helper::cleanTitle(QString::fromUtf8(c.answer));
        if (c.title)
            EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.answer;
        else
            EXPECT_FALSE(title.has_value()) << c.answer;
    }
    const auto longTitle = helper::cleanTitle(QString(40, QLatin1Char('a')) + QStringLiteral(" ") +
                                              QString(60, QLatin1Char('b')));
    ASSERT_TRUE(longTitle.has_value());
    EXPECT_LE(longTitle->size(), helper::kTitleMaxChars);
}

TEST_F(LocalAi, ImproveTitlesRetitlesPlaceholderNotesOnlyWithTheChatModel) {
    const QString vault = h.home.path() + QStringLiteral("/Vault");
    ASSERT_TRUE(QDir().mkpath(vault));
    {
        helper::Store store = h.openStore();
        addSession(store, QStringLiteral("n1"), QStringLiteral("New chat"),
                   {QStringLiteral("why does my car engine rattle when cold"), QStringLiteral("Likely the heat shield.")});
        addSession(store, QStringLiteral("n2"), QString(),
                   {QStringLiteral("mimo: pin this")});
        addSession(store, QStringLiteral("t1"), QStringLiteral("Garden plan"),
                   {QStringLiteral("roses or tulips")});
    }
    const auto upgradeCount = [&] {
        return runHelper(h.home.path(), {QStringLiteral("ui"), QStringLiteral("obsidian-title-upgrade-count")})
            .output.trimmed();
    };
    const auto notes = [&] {
        QStringList names;
        for (QDirIterator it(vault, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            names << it.next().mid(vault.size() + 1);
        names.sort();
        return names;
    };
    ASSERT_EQ(runHelper(h.home.path(), {QStringLiteral("export"), QStringLiteral("obsidian"), vault}).exitCode, 0);
    EXPECT_EQ(upgradeCount(), QByteArray("2"));
    const QStringList before = notes();
    ScopedOllamaUrl url(ollama.url());
    ollama.generated = QStringLiteral("\"Cold Engine Rattle.\"");

    // Without the chat model: nothing changes.
    const HelperRun without = runHelper(h.home.path(), {QStringLiteral("improve-titles"), vault});
    EXPECT_EQ(without.exitCode, 0);
    EXPECT_TRUE(without.output.contains("no title was improved; 2 note titles wait")) << without.output.constData();
    EXPECT_EQ(notes(), before);
    EXPECT_EQ(upgradeCount(), QByteArray("2"));

    ollama.models << QStringLiteral("llama3.2:3b");
    const HelperRun with = runHelper(h.home.path(), {QStringLiteral("improve-titles"), vault});
    EXPECT_EQ(with.exitCode, 0) << with.output.constData();
    // n2 holds only a command to Mimora: nothing to title it from, so it still waits.
    EXPECT_TRUE(with.output.contains("Improved 1 title; 1 could not be improved")) << with.output.constData();
    EXPECT_TRUE(notes().contains(QStringLiteral("Claude/Cold Engine Rattle.md"))) << notes().join(',').toStdString();
    EXPECT_EQ(notes().size(), before.size());
    EXPECT_EQ(upgradeCount(), QByteArray("1"));
    QByteArray prompt;
    for (const auto& r : ollama.requests())
        if (r.path == "/api/generate")
            prompt = r.body;
    EXPECT_TRUE(prompt.contains("why does my car engine rattle when cold")) << prompt.constData();
    EXPECT_TRUE(prompt.contains("\"model\":\"llama3.2:3b\"")) << prompt.constData();
}

TEST_F(LocalAi, BriefNamesPlaceholderSessionsWithTheChatModel) {
    {
        helper::Store store = h.openStore();
        addSession(store, QStringLiteral("n1"), QStringLiteral("Untitled"),
                   {QStringLiteral("a long first question about pasta sauces and dinner plans")});
    }
    const auto topic = [&] {
        const HelperRun run = runHelper(h.home.path(), {QStringLiteral("brief"), QStringLiteral("--json")});
        return QJsonDocument::fromJson(run.output).array().first().toObject().value(QStringLiteral("topic")).toString();
    };
    ScopedOllamaUrl url(ollama.url());
    ollama.generated = QStringLiteral("Pasta sauce ideas");
    EXPECT_EQ(topic(), QStringLiteral("a long first question about pasta sauces and dinner plans"));
    ollama.models << QStringLiteral("llama3.2:3b");
    EXPECT_EQ(topic(), QStringLiteral("Pasta sauce ideas"));
    // Kept: the next Brief does not ask again.
    const auto asked = ollama.requests().size();
    EXPECT_EQ(topic(), QStringLiteral("Pasta sauce ideas"));
    for (size_t i = asked; i < ollama.requests().size(); ++i)
        EXPECT_NE(ollama.requests()[i].path, QByteArray("/api/generate"));
}

} // namespace
