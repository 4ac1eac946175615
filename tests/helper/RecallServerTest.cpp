/*
 * Drives the helper's recall server over line-delimited JSON-RPC through McpClient, and its search
 * and index code directly on a store. Before each fixture test, three sessions are seeded and the
 * store is closed again: k1 (codex, ten minutes old, with a pin command), c1 (claude, about 25
 * hours old) and j1 (chatgpt, about 55 hours old, unspaced Japanese). A test first calls
 * initialize, which also sends the initialized notification, and only then makes tool calls. Pins
 * written over the protocol are read back by a separate "ui pins" helper run. The later tests
 * build databases at older schema versions to check migration, prefix indexing, the candidate cut
 * in ranking and the weighted_bm25 function against FTS5's bm25.
 */
#include "HelperHome.h"
#include "HelperProcess.h"
#include "McpClient.h"
#include "backend/PinEntry.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "store/Schema.h"
#include "recall/Search.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <map>

using namespace mimora;
using namespace mimora::test;

namespace {

// Builds a JSON object from key/value pairs in order; because QJsonObject::insert replaces, a
// repeated key keeps its last value.
QJsonObject args(std::initializer_list<QPair<QString, QJsonValue>> list) {
    QJsonObject o;
    for (const auto& [k, v] : list)
        o.insert(k, v);
    return o;
}

// Each test gets a fresh HelperHome, so the seeded store and anything written by earlier tests
// never carry over.
class RecallServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is a local, so it is closed when SetUp returns, before any test starts a
        // server on the same home.
        helper::Store store = h.openStore();
        const qint64 now = helper::nowSeconds();
        // Timestamps are relative to now, so the "since one hour ago" filter later keeps only k1,
        // whose messages are 580 to 600 seconds old.
        store.putSession({QStringLiteral("k1"), QStringLiteral("codex"),
                          QStringLiteral("Parser refactor"), now - 600, now - 600, 0});
        add(store, QStringLiteral("k1"), 0, "user",
            "How should we split the tokenizer from the parser?", now - 600);
        add(store, QStringLiteral("k1"), 1, "assistant",
            "Split the lexer into its own module; the parser then takes a token stream.",
            now - 590);
        // The pin command that the pin tool must leave out of the pinned section, whose anchors
        // are expected to be seq 0 and 1.
        add(store, QStringLiteral("k1"), 2, "user", "mimo: pin this", now - 580);
        store.putSession({QStringLiteral("c1"), QStringLiteral("claude"),
                          QStringLiteral("Sourdough"), now - 90000, now - 90000, 0});
        add(store, QStringLiteral("c1"), 0, "user", "What hydration for a sourdough starter?",
            now - 90000);
        // This answer also contains "parser", so a Claude-only search for "parser" has exactly one
        // hit.
        add(store, QStringLiteral("c1"), 1, "assistant",
            "A 100% hydration starter is easiest; the parser of this recipe is you.", now - 89990);
        store.putSession({QStringLiteral("j1"), QStringLiteral("chatgpt"), QString(),
                          now - 200000, now - 200000, 0});
        // One run of characters with no spaces: search must find a word inside it, as "設計" is
        // later.
        add(store, QStringLiteral("j1"), 0, "user", "データベースの設計について教えて", now - 200000);
    }

    // Text goes through fromUtf8 so the Japanese literal survives; role names are plain ASCII and
    // use QLatin1String.
    static void add(helper::Store& store, const QString& session, qint64 seq, const char* role,
                    const char* text, qint64 at) {
        store.addMessage({session, seq, QLatin1String(role), QString::fromUtf8(text), at});
    }

    // Returns the full reply, including the id and result. The notification is written raw,
    // without an id, and the server must not answer it; the tools/list test relies on that.
    QJsonObject initialize(McpClient& client) {
        const QJsonObject reply = client.request(
            QStringLiteral("initialize"),
            args({{QStringLiteral("protocolVersion"), QStringLiteral("2025-03-26")},
                  {QStringLiteral("capabilities"), QJsonObject{}},
                  {QStringLiteral("clientInfo"),
                   args({{QStringLiteral("name"), QStringLiteral("test")},
                         {QStringLiteral("version"), QStringLiteral("1")}})}}));
        client.send("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n");
        return reply;
    }

    HelperHome h;
};

