#include "store/Backups.h"

#include "HelperHome.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "store/Store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace mimora;
using namespace mimora::helper;
using mimora::test::HelperHome;
using mimora::test::SampleHistory;

namespace {

constexpr qint64 kNow = 1'796'000'000;
const std::atomic<bool> kNoStop{false};

} // namespace

// The copy holds what was committed when it was taken (not what another connection had
// in flight), and it is described from its own contents.
TEST(HelperBackups, CopyIsConsistentAndDescribed) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);

    Store writer = h.openStore();
    Transaction pending(writer.db());
    writer.putSession(
        {QStringLiteral("uncommitted"), QStringLiteral("claude"), QString(), kNow, kNow, 0});

    QString error;
    const QString folder = backupsFolderOf(h.profile);
    const auto name =
        takeBackup(databasePathOf(h.profile), folder, kNow * 1000 + 123, kNoStop, &error);
    ASSERT_TRUE(name.has_value()) << error.toStdString();
    EXPECT_EQ(*name, QStringLiteral("memory-20261130-005320-123.db"));

    const auto list = listBackups(folder);
    ASSERT_EQ(list.size(), 1u);
    const BackupInfo& b = list[0];
    EXPECT_EQ(b.filename, *name);
    EXPECT_TRUE(b.valid);
    EXPECT_EQ(b.sessionCount, 4);
    EXPECT_GT(b.sizeKb, 0);
    // Local times with offset: the oldest session's start and the newest activity.
    EXPECT_TRUE(b.oldestSessionAt.startsWith(QDateTime::fromSecsSinceEpoch(kNow - 40 * test::kDay)
                                                 .toString(QStringLiteral("yyyy-MM-ddTHH:mm"))));
    EXPECT_TRUE(b.newestSessionAt.startsWith(
        QDateTime::fromSecsSinceEpoch(kNow - 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm"))));
    // A self-contained file: reading it leaves no journal files beside it.
    EXPECT_EQ(QDir(folder).entryList({"*memory-*"}, QDir::Files | QDir::Hidden), QStringList{*name});
}

// The newest few, then one a day for a week, then one a week for five weeks: a bad
// state that spreads over a day of restarts still leaves older backups to go back to.
TEST(HelperBackups, LadderKeepsRecentDailyAndWeeklyBackups) {
    const qint64 now = 1'796'040'000; // 2026-11-30 12:00 UTC
    const auto name = [](const char* utc) {
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(utc), "yyyy-MM-dd HH:mm");
        return "memory-" + fileStamp(QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch()) + ".db";
    };
    const struct {
        const char* at;
        bool kept;
    } cases[] = {
        {"2026-11-30 11:00", true},  {"2026-11-30 10:00", true},  {"2026-11-30 09:00", true},
        {"2026-11-30 08:00", false}, {"2026-11-29 20:00", true},  {"2026-11-29 10:00", false},
        {"2026-11-25 10:00", true},  {"2026-11-21 10:00", false}, {"2026-11-20 10:00", false},
        {"2026-11-12 10:00", true},  {"2026-11-10 10:00", true},  {"2026-10-28 10:00", true},
        {"2026-10-20 10:00", false}, {"2026-09-01 10:00", false},
    };
    QStringList names{"memory-by-hand.db"};
    QStringList expected{"memory-by-hand.db"};
    for (const auto& c : cases) {
        names << name(c.at);
        if (c.kept)
            expected << name(c.at);
    }
    EXPECT_EQ(backupsToKeep(names, now * 1000), expected);

    // Five restarts within an hour no longer replace every backup of the last days.
    HelperHome h;
    const QString folder = backupsFolderOf(h.profile);
    QDir().mkpath(folder);
    for (const QString& n : names)
        h.home.write(".local/share/Mimora/backups/" + n, "x");
    pruneBackups(folder, now * 1000);
    QStringList left = QDir(folder).entryList({"memory-*.db"}, QDir::Files, QDir::Name | QDir::Reversed);
    EXPECT_EQ(left, expected);
}

// A damaged file is listed as not restorable; the verdict is made once, when a backup is
// written (or first listed), and the listing reads it instead of the whole file.
TEST(HelperBackups, FlagsDamagedFilesAndChecksEachBackupOnce) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);
    const QString folder = backupsFolderOf(h.profile);
    QString error;
    const QString made = *takeBackup(databasePathOf(h.profile), folder, kNow * 1000, kNoStop, &error);

    QFile::copy(folder + '/' + made, folder + "/memory-29990101-000000-000.db");
    QFile::resize(folder + "/memory-29990101-000000-000.db", 4096 * 2);
    h.home.write(".local/share/Mimora/backups/memory-29990101-000000-001.db", QByteArray(10000, 'x'));
    QFile::copy(folder + '/' + made, folder + "/.memory-29990101-000000-002.db.partial");

    auto list = listBackups(folder);
    ASSERT_EQ(list.size(), 3u) << "a half-made backup is not listed";
    EXPECT_EQ(list[0].filename, "memory-29990101-000000-001.db");
    EXPECT_FALSE(list[0].valid);
    EXPECT_FALSE(list[1].valid);
    EXPECT_EQ(list[1].sessionCount, 0);
    EXPECT_TRUE(list[2].valid);
    EXPECT_EQ(list[2].sessionCount, 4);

    // Damage the good backup behind the verdict's back (same size, same time): the
    // listing trusts what was recorded when it was made.
    const QString path = folder + '/' + made;
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write(QByteArray(100, 'z'));
        f.flush();
        f.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    EXPECT_TRUE(listBackups(folder)[2].valid);
    // A changed file is a new file: checked again.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_FALSE(listBackups(folder)[2].valid);
    EXPECT_FALSE(checkBackup(path).valid);
}

