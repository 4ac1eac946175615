// The import command end to end: the real helper executable reads real files (ZIP
// archives, folders, single files) into the memory database of a temporary home.
#include "ExportFixtures.h"
#include "HelperHome.h"
#include "HelperProcess.h"
#include "RawSocket.h"
#include "import/ImportReport.h"
#include "common/Paths.h"
#include "store/Backups.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using namespace mimora;
using namespace mimora::test;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The count after `key` and a colon on the first line that holds the key, as the
// application reads it; -1 when no line does.
qint64 countOf(const QByteArray& output, const char* key) {
    // Splits the output into lines and returns the count from the first line that contains the
    // key, reading from after that line's last colon. For example, "Conversations imported: 3"
    // gives " 3", which is trimmed to 3. A matching line with no number after its last colon reads
    // as 0, because toLongLong returns 0 when it cannot parse, so 0 does not mean the line was
    // missing.
    for (const QByteArray& line : output.split('\n'))
        if (line.contains(key))
            return line.mid(line.lastIndexOf(':') + 1).trimmed().toLongLong();
    // The -1 result lets tests assert that a line was never printed, for example the "Skipped
    // (unreadable)" line after a clean ChatGPT import.
    return -1;
}

// What the application takes for a failed run.
bool looksFailed(const QByteArray& output) {
    // The output is lowercased first, so "Error:" and "Traceback" match as well; the report test
    // at the end depends on this when it feeds in an entry name that starts with "Error:".
    const QByteArray l = output.toLower();
    return l.contains("error:") || l.contains("import failed") || l.contains("traceback");
}

// Returns the first column of the first row as an integer, or -1 when the query returns no row.
qint64 scalar(helper::Store& store, const char* sql) {
    helper::Query q = store.db().prepare(QString::fromUtf8(sql));
    return q.next() ? q.integer(0) : -1;
}

// Each test gets a fresh temporary home in h, and every import goes through the real helper
// executable run against that home; stores opened in a test must be closed or go out of scope
// before the helper needs the database.
class Import : public ::testing::Test {
protected:
    // Runs "import <source> <path>" against this test's home and returns the exit code and the
    // combined output text.
    HelperRun import(const QString& source, const QString& path) {
        return runHelper(h.home.path(), {QStringLiteral("import"), source, path});
    }
    // Writes the given bytes under the home and returns the path that results, which the tests
    // then pass straight to import.
    QString file(const QString& relative, const QByteArray& bytes = {}) {
        return h.home.write(relative, bytes);
    }
    // Makes the parent folders first (the claude folder for "claude/batch-1.zip") so the archive
    // can be written at a path nested under the home.
    QString zip(const QString& relative, const std::vector<ExportFile>& files) {
        const QString path = h.home.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        writeZip(path, files);
        return path;
    }
    // Reads the stored messageCount of a session; -1 when no session has that id, so a missing
    // session fails differently from an empty one.
    qint64 messagesOf(helper::Store& store, const QString& sessionId) {
        const auto s = store.session(sessionId);
        return s ? s->messageCount : -1;
    }
    // Counts the backups that the helper lists in this profile's backups folder.
    int backups() {
        return static_cast<int>(helper::listBackups(helper::backupsFolderOf(h.profile)).size());
    }

    HelperHome h;
};

} // namespace