TEST_F(RecallServer, SessionInitializesListsSearchesAndPinsWhatUiPinsThenShows) {
    McpClient client(h.home.path());
    const QJsonObject init = initialize(client).value(QStringLiteral("result")).toObject();
    EXPECT_EQ(init.value(QStringLiteral("protocolVersion")).toString(), QStringLiteral("2025-03-26"));
    EXPECT_TRUE(init.value(QStringLiteral("capabilities")).toObject().contains(QStringLiteral("tools")));

    // The notification got no reply: the next reply is the list's, with its own id.
    const QJsonObject list = client.request(QStringLiteral("tools/list"));
    // The initialize request takes the first id and the notification has none, so the next request
    // is expected to carry id 2.
    EXPECT_EQ(list.value(QStringLiteral("id")).toInt(), 2);
    QStringList names;
    for (const QJsonValue& t : list.value(QStringLiteral("result")).toObject().value(QStringLiteral("tools")).toArray()) {
        names << t.toObject().value(QStringLiteral("name")).toString();
        // Every advertised tool must describe its input as a JSON object schema.
        EXPECT_EQ(t.toObject().value(QStringLiteral("inputSchema")).toObject().value(QStringLiteral("type")),
                  QStringLiteral("object"));
    }
    // The names and their order are both checked, so adding or reordering a tool changes this
    // test.
    EXPECT_EQ(names, (QStringList{QStringLiteral("search"), QStringLiteral("recent_sessions"),
                                  QStringLiteral("read_session"), QStringLiteral("read_pin"),
                                  QStringLiteral("pin")}));

    // Ranked: the message about both words comes first; the filters narrow it down.
    const QJsonArray hits = client.callTool(QStringLiteral("search"),
                                            args({{QStringLiteral("query"), QStringLiteral("parser token")}}))
                                .value(QStringLiteral("list"))
                                .toArray();
    // "token" is the last word with no space after it, so it is also matched as a prefix; both k1
    // exchange messages can match.
    ASSERT_FALSE(hits.isEmpty());
    const QJsonObject best = hits.first().toObject();
    EXPECT_EQ(best.value(QStringLiteral("session_id")).toString(), QStringLiteral("k1"));
    // The stored source is "codex"; the search result carries the display form "Codex".
    EXPECT_EQ(best.value(QStringLiteral("app")).toString(), QStringLiteral("Codex"));
    // Both words marked, in the marked form an AI reads, beside the text as written.
    const QString marked = best.value(QStringLiteral("marked")).toString();
    EXPECT_TRUE(marked.contains(QStringLiteral("\u27E6parser\u27E7"))) << marked.toStdString();
    EXPECT_TRUE(marked.contains(QStringLiteral("\u27E6token\u27E7"))) << marked.toStdString();
    // Removing the U+27E6/U+27E7 brackets from marked must give the snippet exactly, so marking
    // only ever inserts brackets and never changes the text between them.
    EXPECT_EQ(QString(marked).remove(QChar(0x27E6)).remove(QChar(0x27E7)),
              best.value(QStringLiteral("snippet")).toString());
    // One entry per matched query word: "parser" and "token".
    EXPECT_EQ(best.value(QStringLiteral("matches")).toArray().size(), 2);
    const QJsonArray claudeOnly =
        client.callTool(QStringLiteral("search"), args({{QStringLiteral("query"), QStringLiteral("parser")},
                                                        {QStringLiteral("app"), QStringLiteral("Claude")}}))
            .value(QStringLiteral("list"))
            .toArray();
    // The app filter narrows "parser", which appears in k1 twice and in c1 once, to the single c1
    // message.
    ASSERT_EQ(claudeOnly.size(), 1);
    EXPECT_EQ(claudeOnly.first().toObject().value(QStringLiteral("session_id")), QStringLiteral("c1"));
    const QJsonArray oneSession =
        client.callTool(QStringLiteral("search"), args({{QStringLiteral("query"), QStringLiteral("parser")},
                                                        {QStringLiteral("session_id"), QStringLiteral("k1")}}))
            .value(QStringLiteral("list"))
            .toArray();
    // k1 has two messages with "parser" (seq 0 and 1); the pin command at seq 2 has none.
    ASSERT_EQ(oneSession.size(), 2);
    for (const QJsonValue& hit : oneSession)
        EXPECT_EQ(hit.toObject().value(QStringLiteral("session_id")), QStringLiteral("k1"));
    const QJsonArray recentOnly =
        client.callTool(QStringLiteral("search"),
                        args({{QStringLiteral("query"), QStringLiteral("parser")},
                              {QStringLiteral("since"), helper::isoUtc(helper::nowSeconds() - 3600)}}))
            .value(QStringLiteral("list"))
            .toArray();
    // The cut-off is an hour ago, and c1 and j1 are a day or more old, so only k1 hits may remain.
    for (const QJsonValue& hit : recentOnly)
        EXPECT_EQ(hit.toObject().value(QStringLiteral("session_id")), QStringLiteral("k1"));
    // Guards against the loop above passing on an empty list.
    EXPECT_FALSE(recentOnly.isEmpty());
    // Unspaced scripts are found inside a word.
    const QJsonArray japanese =
        client.callTool(QStringLiteral("search"), args({{QStringLiteral("query"), QStringLiteral("設計")}}))
            .value(QStringLiteral("list"))
            .toArray();
    // Only j1 holds the word, and it is matched inside a longer unspaced sentence.
    ASSERT_EQ(japanese.size(), 1);
    EXPECT_EQ(japanese.first().toObject().value(QStringLiteral("session_id")), QStringLiteral("j1"));

    // "mimo: pin this" in the Codex session: the section is the question and its answer,
    // not the command.
    const QJsonObject pin = client.callTool(QStringLiteral("pin"), args({{QStringLiteral("app"), QStringLiteral("codex")},
                                                                         {QStringLiteral("tags"), QJsonArray{QStringLiteral("design")}}}));
    // The pin call names only the app, not a session, and the k1 codex session is the one pinned.
    const QString pinId = pin.value(QStringLiteral("pin_id")).toString();
    ASSERT_FALSE(pinId.isEmpty()) << QJsonDocument(pin).toJson().constData();
    // Anchors come back as strings of message seq numbers, and the count covers the question and
    // answer only.
    EXPECT_EQ(pin.value(QStringLiteral("anchor_start_capture_id")), QStringLiteral("0"));
    EXPECT_EQ(pin.value(QStringLiteral("anchor_end_capture_id")), QStringLiteral("1"));
    EXPECT_EQ(pin.value(QStringLiteral("anchor_capture_count")).toInt(), 2);

    // A separate helper process reads the pins, so the pin must already be stored, not only held
    // by the server.
    const HelperRun pins = runHelper(h.home.path(), {QStringLiteral("ui"), QStringLiteral("pins")});
    ASSERT_EQ(pins.exitCode, 0);
    const auto decoded = decodePinList(pins.output.trimmed());
    ASSERT_TRUE(decoded.has_value()) << pins.output.constData();
    ASSERT_EQ(decoded->size(), 1u);
    const PinEntry& e = decoded->front();
    EXPECT_EQ(e.pin_id, pinId);
    EXPECT_EQ(e.session_id, QStringLiteral("k1"));
    EXPECT_EQ(e.source, QStringLiteral("codex"));
    // No title was given, so the title is the question's text, not the session title "Parser
    // refactor".
    EXPECT_EQ(e.title, QStringLiteral("How should we split the tokenizer from the parser?"));
    EXPECT_TRUE(e.summary.startsWith(QStringLiteral("Split the lexer")));
    EXPECT_EQ(e.tags, QStringList{QStringLiteral("design")});
    EXPECT_EQ(e.scope, QStringLiteral("section"));
    // Both anchor timestamps must be non-zero and created_at must be set.
    EXPECT_TRUE(e.anchor_start_ts && e.anchor_end_ts && !e.created_at.isEmpty());

    const QJsonObject read = client.callTool(QStringLiteral("read_pin"), args({{QStringLiteral("pin_id"), pinId}}));
    // read_pin returns the two anchored messages, seq 0 and 1.
    EXPECT_EQ(read.value(QStringLiteral("messages")).toArray().size(), 2);
    // The server must exit with status 0 once the client is done.
    EXPECT_EQ(client.finish(), 0);
}

