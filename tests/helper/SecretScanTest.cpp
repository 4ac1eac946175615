// Secrets out of the memory: masked on import (the real helper on a real export), and
// masked after the fact in a memory stored before masking existed, index and vault notes
// included.
#include "DaemonFixture.h"
#include "HelperHome.h"
#include "HelperProcess.h"
#include "common/Paths.h"
#include "privacy/StoredSecretsScan.h"
#include "store/Schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

using namespace mimora;
using namespace mimora::test;

namespace {

const QByteArray kGithubToken = "ghp_R2d2C3poR2d2C3poR2d2C3poR2d2C3poabcd";
const QByteArray kOpenAiKey = "sk-proj-Ab3dEAb3dEAb3dEAb3dEAb3dEAb3dEAb3dEAb3dE";

qint64 scalar(helper::Store& store, const QString& sql, const QString& bound = {}) {
    helper::Query q = store.db().prepare(sql);
    if (!bound.isNull())
        q.bind(1, bound);
    return q.next() ? q.integer(0) : -1;
}

// Rows of both word indexes that hold `phrase`.
qint64 indexed(helper::Store& store, const QString& phrase) {
    const QString quoted = QLatin1Char('"') + phrase + QLatin1Char('"');
    return scalar(store, "SELECT count(*) FROM message_fts WHERE message_fts MATCH ?1", quoted) +
           scalar(store, "SELECT count(*) FROM message_fts_short WHERE message_fts_short MATCH ?1", quoted);
}

// Every note of the vault, read whole.
QByteArray vaultText(const QString& vault) {
    QByteArray all;
    QDirIterator it(vault, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

QByteArray claudeExport(const std::vector<std::pair<QByteArray, QByteArray>>& conversations) {
    QByteArray out = "[";
    for (const auto& [id, text] : conversations) {
        if (out.size() > 1)
            out += ",";
        out += "{\"uuid\": \"" + id + "\", \"name\": \"Chat " + id +
               "\", \"created_at\": \"2024-06-12T08:30:00Z\", \"updated_at\": \"2024-06-12T09:00:00Z\","
               " \"chat_messages\": [{\"uuid\": \"" + id + "-1\", \"sender\": \"human\", \"text\": \"\","
               " \"content\": [{\"type\": \"text\", \"text\": \"" + text + "\"}],"
               " \"created_at\": \"2024-06-12T08:30:01Z\"}]}";
    }
    return out + "]";
}

QByteArray storedText(helper::Store& store, const char* sessionId) {
    helper::Query q = store.db().prepare("SELECT group_concat(text, '|') FROM messages WHERE session_id = ?1");
    q.bind(1, QString::fromLatin1(sessionId));
    return q.next() ? q.bytes(0) : QByteArray();
}

// A memory of the release before masking: a token in a short message and in a long one
// (only short ones are in both word indexes), and a session without any.
void writePreMaskingMemory(const HelperHome& h) {
    const QString path = helper::databasePathOf(h.profile);
    h.openStore();
    QFile::remove(path);
    helper::Database db(path);
    helper::configureConnection(db);
    helper::migrate(db, 9);
    db.exec(("INSERT INTO sessions (id, source_app, title, started_at, updated_at, message_count)"
             " VALUES ('s-key', 'claude', 'Deploy', 10, 20, 3), ('s-clean', 'claude', 'Tea', 10, 20, 1);"
             "INSERT INTO messages (session_id, seq, role, text) VALUES"
             " ('s-key', 0, 'user', 'my token is " + kGithubToken + "'),"
             " ('s-clean', 0, 'user', 'how long to steep green tea'),"
             " ('s-key', 1, 'assistant', 'Revoke it now. " + QByteArray(300, 'x') + "'),"
             " ('s-key', 2, 'user', 'export GITHUB_TOKEN=" + kGithubToken + " " + QByteArray(300, 'y') + "');")
                .constData());
}

} // namespace

// The scan of a memory from before masking, cut after its first batch and started again,
// leaves no token in the messages or either word index, and only the note of the session
// that changed is rewritten.
TEST(StoredSecretsScan, OldMemoryLosesItsSecretsOnceAndResumes) {
    HelperHome h;
    const QString path = helper::databasePathOf(h.profile);
    writePreMaskingMemory(h);
    const QString vault = h.home.path() + QStringLiteral("/vault");
    ASSERT_TRUE(QDir().mkpath(vault));
    const HelperRun before = runHelper(h.home.path(), {"export", "obsidian", vault});
    ASSERT_EQ(before.exitCode, 0) << before.output.constData();
    ASSERT_TRUE(vaultText(vault).contains(kGithubToken));

    const QString token = QString::fromLatin1(kGithubToken.mid(4));
    helper::privacy::SecretScanProgress progress;
    {
        helper::Store store(path); // the upgrade sets the marks
        ASSERT_EQ(indexed(store, token), 3); // the short message in both indexes, the long in one
        helper::privacy::scanStoredSecretsBatch(store, 1, progress);
        EXPECT_FALSE(progress.done);
        EXPECT_EQ(store.setting(helper::privacy::kSecretScanThroughKey), QStringLiteral("1"));
    } // stopped here, as by a kill between batches

    helper::Store store(path);
    const std::atomic<bool> noStop{false};
    const auto total = helper::privacy::scanStoredSecrets(store, noStop, {}, 2);
    EXPECT_TRUE(total.done);
    EXPECT_EQ(progress.changed + total.changed, 2);
    EXPECT_EQ(progress.secrets + total.secrets, 2);
    EXPECT_FALSE(storedText(store, "s-key").contains(kGithubToken.mid(4)));
    EXPECT_TRUE(storedText(store, "s-key").startsWith("my token is [secret removed: GitHub token]|"));
    EXPECT_EQ(storedText(store, "s-clean"), "how long to steep green tea");
    EXPECT_EQ(indexed(store, token), 0);
    EXPECT_EQ(indexed(store, QStringLiteral("secret removed")), 3);
    EXPECT_FALSE(store.setting(helper::privacy::kSecretScanThroughKey).has_value());
    EXPECT_FALSE(store.setting(helper::privacy::kSecretScanUntilKey).has_value());

    const HelperRun sync = runHelper(h.home.path(), {"export", "obsidian", vault});
    EXPECT_TRUE(sync.output.contains("1 notes written")) << sync.output.constData();
    EXPECT_FALSE(vaultText(vault).contains(kGithubToken.mid(4)));
}

// A new memory has nothing to scan.
TEST(StoredSecretsScan, NewMemoryNeedsNoScan) {
    HelperHome h;
    helper::Store store = h.openStore();
    EXPECT_FALSE(store.setting(helper::privacy::kSecretScanThroughKey).has_value());
}

// The import masks what it stores and says how many secrets it removed; reading the same
// export again stores and says nothing more. With masking off, text is kept verbatim.
TEST(SecretMasking, ImportSaysWhatItRemovedAndMaskingCanBeTurnedOff) {
    HelperHome h;
    const QString first = h.home.write(
        "first/conversations.json",
        claudeExport({{"c1", "key " + kOpenAiKey + " db postgres://app:pa55word@db:5432/x"},
                      {"c2", "nothing secret here"}}));
    HelperRun run = runHelper(h.home.path(), {"import", "claude", first});
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("Conversations imported: 2\n")) << run.output.constData();
    EXPECT_TRUE(run.output.contains("Secrets removed: 2\n")) << run.output.constData();
    {
        helper::Store store = h.openStore();
        EXPECT_EQ(storedText(store, "claude:c1"),
                  "key [secret removed: OpenAI API key] db postgres://app:[secret removed: password]@db:5432/x");
    }

    run = runHelper(h.home.path(), {"import", "claude", first});
    EXPECT_TRUE(run.output.contains("Skipped (duplicates): 2\n")) << run.output.constData();
    EXPECT_FALSE(run.output.contains("Secrets removed")) << run.output.constData();

    EXPECT_NE(runHelper(h.home.path(), {"set-secret-masking", "maybe"}).exitCode, 0);
    run = runHelper(h.home.path(), {"set-secret-masking", "off"});
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    const QString second =
        h.home.write("second/conversations.json", claudeExport({{"c3", "key " + kOpenAiKey}}));
    run = runHelper(h.home.path(), {"import", "claude", second});
    EXPECT_FALSE(run.output.contains("Secrets removed")) << run.output.constData();
    helper::Store store = h.openStore();
    EXPECT_EQ(storedText(store, "claude:c3"), "key " + kOpenAiKey);
}

// The daemon runs the scan by itself on an upgraded memory, and logs counts only.
TEST(StoredSecretsScan, TheDaemonScansAnUpgradedMemory) {
    HelperHome h;
    writePreMaskingMemory(h);
    DaemonProcess daemon(h.home.path());
    ASSERT_TRUE(eventually([&] {
        return readFile(h.profile.captureLog)
            .contains("secret scan done: 4 messages checked, 2 changed, 2 secrets removed");
    })) << readFile(h.profile.captureLog).constData();
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
    helper::Store store = h.openStore();
    EXPECT_FALSE(storedText(store, "s-key").contains(kGithubToken.mid(4)));
    EXPECT_FALSE(readFile(h.profile.captureLog).contains(kGithubToken.mid(4)));
}