TEST_F(Import, ShardedZipOnceAndAgain) {
    // The newest ChatGPT shape: shards (one conversation in both), an index and a
    // manifest instead of conversations.json, account files and images beside them.
    const QString path = zip(QStringLiteral("Downloads/chatgpt export.zip"),
        {{"conversations-000.json", jsonArray({chatGptConversation("alpha", 2), chatGptConversation("bravo", 1)})},
         {"conversations-001.json", jsonArray({chatGptConversation("bravo", 1), chatGptConversation("charlie", 3)})},
         {"conversations.json.index", "[\"conversations-000.json\"]"},
         {"export_manifest.json", "{}"},
         {"user.json", "{\"id\": \"user-1\", \"email\": \"ana@example.com\"}"},
         {"shared_conversations.json", "[{\"id\": \"s\", \"conversation_id\": \"alpha\"}]"},
         {"message_feedback.json", "not even json"},
         {"file-abc-photo.png", QByteArray(100, '\x89')}});

    // The first shard holds alpha (2 exchanges) and bravo (1); the second holds bravo again and
    // charlie (3). That gives three new conversations, and the second copy of bravo is the one
    // duplicate.
    HelperRun first = import(QStringLiteral("chatgpt"), path);
    EXPECT_EQ(first.exitCode, 0) << first.output.constData();
    EXPECT_EQ(countOf(first.output, "Conversations imported"), 3) << first.output.constData();
    EXPECT_EQ(countOf(first.output, "Skipped (duplicates)"), 1);
    // message_feedback.json is not valid JSON, yet no unreadable line may appear at all.
    EXPECT_EQ(countOf(first.output, "Skipped (unreadable)"), -1);
    EXPECT_FALSE(looksFailed(first.output));
    {
        helper::Store store = h.openStore();
        EXPECT_EQ(store.sessionCount(), 3);
        // Each exchange is stored as two messages: alpha 2→4, bravo 1→2, charlie 3→6, which is 12
        // in all, the total checked after the second run.
        EXPECT_EQ(messagesOf(store, "chatgpt:alpha"), 4);
        EXPECT_EQ(messagesOf(store, "chatgpt:bravo"), 2);
        EXPECT_EQ(messagesOf(store, "chatgpt:charlie"), 6);
        EXPECT_EQ(store.session("chatgpt:charlie")->title, QStringLiteral("Talk charlie"));
        // Searchable at once, and the index counts as fresh.
        EXPECT_EQ(store.searchSessions(QStringLiteral("charlie")), QStringList{"chatgpt:charlie"});
        EXPECT_TRUE(store.setting(helper::kLastIndexedKey).has_value());
    }
    EXPECT_EQ(backups(), 1); // taken after an import that added something

    // Re-importing the same archive must add nothing. All four conversation entries across the
    // shards, including both copies of bravo, now count as duplicates.
    HelperRun again = import(QStringLiteral("chatgpt"), path);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(countOf(again.output, "Conversations imported"), 0) << again.output.constData();
    EXPECT_EQ(countOf(again.output, "Skipped (duplicates)"), 4);
    helper::Store store = h.openStore();
    // Still 4 + 2 + 6 = 12; the second run stored no extra copies.
    EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM messages"), 12);
    EXPECT_EQ(backups(), 1); // nothing new, no new backup
}

TEST_F(Import, GrownConversationGainsOnlyItsNewMessages) {
    file(QStringLiteral("old/conversations.json"),
         jsonArray({chatGptConversation("delta", 2), chatGptConversation("echo", 1)}));
    // The first import reads the folder "old" rather than the file, so the folder must be searched
    // for conversations.json.
    ASSERT_EQ(countOf(import(QStringLiteral("chatgpt"), h.home.path() + "/old").output,
                      "Conversations imported"), 2);

    // A later export: delta went on for two more exchanges, echo is unchanged.
    const QString later = file(QStringLiteral("later/conversations.json"),
         jsonArray({chatGptConversation("delta", 4, "Delta renamed"), chatGptConversation("echo", 1)}));
    const HelperRun run = import(QStringLiteral("chatgpt"), later);
    // delta changed (two more exchanges and a new title), so it counts as imported rather than
    // skipped; echo is identical and counts as a duplicate.
    EXPECT_EQ(countOf(run.output, "Conversations imported"), 1) << run.output.constData();
    EXPECT_EQ(countOf(run.output, "Skipped (duplicates)"), 1);

    helper::Store store = h.openStore();
    // Four exchanges give 8 messages, not 4 + 8 = 12, so the earlier four were matched and only
    // the four new ones were added.
    EXPECT_EQ(messagesOf(store, "chatgpt:delta"), 8);
    EXPECT_EQ(store.session("chatgpt:delta")->title, QStringLiteral("Delta renamed"));
    // Stored in thread order, each message once.
    helper::Query q = store.db().prepare(
        "SELECT group_concat(source_id, ' ') FROM (SELECT source_id FROM messages"
        " WHERE session_id = 'chatgpt:delta' ORDER BY seq)");
    ASSERT_TRUE(q.next());
    // Ordered by seq, the four new messages follow the original four, and no source id appears
    // twice.
    EXPECT_EQ(q.text(0), "delta-u1 delta-a1 delta-u2 delta-a2 delta-u3 delta-a3 delta-u4 delta-a4");
}

