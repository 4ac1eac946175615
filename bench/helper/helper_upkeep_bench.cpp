// What the helper's routine upkeep costs on a large history, side by side with what it
// replaced, in one run:
//  - the minute's index job (`index --force`): the incremental run after 100 new messages
//    against a full rebuild of the index;
//  - the backups query: listing with the verdicts recorded when the backups were made
//    against checking every backup file (quick_check) on each listing.
//
// The store holds 100,000 messages (about 30 MB of text) in 2,000 sessions; three backups.

#include "common/IsoTime.h"
#include "common/Paths.h"
#include "store/Backups.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

using namespace mimora;
using namespace mimora::test;

namespace {

constexpr int kSessions = 2000;
constexpr int kMessages = 100000;

struct UpkeepEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    QString folder;

    UpkeepEnv() {
        QString error;
        helper::ensurePrivateFolder(profile.dataFolder, &error);
        helper::Store store(helper::databasePathOf(profile));
        const qint64 now = helper::nowSeconds();
        helper::Transaction t(store.db());
        for (int i = 0; i < kSessions; ++i)
            store.putSession({QStringLiteral("s%1").arg(i), QStringLiteral("claude"),
                              QStringLiteral("Session %1").arg(i), now - i * 3600, now - i * 3000, 0});
        const QString words = QStringLiteral(
            "borrow checker lifetimes ownership tax forms kayak tariffs zeppelin "
            "parser refactor memory recall summary section anchor capture ");
        // One transaction for the whole history (addMessage would take one per message).
        for (int i = 0; i < kMessages; ++i)
            store.db()
                .query("INSERT INTO messages (session_id, seq, role, text, created_at)"
                       " VALUES (?1, ?2, 'user', ?3, ?4)")
                .bind(1, QStringLiteral("s%1").arg(i % kSessions))
                .bind(2, qint64{i / kSessions})
                .bind(3, words.mid(i % 37) + words.left(i % 53) + QString::number(i))
                .bind(4, now)
                .run();
        t.commit();
        store.updateIndex();
        folder = helper::backupsFolderOf(profile);
        const std::atomic<bool> noStop{false};
        for (int i = 0; i < 3; ++i)
            helper::takeBackup(helper::databasePathOf(profile), folder,
                               helper::nowMillis() - i * 86400000LL, noStop, &error);
    }
};

UpkeepEnv& env() {
    static UpkeepEnv e;
    return e;
}

void addNewMessages(helper::Store& store, int round) {
    for (int i = 0; i < 100; ++i)
        store.addMessage({QStringLiteral("s%1").arg(i), 100000 + round * 100 + i,
                          QStringLiteral("assistant"), QStringLiteral("new words %1").arg(i),
                          helper::nowSeconds()});
}

void BM_IndexJob_Incremental(benchmark::State& state) {
    helper::Store store(helper::databasePathOf(env().profile));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        addNewMessages(store, ++round);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.updateIndex());
    }
}
BENCHMARK(BM_IndexJob_Incremental)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IndexJob_FullRebuild(benchmark::State& state) {
    helper::Store store(helper::databasePathOf(env().profile));
    int round = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        addNewMessages(store, ++round);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.rebuildIndex());
    }
}
BENCHMARK(BM_IndexJob_FullRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BackupsList_RecordedVerdicts(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(helper::listBackups(env().folder));
}
BENCHMARK(BM_BackupsList_RecordedVerdicts)->Unit(benchmark::kMillisecond);

void BM_BackupsList_CheckEveryFile(benchmark::State& state) {
    for (auto _ : state)
        for (const helper::BackupInfo& b : helper::listBackups(env().folder))
            benchmark::DoNotOptimize(helper::checkBackup(env().folder + QLatin1Char('/') + b.filename));
}
BENCHMARK(BM_BackupsList_CheckEveryFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