// A pin's words come from an AI or from a terminal session: NUL, a bell or a colour code
// there never reaches its title, summary or tags, from the tool's arguments or from the
// conversation the title falls back to.
TEST_F(RecallServer, PinsLeaveControlCharactersOut) {
    {
        helper::Store store = h.openStore();
        const qint64 now = helper::nowSeconds();
        store.putSession({QStringLiteral("t1"), QStringLiteral("claude-code"), QString(), now - 60, now - 60, 0});
        // ESC, BEL and a CR LF pair: the expected title below keeps the visible rest of each
        // escape sequence and turns the line break into one space.
        add(store, QStringLiteral("t1"), 0, "user", "\x1b[1mWhy\x1b[0m does\x07 make\r\nfail?", now - 60);
        add(store, QStringLiteral("t1"), 1, "assistant", "The \x1b[31mlinker\x1b[0m is out of date.", now - 50);
    }
    McpClient client(h.home.path());
    initialize(client);
    // A QString holding one NUL character, added between words so that it lies inside the title
    // and a tag.
    const QString nul(QChar(0));
    client.callTool(QStringLiteral("pin"),
                    args({{QStringLiteral("session_id"), QStringLiteral("k1")},
                          {QStringLiteral("title"), QStringLiteral("Lexer") + nul + QStringLiteral(" \x1b[2Jsplit\tplan\x07")},
                          {QStringLiteral("summary"), QStringLiteral("Keep\x00 the\x1b parser\nsmall")},
                          {QStringLiteral("tags"), QJsonArray{QStringLiteral("de") + nul + QStringLiteral("sign"),
                                                              QStringLiteral("\x1b")}}}));
    // No title, summary or tags are given, so they come from the t1 conversation itself.
    client.callTool(QStringLiteral("pin"), args({{QStringLiteral("session_id"), QStringLiteral("t1")}}));
    // The server finishes before the pins are read, so both pins are stored by then.
    EXPECT_EQ(client.finish(), 0);

    const HelperRun pins = runHelper(h.home.path(), {QStringLiteral("ui"), QStringLiteral("pins")});
    const auto decoded = decodePinList(pins.output.trimmed());
    ASSERT_TRUE(decoded.has_value()) << pins.output.constData();
    ASSERT_EQ(decoded->size(), 2u) << pins.output.constData();
    // Pins are looked up by session, so the test does not depend on the order the list is returned
    // in.
    std::map<QString, PinEntry> bySession;
    for (const PinEntry& e : *decoded)
        bySession[e.session_id] = e;
    // NUL, ESC and BEL are removed and the tab becomes a space; the printable "[2J" stays.
    EXPECT_EQ(bySession[QStringLiteral("k1")].title, QStringLiteral("Lexer [2Jsplit plan"));
    EXPECT_EQ(bySession[QStringLiteral("k1")].summary, QStringLiteral("Keep the parser small"));
    // "de" NUL "sign" joins into "design". The tag made only of ESC ends up empty and is dropped,
    // leaving one tag.
    EXPECT_EQ(bySession[QStringLiteral("k1")].tags, QStringList{QStringLiteral("design")});
    // CR LF collapses to a single space and the BEL before " make" is removed, leaving one space
    // there.
    EXPECT_EQ(bySession[QStringLiteral("t1")].title, QStringLiteral("[1mWhy[0m does make fail?"));
    EXPECT_EQ(bySession[QStringLiteral("t1")].summary, QStringLiteral("The [31mlinker[0m is out of date."));
}