TEST_F(Import, OtherSourcesFromTheirExportShapes) {
    // ChatGPT: an export that holds only the web page with its script variable.
    file(QStringLiteral("page/chat.html"),
         "<html><head><script>var jsonData = " + jsonArray({chatGptConversation("paged", 1)}) +
             ";\nvar assetsJson = {};</script></head><body></body></html>");
    file(QStringLiteral("page/user.json"), "{}");
    // The folder holds only chat.html and user.json. The conversation comes from the array
    // assigned to jsonData in the page's script, and the assignment to assetsJson after it must
    // not be read as part of that array.
    HelperRun page = import(QStringLiteral("chatgpt"), h.home.path() + "/page");
    EXPECT_EQ(countOf(page.output, "Conversations imported"), 1) << page.output.constData();

    // Claude: two batches in one folder, one conversation in both.
    zip(QStringLiteral("claude/batch-1.zip"),
        {{"conversations.json", jsonArray({claudeConversation("c-one", 1), claudeConversation("c-two", 2)})},
         {"users.json", "[{\"uuid\": \"u\"}]"},
         {"projects.json", "[]"}});
    zip(QStringLiteral("claude/batch-2.zip"),
        {{"conversations.json", jsonArray({claudeConversation("c-two", 2), claudeConversation("c-three", 1)})}});
    // The folder of two archives holds c-one, c-two, c-two and c-three, so three are imported and
    // the repeated c-two is a duplicate.
    HelperRun claude = import(QStringLiteral("claude"), h.home.path() + "/claude");
    EXPECT_EQ(countOf(claude.output, "Conversations imported"), 3) << claude.output.constData();
    EXPECT_EQ(countOf(claude.output, "Skipped (duplicates)"), 1);

    // Gemini: a whole Takeout, where only Gemini Apps' activity is read.
    const QByteArray activity = R"([
      {"header": "Gemini Apps", "title": "Prompted what is a monad", "time": "2025-03-01T10:05:00.000Z", "safeHtmlItem": [{"html": "<p>A monoid in the category of endofunctors</p>"}]},
      {"header": "Gemini Apps", "title": "Created Gemini Canvas", "time": "2025-03-01T10:04:00.000Z"},
      {"header": "Gemini Apps", "title": "Prompted explain functors", "time": "2025-03-01T10:00:00.000Z", "safeHtmlItem": [{"html": "<p>Mappable containers</p>"}]}])";
    const QString takeout = zip(QStringLiteral("takeout-2025.zip"),
        {{"Takeout/My Activity/Gemini Apps/MyActivity.json", activity},
         {"Takeout/My Activity/Search/MyActivity.json", "[{\"header\": \"Search\", \"title\": \"Prompted nothing\", \"time\": \"2025-01-01T00:00:00Z\"}]"}});
    // Only the Gemini Apps activity inside the Takeout archive is used; the Search activity beside
    // it must store nothing, which is checked below through its "Prompted nothing" title.
    HelperRun gemini = import(QStringLiteral("gemini"), takeout);
    EXPECT_EQ(countOf(gemini.output, "Conversations imported"), 1) << gemini.output.constData();

    // Codex: the live folder, with auth and config files that are never read.
    const QByteArray session =
        R"({"timestamp":"2025-11-17T15:30:28.000Z","type":"session_meta","payload":{"id":"019a93b9-f380-7600-98ff-940e6b99603c","cwd":"/home/ana/proj"}})" "\n"
        R"({"timestamp":"2025-11-17T15:30:31.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"rename the module"}]}})" "\n"
        R"({"timestamp":"2025-11-17T15:30:40.000Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Renamed."}]}})" "\n";
    const QByteArray noReplies =
        R"({"timestamp":"2025-11-18T09:00:00.000Z","type":"session_meta","payload":{"id":"11111111-2222-3333-4444-555555555555"}})" "\n"
        R"({"timestamp":"2025-11-18T09:00:01.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"hello?"}]}})" "\n";
    // The same rollout file appears under both sessions and archived_sessions, so the second copy
    // must be counted as a duplicate rather than imported twice.
    file(".codex/sessions/2025/11/17/rollout-2025-11-17T15-30-28-019a93b9-f380-7600-98ff-940e6b99603c.jsonl", session);
    file(".codex/archived_sessions/rollout-2025-11-17T15-30-28-019a93b9-f380-7600-98ff-940e6b99603c.jsonl", session);
    file(".codex/sessions/2025/11/18/rollout-2025-11-18T09-00-00-11111111-2222-3333-4444-555555555555.jsonl", noReplies);
    file(".codex/auth.json", "{\"token\": \"secret\"}");
    HelperRun codex = import(QStringLiteral("codex"), h.home.path() + "/.codex");
    EXPECT_EQ(codex.exitCode, 0);
    // Two distinct session ids give two imports; the archived copy of the first is the one
    // duplicate.
    EXPECT_EQ(countOf(codex.output, "Conversations imported"), 2) << codex.output.constData();
    EXPECT_EQ(countOf(codex.output, "Skipped (duplicates)"), 1);
    // The session without replies is imported, and what it lacks is said, not hidden.
    EXPECT_THAT(codex.output.constData(), HasSubstr("rollout-2025-11-18T09-00-00-11111111-2222-3333-4444-555555555555.jsonl: no assistant replies recorded"));
    // The count is 1 even though the session without replies was imported and auth.json sits in
    // the folder.
    EXPECT_EQ(countOf(codex.output, "Skipped (unreadable)"), 1);
    EXPECT_FALSE(looksFailed(codex.output));

    helper::Store store = h.openStore();
    // One exchange for paged gives 2 messages; two for c-two give 4.
    EXPECT_EQ(messagesOf(store, "chatgpt:paged"), 2);
    EXPECT_EQ(messagesOf(store, "claude:c-two"), 4);
    EXPECT_EQ(messagesOf(store, "gemini:session-2025-03-01T10:00:00.000Z"), 4);
    // No stored message may contain the Search entry's title text, which shows that activity
    // outside Gemini Apps was ignored.
    EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM messages WHERE text LIKE '%nothing%'"), 0);
    helper::Query q = store.db().prepare(
        "SELECT working_folder, message_count FROM sessions WHERE id = 'codex:019a93b9-f380-7600-98ff-940e6b99603c'");
    ASSERT_TRUE(q.next());
    // The working folder comes from the cwd in the session_meta line, and the count of 2 covers
    // the one user message and the one assistant reply.
    EXPECT_EQ(q.text(0), "/home/ana/proj");
    EXPECT_EQ(q.integer(1), 2);
}

