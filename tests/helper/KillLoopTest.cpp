// The helper killed with SIGKILL at many random moments of the work that writes the
// user's memory. Whenever it dies, the database passes SQLite's integrity check, still
// holds every session it held before, and each one of them is whole; a backup that is
// listed can be restored. The delays are drawn from a fixed seed over the time an
// unkilled run takes, so the points spread over the whole run.
#include "ExportFixtures.h"
#include "HelperHome.h"
#include "HelperProcess.h"
#include "common/Paths.h"
#include "store/Backups.h"
#include "support/FakeTool.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>

using namespace mimora;
using namespace mimora::test;

namespace {

constexpr int kKillPoints = 20;

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// Session id -> messages actually stored for it.
using Sessions = std::map<QString, qint64>;

Sessions sessionsIn(helper::Store& store) {
    Sessions out;
    helper::Query q = store.db().prepare(
        "SELECT s.id, (SELECT COUNT(*) FROM messages m WHERE m.session_id = s.id) FROM sessions s");
    while (q.next())
        out[q.text(0)] = q.integer(1);
    return out;
}

qint64 scalar(helper::Store& store, const char* sql) {
    helper::Query q = store.db().prepare(QString::fromUtf8(sql));
    return q.next() ? q.integer(0) : -1;
}

// SQLite's own check of the file and of the full-text index against the messages.
void expectSound(helper::Store& store, const std::string& when) {
    helper::Query check = store.db().prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.next()) << when;
    EXPECT_EQ(check.text(0), "ok") << when;
    EXPECT_NO_THROW(store.db().exec("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')"))
        << when;
}

// Every backup the helper lists opens as a sound memory database.
void expectOnlyWholeBackups(const QString& folder, const std::string& when) {
    for (const helper::BackupInfo& b : helper::listBackups(folder)) {
        EXPECT_TRUE(b.valid) << b.filename.toStdString() << ' ' << when;
        EXPECT_TRUE(helper::checkBackup(folder + QLatin1Char('/') + b.filename).valid)
            << b.filename.toStdString() << ' ' << when;
    }
}

// Runs the helper with `args` and kills it `delay` later. True when the kill found it
// still running.
bool runAndKill(const QString& home, const QStringList& args, microseconds delay) {
    const pid_t pid = spawnProcess(helperExecutable(), args, helperEnvironment(home));
    const auto until = Clock::now() + delay;
    int status = 0;
    while (Clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(microseconds(200));
    }
    ::kill(pid, SIGKILL);
    return waitForExit(pid) == 128 + SIGKILL;
}

class KillLoop : public ::testing::Test {
protected:
    QString database() const { return helper::databasePathOf(h.profile); }
    QString backups() const { return helper::backupsFolderOf(h.profile); }

    // Keeps the database as it is now (closed, so its log is folded in) under `name`.
    QString keepDatabase(const QString& name) const {
        const QString copy = h.home.path() + QLatin1Char('/') + name;
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(database(), copy));
        return copy;
    }

    // Puts a kept database back in place of whatever a killed run left.
    void putBack(const QString& copy) const {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(database() + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(copy, database()));
        QFile(database()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // How long a run of `args` takes when nothing kills it.
    microseconds timedRun(const QStringList& args) const {
        const auto start = Clock::now();
        const HelperRun run = runHelper(h.home.path(), args);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        return std::chrono::duration_cast<microseconds>(Clock::now() - start);
    }

    // Sessions with a few messages each; `bulk` more with long messages make the file
    // large enough that copying it takes a while.
    void writeHistory(int bulk) const {
        helper::Store store = h.openStore();
        SampleHistory::make(1765000000).writeTo(store);
        helper::Transaction t(store.db());
        for (int i = 0; i < bulk; ++i) {
            const QString id = QStringLiteral("bulk%1").arg(i);
            store.putSession({id, QStringLiteral("claude"), QStringLiteral("Bulk %1").arg(i),
                              1700000000 + i, 1700000000 + i, 0});
            for (int seq = 1; seq <= 3; ++seq)
                store.db()
                    .query("INSERT INTO messages (session_id, seq, role, text, created_at)"
                           " VALUES (?1, ?2, 'user', ?3, ?4)")
                    .bind(1, id)
                    .bind(2, qint64{seq})
                    .bind(3, QStringLiteral("Words of message %1 in %2. ").arg(seq).arg(id).repeated(20))
                    .bind(4, qint64{1700000000 + i})
                    .run();
        }
        store.db().exec("UPDATE sessions SET message_count ="
                        " (SELECT COUNT(*) FROM messages m WHERE m.session_id = sessions.id)");
        t.commit();
    }

    HelperHome h;
    std::mt19937 random{20261213};
};

} // namespace

