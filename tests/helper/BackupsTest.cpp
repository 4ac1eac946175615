#include "store/Backups.h"

#include "HelperHome.h"
#include "common/Paths.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{*name});
}

TEST(HelperBackups, KeepsTheNewestAndFlagsDamagedFiles) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);
    const QString folder = backupsFolderOf(h.profile);

    QStringList made;
    QString error;
    for (int i = 0; i < kBackupsKept + 2; ++i)
        made << *takeBackup(databasePathOf(h.profile), folder, (kNow + i * 60) * 1000, kNoStop,
                            &error);
    // Same millisecond twice: a second name, not an overwrite.
    const QString twin =
        *takeBackup(databasePathOf(h.profile), folder, (kNow + 6 * 60) * 1000, kNoStop, &error);
    EXPECT_NE(twin, made.last());
    pruneBackups(folder);

    const auto list = listBackups(folder);
    QStringList listed;
    for (const auto& b : list)
        listed << b.filename;
    ASSERT_EQ(listed.size(), kBackupsKept);
    EXPECT_EQ(listed.first(), twin);
    EXPECT_FALSE(listed.contains(made[0]));
    EXPECT_FALSE(listed.contains(made[1]));

    // A truncated copy and plain garbage are listed as not restorable; a half-made
    // backup (its temporary name) is not listed at all.
    QFile::copy(folder + QLatin1Char('/') + made.last(),
                folder + QStringLiteral("/memory-29990101-000000-000.db"));
    QFile::resize(folder + QStringLiteral("/memory-29990101-000000-000.db"), 4096 * 2);
    QFile garbage(folder + QStringLiteral("/memory-29990101-000000-001.db"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(10000, 'x'));
    garbage.close();
    QFile::copy(folder + QLatin1Char('/') + made.last(),
                folder + QStringLiteral("/.memory-29990101-000000-002.db.partial"));

    const auto after = listBackups(folder);
    ASSERT_EQ(after.size(), static_cast<size_t>(kBackupsKept + 2));
    EXPECT_EQ(after[0].filename, QStringLiteral("memory-29990101-000000-001.db"));
    EXPECT_FALSE(after[0].valid);
    EXPECT_FALSE(after[1].valid);
    EXPECT_EQ(after[1].sessionCount, 0);
    EXPECT_TRUE(after[2].valid);

    // Pruning clears copies abandoned long ago, and leaves one that may still be in progress.
    QFile stale(folder + QStringLiteral("/.memory-20000101-000000-000.db.partial"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-2 * 3600),
                      QFileDevice::FileModificationTime);
    stale.close();
    pruneBackups(folder);
    EXPECT_FALSE(QFile::exists(stale.fileName()));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/.memory-29990101-000000-002.db.partial")));
}

TEST(HelperBackups, StopRequestLeavesNoFile) {
    HelperHome h;
    Store store = h.openStore();
    SampleHistory::make(kNow).writeTo(store);
    const std::atomic<bool> stop{true};
    QString error;
    EXPECT_FALSE(takeBackup(databasePathOf(h.profile), backupsFolderOf(h.profile), kNow * 1000,
                            stop, &error));
    EXPECT_TRUE(QDir(backupsFolderOf(h.profile)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