// Each case pairs a source with input that is not that source's export and expects exit code 1 and
// a single line that starts "error: " and names what was found. Nothing may be stored by any of
// them.
TEST_F(Import, RefusesWhatIsNotAnExportOfThatSource) {
    const QString claudeFile = file(QStringLiteral("claude/conversations.json"),
                                    jsonArray({claudeConversation("c1", 1)}));
    file(QStringLiteral("account/users.json"), "[{\"uuid\": \"u\"}]");
    file(QStringLiteral("Takeout/My Activity/Gemini Apps/MyActivity.html"), "<html>Prompted hi</html>");
    const QString notes = file(QStringLiteral("notes.txt"), "just text");
    const struct {
        const char* source;
        QString path;
        const char* says;
    } cases[] = {
        {"chatgpt", claudeFile, "expected a ChatGPT export (conversations.json, conversations-NNN.json or chat.html), found Claude conversations in conversations.json"},
        {"claude", h.home.path() + "/account", "expected a Claude export (conversations.json), found a folder with 1 file (users.json)"},
        {"gemini", h.home.path() + "/Takeout", "in HTML format; export it again from Google Takeout choosing JSON"},
        {"codex", notes, "expected Codex sessions"},
        {"gemini", claudeFile, "found Claude conversations"},
        {"claude", h.home.path() + "/missing.zip", "nothing at"},
    };
    // All cases share one home, so the final session count of 0 shows that none of the refused
    // imports stored anything.
    for (const auto& c : cases) {
        const HelperRun run = import(QString::fromLatin1(c.source), c.path);
        EXPECT_EQ(run.exitCode, 1) << c.source << " " << run.output.constData();
        EXPECT_THAT(run.output.constData(), StartsWith("error: ")) << c.source;
        EXPECT_THAT(run.output.constData(), HasSubstr(c.says)) << c.source;
        // Exactly one newline means the whole output is the error line, with no report lines after
        // it.
        EXPECT_EQ(run.output.count('\n'), 1) << run.output.constData();
    }
    EXPECT_EQ(h.openStore().sessionCount(), 0);
}