// An import killed anywhere (reading, storing, or taking the backup that follows it)
// keeps every session that was there and adds only whole conversations.
TEST_F(KillLoop, ImportKeepsEveryOldSessionAndAddsOnlyWholeConversations) {
    constexpr int kConversations = 1000;
    writeHistory(200);
    Sessions before;
    {
        helper::Store store = h.openStore();
        before = sessionsIn(store);
    }
    const QString base = keepDatabase(QStringLiteral("base.db"));
    std::vector<QByteArray> all;
    for (int i = 0; i < kConversations; ++i)
        all.push_back(chatGptConversation(QStringLiteral("k%1").arg(i), 2));
    const QString exportFile = h.home.write(QStringLiteral("export/conversations.json"), jsonArray(all));
    const QStringList args{QStringLiteral("import"), QStringLiteral("chatgpt"), exportFile};

    const microseconds span = timedRun(args);
    std::uniform_int_distribution<long> delay(0, span.count());
    int midway = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        putBack(base);
        QDir(backups()).removeRecursively();
        const bool killed = runAndKill(h.home.path(), args, microseconds(delay(random)));
        midway += killed;
        const std::string when = "kill point " + std::to_string(point);
        helper::Store store = h.openStore();
        expectSound(store, when);
        const Sessions after = sessionsIn(store);
        for (const auto& [id, messages] : before) {
            const auto kept = after.find(id);
            ASSERT_NE(kept, after.end()) << id.toStdString() << " lost at " << when;
            EXPECT_EQ(kept->second, messages) << id.toStdString() << ' ' << when;
        }
        for (const auto& [id, messages] : after) {
            if (!before.count(id)) {
                EXPECT_EQ(messages, 4) << "torn conversation " << id.toStdString() << ' ' << when;
            }
        }
        EXPECT_EQ(scalar(store, "SELECT COUNT(*) FROM sessions s WHERE message_count <>"
                                " (SELECT COUNT(*) FROM messages m WHERE m.session_id = s.id)"),
                  0)
            << when;
        if (!killed) {
            EXPECT_EQ(after.size(), before.size() + kConversations) << when;
        }
        expectOnlyWholeBackups(backups(), when);
    }
    EXPECT_GE(midway, kKillPoints / 3) << "the kills should land while the import runs";

    // The run after the last kill completes the import.
    ASSERT_EQ(runHelper(h.home.path(), args).exitCode, 0);
    helper::Store store = h.openStore();
    EXPECT_EQ(store.sessionCount(), static_cast<qint64>(before.size()) + kConversations);
}