TEST_F(RecallServer, BadRequestsGetErrorsAndTheServerCarriesOn) {
    McpClient client(h.home.path());
    initialize(client);
    struct Case {
        const char* line;
        int code;
    };
    // Standard JSON-RPC codes: -32700 for a parse error, -32600 for an invalid request (a batch
    // array, version 1.0), -32601 for an unknown method, and -32602 for bad params (params not an
    // object, unknown tool, missing query, mistyped limit, unreadable since, unknown pin scope).
    const Case cases[] = {
        {"this is not json", -32700},
        {"[1,2]", -32600},
        {"{\"jsonrpc\":\"1.0\",\"id\":7,\"method\":\"ping\"}", -32600},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"resources/list\"}", -32601},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":[]}", -32602},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"drop\"}}", -32602},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"search\",\"arguments\":{}}}", -32602},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"search\",\"arguments\":{\"query\":\"x\",\"limit\":\"all\"}}}", -32602},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"search\",\"arguments\":{\"query\":\"x\",\"since\":\"last week\"}}}", -32602},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"pin\",\"arguments\":{\"scope\":\"all\"}}}", -32602},
    };
    // Each bad line must get exactly one reply line. Later cases are read on the same connection,
    // so the server keeps serving after every error.
    for (const Case& c : cases) {
        client.send(QByteArray(c.line) + '\n');
        const auto line = client.readLine();
        ASSERT_TRUE(line.has_value()) << c.line;
        // The reply is parsed here because sending raw lines bypasses McpClient's request/reply
        // handling.
        const QJsonObject reply = QJsonDocument::fromJson(*line).object();
        EXPECT_EQ(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), c.code)
            << c.line << " -> " << line->constData();
    }

    // Content that could break an FTS5 query is only ever words to find.
    const QJsonObject odd = client.request(
        QStringLiteral("tools/call"),
        args({{QStringLiteral("name"), QStringLiteral("search")},
              {QStringLiteral("arguments"), args({{QStringLiteral("query"), QStringLiteral("\"parser\" OR NEAR( * -")}})}}));
    // Quotes, OR, NEAR(, * and - are searched as plain words. The call must not come back as a
    // tool error, which shows the query did not fail as FTS5 syntax.
    EXPECT_FALSE(odd.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool());

    // A missing session is the tool's failure, told to the AI, not a protocol error.
    const QJsonObject missing = client.request(
        QStringLiteral("tools/call"),
        args({{QStringLiteral("name"), QStringLiteral("read_session")},
              {QStringLiteral("arguments"), args({{QStringLiteral("session_id"), QStringLiteral("nope")}})}}));
    // A missing session comes back as a result with isError set, not as a JSON-RPC error object.
    EXPECT_TRUE(missing.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool());

    // A message over the bound is refused without being read, in pieces that arrive apart.
    const QByteArray huge = "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\",\"params\":{\"x\":\"" +
                            QByteArray(1536 * 1024, 'a') + "\"}}\n";
    // Split in two writes, so the server must bound the size across partial reads, not just within
    // a single read.
    client.send(huge.left(700000));
    client.send(huge.mid(700000));
    const auto refused = client.readLine();
    ASSERT_TRUE(refused.has_value());
    // The size refusal is reported as an invalid request.
    EXPECT_EQ(QJsonDocument::fromJson(*refused).object().value(QStringLiteral("error")).toObject()
                  .value(QStringLiteral("code")).toInt(), -32600);
    // The ping after the refusal shows the server recovered at the huge line's line feed and reads
    // the next message normally.
    const QJsonObject pong = client.request(QStringLiteral("ping"));
    EXPECT_TRUE(pong.contains(QStringLiteral("result")));
    EXPECT_EQ(client.finish(), 0);
}