TEST_F(Import, TruncatedZipKeepsWhatCameBeforeTheCut) {
    std::vector<QByteArray> many;
    for (int i = 0; i < 400; ++i)
        many.push_back(chatGptConversation(QStringLiteral("later%1").arg(i), 3));
    // The first entry is small and the second holds 400 conversations, so it makes up most of the
    // archive and a cut at two thirds lands inside it.
    const QString path = zip(QStringLiteral("cut.zip"),
        {{"conversations-000.json", jsonArray({chatGptConversation("early1", 1), chatGptConversation("early2", 1)})},
         {"conversations-001.json", jsonArray(many)}});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Integer arithmetic: a 30000-byte archive would be cut to 20000 bytes.
    ASSERT_TRUE(f.resize(f.size() * 2 / 3)); // cut inside the second entry's data

    const HelperRun run = import(QStringLiteral("chatgpt"), path);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_FALSE(looksFailed(run.output)) << run.output.constData();
    // The bounds require at least the two early conversations and fewer than all 402.
    EXPECT_GE(countOf(run.output, "Conversations imported"), 2) << run.output.constData();
    EXPECT_LT(countOf(run.output, "Conversations imported"), 402);
    EXPECT_THAT(run.output.constData(), HasSubstr("conversations-001.json"));
    // The cut entry is reported once, by name, as unreadable, while the run still exits 0.
    EXPECT_EQ(countOf(run.output, "Skipped (unreadable)"), 1) << run.output.constData();
    helper::Store store = h.openStore();
    EXPECT_EQ(messagesOf(store, "chatgpt:early2"), 2);
    // Only whole conversations: every stored session has all six of its messages.
    EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM sessions WHERE id LIKE 'chatgpt:later%'"
                            " AND message_count <> 6"), 0);
}