// The daemon takes an automatic backup as it starts; killed anywhere in it, no half-made
// backup is ever listed, the memory is untouched, and the next start clears what the
// killed ones left.
TEST_F(KillLoop, AutomaticBackupNeverListsAHalfMadeBackup) {
    writeHistory(1500);
    qint64 sessions = 0;
    {
        helper::Store store = h.openStore();
        sessions = store.sessionCount();
    }
    // The time from start until the backup is in place.
    const auto newestBackup = [this] {
        const auto list = helper::listBackups(backups());
        return list.empty() ? QString() : list.front().filename;
    };
    microseconds span{};
    {
        const auto start = Clock::now();
        DaemonProcess d(h.home.path());
        for (int i = 0; i < 3000 && newestBackup().isEmpty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        span = std::chrono::duration_cast<microseconds>(Clock::now() - start);
        ASSERT_FALSE(newestBackup().isEmpty()) << "the daemon took no backup";
    }
    // Twice the measured time: a start slowed by a busy machine still has kills that come
    // after its backup, not only before.
    std::uniform_int_distribution<long> delay(0, 2 * span.count());
    int interrupted = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        {
            // A change since the newest backup makes the next start take one.
            helper::Store store = h.openStore();
            store.addMessage({QStringLiteral("c1"), 1000 + point, QStringLiteral("user"),
                              QStringLiteral("change %1").arg(point), 1765000000});
        }
        const QString newest = newestBackup();
        runAndKill(h.home.path(), {QStringLiteral("daemon")}, microseconds(delay(random)));
        interrupted += newestBackup() == newest;
        const std::string when = "kill point " + std::to_string(point);
        expectOnlyWholeBackups(backups(), when);
        helper::Store store = h.openStore();
        expectSound(store, when);
        EXPECT_EQ(store.sessionCount(), sessions) << when;
    }
    EXPECT_GT(interrupted, 0) << "no kill came before a backup was in place";
    EXPECT_LT(interrupted, kKillPoints) << "no kill came after a backup was in place";

    DaemonProcess d(h.home.path());
    ASSERT_TRUE(d.waitUntilServing(h.profile.helperSocket));
    EXPECT_EQ(d.stop(SIGTERM), 0);
    const QStringList files = QDir(backups()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : files)
        EXPECT_TRUE(f.startsWith(QLatin1String("memory-")) || f.startsWith(QLatin1String(".verdicts")) ||
                    f == QLatin1String(".lock"))
            << "left behind: " << f.toStdString();
}

// A restore killed anywhere leaves either the memory as it was or the backup's, never a
// mixture, and the file is sound either way.
TEST_F(KillLoop, RestoreLeavesTheOldOrTheRestoredMemory) {
    writeHistory(1500);
    Sessions restored;
    {
        helper::Store store = h.openStore();
        restored = sessionsIn(store);
    }
    QString error;
    const std::atomic<bool> noStop{false};
    const auto name = helper::takeBackup(database(), backups(), 1765000000000, noStop, &error);
    ASSERT_TRUE(name) << error.toStdString();
    Sessions current;
    {
        helper::Store store = h.openStore();
        for (int i = 0; i < 5; ++i) {
            const QString id = QStringLiteral("later%1").arg(i);
            store.putSession({id, QStringLiteral("codex"), id, 1766000000, 1766000000, 0});
            store.addMessage({id, 1, QStringLiteral("user"), QStringLiteral("after the backup"), 1766000000});
        }
        current = sessionsIn(store);
    }
    const QString base = keepDatabase(QStringLiteral("current.db"));
    // The capture service's tool, as the installer records it; there is no service.
    FakeTool launchctl(h.home.toolDir() + QStringLiteral("/launchctl"), QStringLiteral("true"));
    h.home.write(QDir(h.home.path()).relativeFilePath(h.profile.helperApp + QStringLiteral("/.launchctl")),
                 launchctl.path().toUtf8() + '\n');
    const QStringList args{QStringLiteral("restore-backup"), *name};

    const microseconds span = timedRun(args);
    {
        helper::Store store = h.openStore();
        ASSERT_EQ(sessionsIn(store), restored);
    }
    std::uniform_int_distribution<long> delay(0, span.count());
    int midway = 0, sawOld = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        putBack(base);
        QDir(h.profile.dataFolder + QStringLiteral("/safety")).removeRecursively();
        midway += runAndKill(h.home.path(), args, microseconds(delay(random)));
        const std::string when = "kill point " + std::to_string(point);
        helper::Store store = h.openStore();
        expectSound(store, when);
        const Sessions now = sessionsIn(store);
        EXPECT_TRUE(now == current || now == restored)
            << when << ": " << now.size() << " sessions, neither the old nor the restored memory";
        sawOld += now == current;
    }
    EXPECT_GE(midway, kKillPoints / 3);
    EXPECT_GT(sawOld, 0) << "no kill came before the restore took effect";
}
