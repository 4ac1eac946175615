/*
 * Tests putting a backup back, through the helper's "restore-backup --json" command and through
 * restoreBackup directly. Each fixture writes three old sessions and takes two backups of them, at
 * 1000 and 2000 ms. It then damages the second backup and adds two sessions, so the live database
 * holds five. A fake launchctl is recorded as the capture service's tool, so each test can see
 * which service commands a restore issues. The tests cover a good restore, bad names, a running
 * daemon, and a daemon lock that is never released.
 */
#include "HelperHome.h"
#include "HelperProcess.h"
#include "backend/BackupRecords.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "store/Backups.h"
#include "store/Restore.h"
#include "support/FakeTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace mimora;
using namespace mimora::test;

namespace {

class Restore : public ::testing::Test {
protected:
    void SetUp() override {
        {
            helper::Store store = h.openStore();
            for (int i = 0; i < 3; ++i)
                store.putSession({QStringLiteral("old%1").arg(i), QStringLiteral("claude"),
                                  QStringLiteral("Old %1").arg(i), 100 + i, 200 + i, 0});
        }
        // Both backups are taken while the database holds the three old sessions.
        good = backup(1000);
        damaged = backup(2000);
        corrupt(damaged);
        {
            helper::Store store = h.openStore();
            for (int i = 0; i < 2; ++i)
                store.putSession({QStringLiteral("new%1").arg(i), QStringLiteral("codex"),
                                  QStringLiteral("New %1").arg(i), 300 + i, 400 + i, 0});
        }
        // The capture service's tool, as the installer records it.
        launchctl = std::make_unique<FakeTool>(h.home.toolDir() + QStringLiteral("/launchctl"),
                                               QStringLiteral("true"));
        // The tool's path is written into the helper app's .launchctl file, given relative to the
        // home folder.
        h.home.write(QDir(h.home.path()).relativeFilePath(h.profile.helperApp + QStringLiteral("/.launchctl")),
                     launchctl->path().toUtf8() + '\n');
    }

    QString backup(qint64 millis) {
        QString error;
        // Never set, so the backup is never asked to stop partway.
        const std::atomic<bool> noStop{false};
        const auto name = helper::takeBackup(helper::databasePathOf(h.profile),
                                             helper::backupsFolderOf(h.profile), millis, noStop, &error);
        EXPECT_TRUE(name.has_value()) << error.toStdString();
        // On failure the expectation above reports the error and an empty name is returned.
        return name.value_or(QString());
    }