TEST_F(Import, KillMidwayLeavesWholeConversationsAndARerunCompletes) {
    // At two exchanges each, every conversation is 4 messages, which gives the 4 used in the
    // checks below.
    constexpr int kConversations = 10000;
    std::vector<QByteArray> all;
    all.reserve(kConversations);
    for (int i = 0; i < kConversations; ++i)
        all.push_back(chatGptConversation(QStringLiteral("k%1").arg(i), 2));
    const QString path = file(QStringLiteral("big/conversations.json"), jsonArray(all));
    all.clear();
    h.openStore(); // the schema exists before the watcher below looks

    const pid_t pid = spawnProcess(helperExecutable(), {"import", "chatgpt", path},
                                   helperEnvironment(h.home.path()));
    {
        helper::Database watcher(helper::databasePathOf(h.profile), helper::Database::Mode::ReadOnly);
        // Polls for at most about 3000 × 2 ms = 6 s and stops as soon as any session is visible,
        // so the kill comes after at least one batch has been committed.
        for (int i = 0; i < 3000; ++i) {
            helper::Query q = watcher.prepare("SELECT COUNT(*) FROM sessions");
            if (q.next() && q.integer(0) > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ::kill(pid, SIGKILL);
    // The status is 128 + SIGKILL only when the kill found the helper still running; if the helper
    // finished first, the midway check below is skipped.
    const int status = waitForExit(pid);
    {
        helper::Store store = h.openStore();
        helper::Query check = store.db().prepare("PRAGMA integrity_check");
        ASSERT_TRUE(check.next());
        EXPECT_EQ(check.text(0), "ok");
        // FTS5's special 'integrity-check' insert compares the full-text index with its content
        // and fails if they disagree.
        store.db().exec("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')");
        const qint64 stored = store.sessionCount();
        if (status == 128 + SIGKILL) {
            EXPECT_LT(stored, kConversations); // the kill really came midway
        }
        // No stored session may hold anything other than 4 messages, and the total must equal
        // stored × 4, so there are neither torn conversations nor messages left over.
        EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM sessions WHERE message_count <> 4"), 0);
        EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM messages"), stored * 4);
    }

    const HelperRun rerun = import(QStringLiteral("chatgpt"), path);
    EXPECT_EQ(rerun.exitCode, 0);
    // Every conversation is accounted for exactly once: either imported by the rerun or already
    // stored by the killed run.
    EXPECT_EQ(countOf(rerun.output, "Conversations imported") +
                  countOf(rerun.output, "Skipped (duplicates)"),
              kConversations);
    helper::Store store = h.openStore();
    EXPECT_EQ(store.sessionCount(), kConversations);
    EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM messages"), kConversations * 4);
}

// Batches are stored on a thread of their own while the next ones are read: a batch the
// database refuses still ends the run as a failure, with the batches before it kept whole
// and nothing of the refused one.
TEST_F(Import, StoreFailureMidwayFailsTheRunAndKeepsEarlierBatches) {
    // With one exchange each, every conversation stores 2 messages.
    constexpr int kConversations = 2000; // four batches of 500
    std::vector<QByteArray> all;
    for (int i = 0; i < kConversations; ++i)
        all.push_back(chatGptConversation(QStringLiteral("f%1").arg(i), 1));
    const QString path = file(QStringLiteral("f/conversations.json"), jsonArray(all));
    {
        helper::Store store = h.openStore();
        // RAISE(ABORT) fails the insert of f1200. At 500 per batch that is the third batch
        // (f1000–f1499), so the first two batches, f0–f999, are expected to stay: 1000 sessions
        // and 2000 messages.
        store.db().exec("CREATE TRIGGER refuse_one BEFORE INSERT ON sessions"
                        " WHEN new.source_id = 'f1200' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    const HelperRun run = import(QStringLiteral("chatgpt"), path);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(looksFailed(run.output)) << run.output.constData();
    EXPECT_THAT(run.output.constData(), HasSubstr("refused"));
    helper::Store store = h.openStore();
    // 1000 sessions means none of the third batch's 200 inserts made before f1200 survived.
    EXPECT_EQ(store.sessionCount(), 1000);
    EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM sessions WHERE source_id = 'f999'"), 1);
    EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM messages"), 1000 * 2);
    // The index_deferral table must be left empty after the failed run.
    EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM index_deferral"), 0);
}

TEST_F(Import, TwoImportsAtOnceAreSerialisedByTheDatabase) {
    std::vector<QByteArray> a, b;
    for (int i = 0; i < 3000; ++i) {
        a.push_back(chatGptConversation(QStringLiteral("a%1").arg(i), 2));
        b.push_back(claudeConversation(QStringLiteral("b%1").arg(i), 2));
    }
    const QString pathA = file(QStringLiteral("a/conversations.json"), jsonArray(a));
    const QString pathB = file(QStringLiteral("b/conversations.json"), jsonArray(b));
    // Opening the store here makes the database and its schema exist before either helper starts.
    h.openStore();
    HelperRun runA, runB;
    // Both runHelper calls block, so running B on another thread makes the two imports overlap.
    // The join must come before runB is read.
    std::thread other([&] { runB = import(QStringLiteral("claude"), pathB); });
    runA = import(QStringLiteral("chatgpt"), pathA);
    other.join();
    EXPECT_EQ(countOf(runA.output, "Conversations imported"), 3000) << runA.output.constData();
    EXPECT_EQ(countOf(runB.output, "Conversations imported"), 3000) << runB.output.constData();
    helper::Store store = h.openStore();
    // 3000 + 3000 sessions: neither import lost work to the other.
    EXPECT_EQ(store.sessionCount(), 6000);
    helper::Query check = store.db().prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.text(0), "ok");
}

// The application refreshes every 30 seconds while an import runs: the daemon answers
// from the committed batches, never waiting for the import to end.
TEST_F(Import, DaemonKeepsAnsweringDuringAnImport) {
    std::vector<QByteArray> all;
    for (int i = 0; i < 5000; ++i)
        all.push_back(chatGptConversation(QStringLiteral("d%1").arg(i), 2));
    const QString path = file(QStringLiteral("big/conversations.json"), jsonArray(all));
    all.clear();
    DaemonProcess daemon(h.home.path());
    ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));

    const pid_t pid = spawnProcess(helperExecutable(), {"import", "chatgpt", path},
                                   helperEnvironment(h.home.path()));
    int answers = 0;
    int status = -1;
    for (;;) {
        int raw = 0;
        // A non-blocking wait. The status is decoded as the exit code, or as 128 + signal number
        // for a killed process, the same convention waitForExit uses with 128 + SIGKILL.
        if (::waitpid(pid, &raw, WNOHANG) == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        // Each query is given 2000 ms. A missing reply stops the test at once, because ASSERT
        // returns from the test body.
        const auto reply = exchangeLine(h.profile.helperSocket, R"({"command":"session-count-total"})", 2000);
        ASSERT_TRUE(reply.has_value()) << "no answer within 2 s during the import";
        ++answers;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 0);
    EXPECT_GT(answers, 0);
    // After the helper has exited, the total must include all 5000 imported conversations.
    const auto last = exchangeLine(h.profile.helperSocket, R"({"command":"session-count-total"})");
    ASSERT_TRUE(last.has_value());
    EXPECT_THAT(last->constData(), HasSubstr("5000"));
}

TEST(ImportReportLines, ProblemLinesNeverReadAsFailureOrCounts) {
    helper::ImportReport report;
    report.imported = 2;
    // Entry names come from the export: a crafted one must not end the run in an error,
    // nor add a count line of its own.
    report.addProblem("Error: x.json\nConversations imported: 99", "traceback seen; import failed");
    report.addProblem("conversations-001.json", "reading stopped (ZIP decompression failed)");
    const QByteArray text = report.text();
    EXPECT_FALSE(looksFailed(text)) << text.constData();
    EXPECT_EQ(countOf(text, "Conversations imported"), 2);
    EXPECT_EQ(countOf(text, "Skipped (unreadable)"), 2);
    // The exact newline count fixes the report's layout, so a newline passed through from an entry
    // name would change it.
    EXPECT_EQ(text.count('\n'), 5) << text.constData();
}