// What backups killed half-way leave (the temporary copy and its journal) is cleared,
// except while a backup is being made.
TEST(HelperBackups, LeftoversOfKilledBackupsAreRemovedButNotDuringABackup) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);
    const QString folder = backupsFolderOf(h.profile);
    QString error;
    const QString made = *takeBackup(databasePathOf(h.profile), folder, kNow * 1000, kNoStop, &error);
    const QStringList leftovers = {".memory-20261130-005320-000.db.partial",
                                   ".memory-20261130-005320-000.db.partial-journal",
                                   "memory-20261130-005320-000.db-journal"};
    for (const QString& name : leftovers)
        h.home.write(".local/share/Mimora/backups/" + name, QByteArray(4096, 'p'));

    {
        const int fd = ::open(QFile::encodeName(folder + "/.lock").constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_EQ(removeBackupLeftovers(folder), 0) << "a backup in progress owns them";
        ::close(fd);
    }
    EXPECT_EQ(removeBackupLeftovers(folder), 3);
    QStringList present = QDir(folder).entryList({"*memory-*"}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(present, QStringList{made});
    EXPECT_EQ(removeBackupLeftovers(backupsFolderOf(h.profile) + "/nowhere"), 0);
}

// An automatic backup is skipped when the memory has not changed since the newest one;
// bookkeeping such as the index time does not count as a change, an edit does.
TEST(HelperBackups, AutomaticBackupIsSkippedWhenNothingChanged) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);
    const QString db = databasePathOf(h.profile);
    const QString folder = backupsFolderOf(h.profile);
    using Outcome = AutomaticBackup::Outcome;
    qint64 at = kNow * 1000;
    const auto backup = [&] { return takeAutomaticBackup(db, folder, at += 60000, kNoStop); };

    const AutomaticBackup first = backup();
    EXPECT_EQ(first.outcome, Outcome::Written) << first.error.toStdString();
    EXPECT_EQ(backup().outcome, Outcome::Unchanged);
    store.setSetting(kLastIndexedKey, "123");
    EXPECT_EQ(backup().outcome, Outcome::Unchanged);

    const struct {
        const char* what;
        std::function<void()> change;
    } edits[] = {
        {"a retitled session", [&] { store.db().exec("UPDATE sessions SET title = 'Lifetimes' WHERE id = 'c1'"); }},
        {"a new message", [&] { store.addMessage({"g1", 1, "user", "hello", kNow}); }},
        {"a removed pin", [&] { store.removePin("p2"); }},
        {"a changed mode", [&] { store.setSetting(kExportModeKey, "pinned_only"); }},
    };
    for (const auto& e : edits) {
        e.change();
        const AutomaticBackup b = backup();
        EXPECT_EQ(b.outcome, Outcome::Written) << e.what;
        EXPECT_EQ(backup().outcome, Outcome::Unchanged) << e.what;
    }
    // Five written within minutes: the newest three are kept.
    EXPECT_EQ(listBackups(folder).size(), 3u);
}

TEST(HelperBackups, StopRequestLeavesNoFile) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);
    const std::atomic<bool> stop{true};
    QString error;
    EXPECT_FALSE(takeBackup(databasePathOf(h.profile), backupsFolderOf(h.profile), kNow * 1000,
                            stop, &error));
    EXPECT_TRUE(QDir(backupsFolderOf(h.profile)).entryList({"*memory-*"}, QDir::Files | QDir::Hidden).isEmpty());
}