TEST_F(RecallServer, ReadSessionPagesThroughALongConversation) {
    {
        helper::Store store = h.openStore();
        store.putSession({QStringLiteral("long"), QStringLiteral("claude"), QStringLiteral("Long one"),
                          100, 100, 0});
        // 120 inserts run in one transaction that is committed before the server starts, so the
        // server sees all of them.
        helper::Transaction t(store.db());
        for (int i = 0; i < 120; ++i)
            store.db().query("INSERT INTO messages (session_id, seq, role, text) VALUES ('long', ?1, 'user', ?2)")
                .bind(1, qint64{i})
                .bind(2, QStringLiteral("message %1").arg(i))
                .run();
        t.commit();
    }
    McpClient client(h.home.path());
    initialize(client);
    QList<qint64> seen;
    // Paging starts at offset 0 and stops when next_offset is null. The ten-page cap keeps a
    // server that never returns null from looping forever.
    QJsonValue offset = 0;
    int pages = 0;
    // With 50 per page, the pages hold seq 0–49, 50–99 and 100–119. The third page's next_offset
    // is null, and the && short-circuits before pages is incremented again, so pages ends at 3.
    while (!offset.isNull() && pages++ < 10) {
        const QJsonObject page = client.callTool(
            QStringLiteral("read_session"), args({{QStringLiteral("session_id"), QStringLiteral("long")},
                                                  {QStringLiteral("offset"), offset},
                                                  {QStringLiteral("limit"), 50}}));
        for (const QJsonValue& m : page.value(QStringLiteral("messages")).toArray())
            seen << m.toObject().value(QStringLiteral("seq")).toInteger();
        offset = page.value(QStringLiteral("next_offset"));
    }
    EXPECT_EQ(pages, 3);
    // Exactly 120 messages, in seq order, shows the pages have no gaps or overlaps.
    ASSERT_EQ(seen.size(), 120);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(seen[i], i);
}