    void corrupt(const QString& name) {
        QFile f(helper::backupsFolderOf(h.profile) + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The second page, whatever the page size (big-endian at offset 16; 1 for 64 KB).
        const QByteArray header = f.read(18);
        ASSERT_EQ(header.size(), 18);
        // Reads the big-endian page size from bytes 16–17 of the SQLite header. The value 1 stands
        // for 65536, which does not fit in two bytes.
        qint64 pageSize = (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
        if (pageSize == 1)
            pageSize = 65536;
        // The file must be bigger than two pages, so the overwrite stays inside it and leaves the
        // header page alone.
        ASSERT_GT(f.size(), 2 * pageSize);
        f.seek(pageSize);
        // Fills the whole second page with 0x55 bytes, so the backup fails its check while its
        // file name still looks valid.
        f.write(QByteArray(pageSize, '\x55'));
    }

    // Opens a fresh store each time, so it counts what is on disk now.
    qint64 liveSessions() { return h.openStore().sessionCount(); }

    HelperRun restore(const QString& name) {
        return runHelper(h.home.path(), {QStringLiteral("restore-backup"), name, QStringLiteral("--json")});
    }

    // Lists only the subfolders of the safety folder; a failed restore must leave none.
    QStringList safetyFolders() const {
        return QDir(h.profile.dataFolder + QStringLiteral("/safety")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    HelperHome h;
    QString good;
    QString damaged;
    std::unique_ptr<FakeTool> launchctl;
};

TEST_F(Restore, PutsAGoodBackupBackAndKeepsThePreviousDatabase) {
    const HelperRun run = restore(good);
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    const auto result = decodeRestoreResult(run.output.trimmed());
    ASSERT_TRUE(result.has_value()) << run.output.constData();
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->backup, good);
    EXPECT_EQ(result->source_session_count, 3);
    EXPECT_EQ(result->restored_session_count, 3);
    // The live database now holds the three sessions from the backup instead of five.
    EXPECT_EQ(liveSessions(), 3);
    ASSERT_TRUE(result->safety_dir.has_value());

    // The safety copy is the database as it was, five sessions.
    ASSERT_TRUE(QFileInfo::exists(*result->safety_dir + QStringLiteral("/memory.db")));
    helper::Store saved(*result->safety_dir + QStringLiteral("/memory.db"));
    EXPECT_EQ(saved.sessionCount(), 5);
    // No daemon ran, so capture was neither stopped nor started.
    EXPECT_TRUE(launchctl->calls().isEmpty());
}

// Five names to refuse: the damaged backup, a path out of the backups folder, a well-formed name
// with no such backup, a file outside, and a good name behind a folder prefix.
TEST_F(Restore, RefusesWhatIsNotAGoodListedBackupAndChangesNothing) {
    const QString outside = h.home.write(QStringLiteral("elsewhere.db"), "x");
    const QString names[] = {damaged, QStringLiteral("../memory.db"), QStringLiteral("memory-19700101-000000-000.db"),
                             outside, QStringLiteral("backups/") + good};
    for (const QString& name : names) {
        const HelperRun run = restore(name);
        EXPECT_NE(run.exitCode, 0) << name.toStdString();
        const auto result = decodeRestoreResult(run.output.trimmed());
        ASSERT_TRUE(result.has_value()) << run.output.constData();
        EXPECT_FALSE(result->ok);
        EXPECT_TRUE(result->error.has_value() && !result->error->isEmpty());
        // Each refusal must leave the five live sessions in place.
        EXPECT_EQ(liveSessions(), 5) << name.toStdString();
    }
    EXPECT_TRUE(safetyFolders().isEmpty());
    EXPECT_TRUE(launchctl->calls().isEmpty());
}

TEST_F(Restore, StopsTheRunningCaptureServiceAndStartsItAgain) {
    DaemonProcess daemon(h.home.path());
    ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));
    // Stopping the service ends the daemon, as the service manager would.
    launchctl = std::make_unique<FakeTool>(
        launchctl->path(), QStringLiteral("[ \"$1\" = bootout ] && kill -TERM %1; exit 0").arg(daemon.pid()));

    const HelperRun run = restore(good);
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    // The daemon must exit with status 0 after TERM.
    EXPECT_EQ(daemon.wait(), 0);
    EXPECT_EQ(liveSessions(), 3);
    const QString service = QStringLiteral("gui/%1/ai.mimora.capture").arg(h.profile.uid);
    // The expected order: bootout and unload stop the service before the database is replaced, and
    // kickstart -k starts it again afterwards.
    EXPECT_EQ(launchctl->calls(),
              (QList<QStringList>{{QStringLiteral("bootout"), service},
                                  {QStringLiteral("unload"), h.profile.captureAgentFile},
                                  {QStringLiteral("kickstart"), QStringLiteral("-k"), service}}));
}

TEST_F(Restore, ADaemonThatDoesNotStopLeavesTheDatabaseAlone) {
    // Someone holds the daemon's lock and does not let go.
    const int held = ::open(QFile::encodeName(helper::daemonLockPathOf(h.profile)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    int stops = 0;
    int starts = 0;
    helper::RestorePaths paths{helper::databasePathOf(h.profile), helper::backupsFolderOf(h.profile),
                               h.profile.dataFolder + QStringLiteral("/safety"),
                               helper::daemonLockPathOf(h.profile), helper::captureRewoundPathOf(h.profile)};
    // The stop and start callbacks only count calls, so the test sees what restoreBackup does when
    // the lock stays held.
    const helper::RestoreResult r = helper::restoreBackup(
        good, paths, {[&] { ++stops; }, [&] { ++starts; }}, helper::nowMillis(), 200);
    ::close(held);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(stops, 1);
    // Capture is started again even though the restore fails.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(liveSessions(), 5);
    // The live database keeps its five sessions and no safety copy is made.
    EXPECT_TRUE(safetyFolders().isEmpty());
}

} // namespace