// Started where there is no memory (a wrong data folder), the server says so and makes
// none: an empty database there would answer every search with nothing.
TEST(RecallServerStart, RefusesWithoutAMemoryAndCreatesNone) {
    // No store is opened in this home, so its data folder has no database.
    HelperHome empty;
    const HelperRun run = runHelper(empty.home.path(), {QStringLiteral("mcp")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("no Mimora memory at")) << run.output.constData();
    // Refusing must not leave an empty memory.db behind.
    EXPECT_FALSE(QFileInfo::exists(empty.profile.dataFolder + QStringLiteral("/memory.db")));
}

// Search as people type: the last word is a prefix, quoted words a phrase, and a word of
// three or more letters matches longer words when nothing matches it exactly.
TEST(SearchQuery, ReadsWordsPhrasesAndTheWordBeingTyped) {
    using helper::QueryTerm;
    // Builds a single-word term; prefix is true only for a word still being typed.
    const auto w = [](const char* word, bool prefix = false) {
        return QueryTerm{{QString::fromUtf8(word)}, prefix};
    };
    struct Case {
        const char* text;
        std::vector<QueryTerm> terms;
    };
    // A trailing space ends the last word and a one-letter word stays exact. The word after a
    // phrase is a prefix, but a phrase at the end is not. An unclosed quote runs to the end, and
    // trailing punctuation ends the word.
    const Case cases[] = {
        {"enchant", {w("enchant", true)}},
        {"enchant ", {w("enchant")}},
        {"split the tok", {w("split"), w("the"), w("tok", true)}},
        {"a", {w("a")}},
        {"\"token stream\" parser", {QueryTerm{{QStringLiteral("token"), QStringLiteral("stream")}, false}, w("parser", true)}},
        {"parser \"token stream\"", {w("parser"), QueryTerm{{QStringLiteral("token"), QStringLiteral("stream")}, false}}},
        {"\"unclosed phrase", {QueryTerm{{QStringLiteral("unclosed"), QStringLiteral("phrase")}, false}}},
        {"parser.", {w("parser")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(helper::parseQuery(QString::fromUtf8(c.text)), c.terms) << c.text;
    // Each term is double-quoted, a phrase as one quoted string, and only the prefix term gets a
    // trailing *.
    EXPECT_EQ(helper::ftsQueryOf(helper::parseQuery(QStringLiteral("say \"big plan\" tok"))),
              QStringLiteral("\"say\" \"big plan\" \"tok\"*"));
}

TEST_F(RecallServer, SearchFindsPrefixesPhrasesAndSaysHowItRanked) {
    McpClient client(h.home.path());
    initialize(client);
    const auto search = [&](const QString& query) {
        return client.callTool(QStringLiteral("search"), args({{QStringLiteral("query"), query}}));
    };
    // The word being typed.
    QJsonObject found = search(QStringLiteral("tokeni"));
    ASSERT_EQ(found[QStringLiteral("results")].toArray().size(), 1);
    // Only the typed part is bracketed, here "⟦tokeni⟧zer".
    EXPECT_TRUE(found[QStringLiteral("results")][0][QStringLiteral("marked")].toString().contains(
        QStringLiteral("\u27E6tokeni\u27E7zer")));
    // The ranking text explains how results were ranked, here one match in all.
    EXPECT_TRUE(found[QStringLiteral("ranking")].toString().startsWith(QLatin1String("all 1 matches")))
        << found[QStringLiteral("ranking")].toString().toStdString();
    // A finished word that is only the start of stored ones: tried again as a prefix.
    found = search(QStringLiteral("hydra starter"));
    EXPECT_EQ(found[QStringLiteral("results")].toArray().size(), 2);
    EXPECT_TRUE(found[QStringLiteral("ranking")].toString().contains(QLatin1String("no exact match")));
    // A phrase: the words in that order only.
    EXPECT_EQ(search(QStringLiteral("\"token stream\"")).value(QStringLiteral("results")).toArray().size(), 1);
    // The same two words in the other order match nothing.
    EXPECT_EQ(search(QStringLiteral("\"stream token\"")).value(QStringLiteral("results")).toArray().size(), 0);
    // A script without spaces: looked up and ranked like any other.
    found = search(QStringLiteral("設計につい"));
    ASSERT_EQ(found[QStringLiteral("results")].toArray().size(), 1);
    EXPECT_TRUE(found[QStringLiteral("ranking")].toString().startsWith(QLatin1String("all 1 matches")))
        << found[QStringLiteral("ranking")].toString().toStdString();
}

// A database from before any index of unspaced scripts gets the word index of what it
// holds, and its messages stay found, edits and deletions included.
TEST(SearchIndex, AnOlderDatabaseGetsTheWordIndexOfWhatItHolds) {
    HelperHome h;
    {
        QString error;
        ASSERT_TRUE(helper::ensurePrivateFolder(h.profile.dataFolder, &error));
        // The database is built by hand at schema version 6, without opening a Store, so it has no
        // index of unspaced scripts yet.
        helper::Database db(helper::databasePathOf(h.profile));
        helper::configureConnection(db);
        helper::migrate(db, 6);
        db.exec("INSERT INTO sessions (id, source_app, title, started_at, updated_at) VALUES ('j', 'chatgpt', '', 1, 1)");
        db.exec("INSERT INTO messages (session_id, seq, role, text, created_at) VALUES "
                "('j', 0, 'user', 'データベースの設計について', 1), ('j', 1, 'user', 'plain words', 1)");
    }
    // Opening a Store is expected to migrate the database to kSchemaVersion and index the rows
    // already stored.
    helper::Store store = h.openStore();
    EXPECT_EQ(helper::schemaVersion(store.db()), helper::kSchemaVersion);
    // The match is part of the stored text, so only the unspaced index built during migration can
    // find it.
    helper::Query indexed = store.db().query("SELECT COUNT(*) FROM message_fts WHERE message_fts MATCH '\"ベースの\"'");
    ASSERT_TRUE(indexed.next());
    EXPECT_EQ(indexed.integer(0), 1);
    helper::SearchRequest r;
    r.text = QStringLiteral("ベースの設計");
    EXPECT_EQ(helper::searchMessages(store, r).size(), 1);
    // Edits and deletions follow.
    store.db().exec("UPDATE messages SET text = 'データの話' WHERE seq = 0");
    EXPECT_EQ(helper::searchMessages(store, r).size(), 0);
    r.text = QStringLiteral("データの話");
    EXPECT_EQ(helper::searchMessages(store, r).size(), 1);
    store.db().exec("DELETE FROM messages WHERE seq = 0");
    // After the delete the message is no longer found.
    EXPECT_EQ(helper::searchMessages(store, r).size(), 0);
}

} // namespace

namespace {

// FTS5 compares its index with the messages and throws on any difference: a message
// missing from the index or indexed twice.
void expectIndexMatchesMessages(helper::Store& store) {
    // The rank value 1 makes FTS5 also check its index against the table it indexes, not only its
    // internal consistency.
    EXPECT_NO_THROW(store.db().exec(
        "INSERT INTO message_fts (message_fts, rank) VALUES ('integrity-check', 1)"));
}

} // namespace

// A database made before the word index kept short prefixes gets them, made from what is
// stored, and a word being typed finds its messages, new and old, edits included.
TEST(SearchIndex, AnOlderDatabaseGetsThePrefixIndexOfWhatItHolds) {
    HelperHome h;
    {
        QString error;
        ASSERT_TRUE(helper::ensurePrivateFolder(h.profile.dataFolder, &error));
        helper::Database db(helper::databasePathOf(h.profile));
        helper::configureConnection(db);
        // The database is built at schema version 7, before the prefix index existed.
        helper::migrate(db, 7);
        db.exec("INSERT INTO sessions (id, source_app, title, started_at, updated_at) VALUES ('e', 'claude', '', 1, 1)");
        db.exec("INSERT INTO messages (session_id, seq, role, text, created_at) VALUES "
                "('e', 0, 'user', 'an enchantment of words', 1), ('e', 1, 'user', 'plain talk', 1)");
    }
    helper::Store store = h.openStore();
    EXPECT_EQ(helper::schemaVersion(store.db()), helper::kSchemaVersion);
    helper::Query made = store.db().query("SELECT sql FROM sqlite_master WHERE name = 'message_fts'");
    ASSERT_TRUE(made.next());
    // The migrated message_fts definition must include the prefix option.
    EXPECT_TRUE(made.text(0).contains(QLatin1String("prefix")));
    expectIndexMatchesMessages(store);
    // The short messages' index holds what was stored before it.
    helper::Query shortOnes = store.db().query(
        "SELECT COUNT(*) FROM message_fts_short WHERE message_fts_short MATCH 'enchantment OR plain'");
    ASSERT_TRUE(shortOnes.next());
    // Both existing messages must be in message_fts_short after migration.
    EXPECT_EQ(shortOnes.integer(0), 2);

    helper::SearchRequest r;
    // Prefixes two or more letters long must each find only "enchantment".
    for (const char* typed : {"en", "enc", "ench", "enchantm"}) {
        r.text = QString::fromLatin1(typed);
        EXPECT_EQ(helper::searchMessages(store, r).size(), 1) << typed;
    }
    store.addMessage({QStringLiteral("e"), 2, QStringLiteral("assistant"), QStringLiteral("entirely new"), 2});
    r.text = QStringLiteral("en");
    // The new message, added through the store after migration, is found by the same prefix.
    EXPECT_EQ(helper::searchMessages(store, r).size(), 2);
    store.db().exec("UPDATE messages SET text = 'disenchanted' WHERE seq = 0");
    // "disenchanted" does not start with "en", so only "entirely new" is left.
    EXPECT_EQ(helper::searchMessages(store, r).size(), 1);
    expectIndexMatchesMessages(store);
    // The short index is checked too, with the plain integrity check and no rank argument.
    EXPECT_NO_THROW(store.db().exec("INSERT INTO message_fts_short (message_fts_short) VALUES ('integrity-check')"));
}

// A word in more messages than are ranked: its strongest match, an old short message, is
// not lost behind the newest long ones, with filters or without, and the result says how
// the matches were cut. Kept through an index rebuild and an import's deferred indexing.
TEST(SearchIndex, AWordInTooManyMessagesStillFindsItsStrongestMatch) {
    HelperHome h;
    helper::Store store = h.openStore();
    store.db().exec("INSERT INTO sessions (id, source_app, title, started_at, updated_at) VALUES"
                    " ('old', 'claude', 'Tea', 1, 1), ('new', 'chatgpt', 'Notes', 2, 2)");
    // The filler makes every "new" message long, so a "tea" match in them scores lower than in the
    // short "old" message.
    const QString filler = QStringLiteral(" and more words about other things").repeated(8);
    const auto add = [&](const char* session, int seq, const QString& text) {
        store.db()
            .query("INSERT INTO messages (session_id, seq, role, text, created_at) VALUES (?1, ?2, 'user', ?3, 1)")
            .bind(1, QString::fromLatin1(session))
            .bind(2, qint64{seq})
            .bind(3, text)
            .run();
    };
    {
        helper::Transaction t(store.db());
        add("old", 0, QStringLiteral("green tea please"));
        // Shorter still, without the word: among the short messages alone, three words are long.
        for (int i = 0; i < 50; ++i)
            add("old", 100 + i, QStringLiteral("ok"));
        // One more "tea" message than kRankedCandidates, so not every match can be ranked and the
        // candidate cut applies.
        for (int i = 0; i <= helper::kRankedCandidates; ++i)
            add("new", i, QStringLiteral("tea %1").arg(i) + filler);
        t.commit();
    }
    const auto expectStrongestFirst = [&](const char* when) {
        // Run with no source filter and with the claude filter, which keeps only the "old"
        // session.
        for (const QString& source : {QString(), QStringLiteral("claude")}) {
            helper::SearchRequest r;
            r.text = QStringLiteral("tea ");
            r.source = source;
            const helper::SearchResult found = helper::searchMessagesRanked(store, r);
            ASSERT_FALSE(found.hits.isEmpty()) << when;
            EXPECT_EQ(found.hits[0][QStringLiteral("session_id")].toString(), QStringLiteral("old"))
                << when << " source '" << source.toStdString() << "'";
            // Only without a filter are the matches more than can be ranked, so only then must the
            // ranking text mention the short messages.
            if (source.isEmpty()) {
                EXPECT_TRUE(found.ranking.contains(QLatin1String("short messages"))) << found.ranking.toStdString();
                // The newest long ones are still among the hits.
                EXPECT_GT(found.hits.size(), 1);
            }
        }
    };
    expectStrongestFirst("as written");
    // The same result must hold after the index is rebuilt from the stored messages.
    store.rebuildIndex();
    expectStrongestFirst("after a rebuild");
    {
        helper::Transaction t(store.db());
        // Indexing is deferred and then done inside the same transaction before commit, as an
        // import would do.
        store.deferIndexing();
        add("old", 1, QStringLiteral("tea"));
        store.indexDeferred();
        t.commit();
    }
    helper::SearchRequest r;
    r.text = QStringLiteral("tea ");
    const helper::SearchResult found = helper::searchMessagesRanked(store, r);
    ASSERT_FALSE(found.hits.isEmpty());
    // The new one-word "tea" message is shorter than "green tea please", so it must now rank
    // first.
    EXPECT_EQ(found.hits[0][QStringLiteral("seq")].toInteger(), 1) << "the shortest, imported last";
    EXPECT_EQ(found.hits[0][QStringLiteral("session_id")].toString(), QStringLiteral("old"));
}

// Given the exact number of messages holding each phrase, the ranking scores every match
// as FTS5's own bm25 does: words, phrases and prefixes, one or several.
TEST(SearchIndex, WeightedRankScoresAsBm25GivenTheCounts) {
    HelperHome h;
    helper::Store store = h.openStore();
    store.putSession({QStringLiteral("r"), QStringLiteral("claude"), QString(), 1, 1, 0});
    // Includes a message without "tea" ("coffee only") and "teapot", which only the prefix query
    // "te" matches.
    const char* texts[] = {"tea and more tea", "tea time at noon", "green tea leaves and green fields",
                           "a long walk over the hills and far away with tea at the end",
                           "coffee only", "time for green tea", "teapot"};
    qint64 seq = 0;
    for (const char* t : texts)
        store.addMessage({QStringLiteral("r"), seq++, QStringLiteral("user"), QString::fromUtf8(t), 1});
    // As typed: the last word is also a prefix unless a space follows it.
    for (const char* query : {"tea ", "tea green ", "\"green tea\"", "te", "tea ti"}) {
        const auto terms = helper::parseQuery(QString::fromUtf8(query));
        QString counts;
        for (const helper::QueryTerm& t : terms) {
            // Counts how many messages match each term alone; weighted_bm25 needs these as extra
            // arguments.
            helper::Query n = store.db().prepare(
                QStringLiteral("SELECT COUNT(*) FROM message_fts WHERE message_fts MATCH ?1"));
            n.bind(1, helper::ftsQueryOf(std::vector<helper::QueryTerm>{t}));
            ASSERT_TRUE(n.next());
            // Each count is appended after a comma, so the SQL becomes weighted_bm25(message_fts,
            // n1, n2, …) with one count per term.
            counts += QStringLiteral(", %1").arg(n.integer(0));
        }
        helper::Query q = store.db().prepare(
            QStringLiteral("SELECT rowid, bm25(message_fts), weighted_bm25(message_fts%1)"
                           " FROM message_fts WHERE message_fts MATCH ?1 ORDER BY rowid").arg(counts));
        q.bind(1, helper::ftsQueryOf(terms));
        int rows = 0;
        while (q.next()) {
            ++rows;
            // Both scores are read as text and compared as doubles, within 1e-9 for every matching
            // row.
            EXPECT_NEAR(q.text(2).toDouble(), q.text(1).toDouble(), 1e-9) << query << " row " << q.integer(0);
        }
        // Each query must match at least one row, so the comparison loop never passes empty.
        EXPECT_GT(rows, 0) << query;
    }
}
