// How long `export obsidian` takes over a large memory: a first export of 10,000
// sessions into an empty vault, and a second run over the unchanged store, which must
// write nothing. Both run the real helper executable, as the application does.

#include "HelperProcess.h"
#include "common/Paths.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

using namespace mimora;
using namespace mimora::test;

namespace {

// The expected output lines in both benchmarks ("10201 notes written" and "10201 unchanged")
// depend on these counts, so those strings must change together with them.
constexpr int kSessions = 10000;
constexpr int kMessagesPerSession = 12;
constexpr int kPins = 200;

// Built once and shared by both benchmarks. `vaults` counts the vault folders made so far, so
// every call to newVault gets a folder name not used before.
struct BenchEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    int vaults = 0;

    BenchEnv() {
        QString error;
        helper::ensurePrivateFolder(profile.dataFolder, &error);
        helper::Store store(helper::databasePathOf(profile));
        const char* sources[] = {"claude", "chatgpt", "codex", "gemini"};
        const QString text = QStringLiteral(
            "A realistic paragraph of a conversation about code, plans and questions, with "
            "some detail in it so that a message is a few hundred bytes long. ");
        // All sessions, messages and pins go into one transaction, which is committed only after
        // the pin loop.
        helper::Transaction t(store.db());
        for (int i = 0; i < kSessions; ++i) {
            const QString id = QStringLiteral("session-%1").arg(i);
            // Some placeholder titles (named from the first message) and some repeats.
            const QString title = i % 9 == 0   ? QStringLiteral("New chat")
                                  : i % 5 == 0 ? QStringLiteral("Debugging")
                                               : QStringLiteral("Topic number %1").arg(i);
            // Both timestamps grow with i, at 60 and 90 seconds a step. For example, i = 2 gives
            // 1700000120 and 1700000180.
            store.putSession({id, QLatin1String(sources[i % 4]), title, 1700000000 + i * 60,
                              1700000000 + i * 90, kMessagesPerSession});
            // Messages are inserted with direct SQL. An odd seq gets role "user" and an even one
            // "assistant". The paragraph is repeated 1 + seq % 4 times, so seq 3 carries four
            // copies and seq 4 carries one.
            for (int seq = 1; seq <= kMessagesPerSession; ++seq)
                store.db()
                    .query("INSERT INTO messages (session_id, seq, role, text, created_at)"
                           " VALUES (?1, ?2, ?3, ?4, ?5)")
                    .bind(1, id)
                    .bind(2, qint64{seq})
                    .bind(3, QString::fromLatin1(seq % 2 ? "user" : "assistant"))
                    .bind(4, QStringLiteral("Question %1 in %2. ").arg(seq).arg(i) +
                                 text.repeated(1 + seq % 4))
                    .bind(5, qint64{1700000000 + i * 60 + seq})
                    .run();
        }
        // Pin i points at session i * 47 and takes that session's source, because both use the
        // same index mod 4. The last pin, i = 199, points at session 9353, which is below
        // kSessions.
        for (int i = 0; i < kPins; ++i) {
            helper::PinRecord p;
            p.pinId = QStringLiteral("pin-%1").arg(i);
            p.sessionId = QStringLiteral("session-%1").arg(i * 47);
            p.source = QLatin1String(sources[(i * 47) % 4]);
            p.title = QStringLiteral("Pinned section %1").arg(i);
            p.summary = QStringLiteral("What was decided.");
            p.createdAt = QStringLiteral("2026-11-02T09:15:00Z");
            store.putPin(p);
        }
        t.commit();
    }

    // Each call makes a new empty folder under the temporary home (vault-1, vault-2, and so on),
    // so every first export starts from nothing.
    QString newVault() {
        const QString vault = home.path() + QStringLiteral("/vault-%1").arg(++vaults);
        QDir().mkpath(vault);
        return vault;
    }

    HelperRun exportInto(const QString& vault) const {
        return runHelper(home.path(),
                         {QStringLiteral("export"), QStringLiteral("obsidian"), vault});
    }
};

// The function-local static builds the store on first use only. Every benchmark in the run then
// shares it.
BenchEnv& env() {
    static BenchEnv e;
    return e;
}

// A nonzero exit or a summary line other than `ending` marks the run as failed, with the helper's
// output as the message.
void expectOutput(benchmark::State& state, const HelperRun& run, const QByteArray& ending) {
    if (run.exitCode != 0 || !run.output.endsWith(ending))
        state.SkipWithError(run.output.constData());
}

// CPU time (user and system) of the finished helper processes so far: on a shared, busy
// machine the wall time says more about the neighbours than about the export.
double childCpuMs() {
    struct rusage u {};
    ::getrusage(RUSAGE_CHILDREN, &u);
    // Seconds are multiplied by 1e3 and microseconds divided by 1e3, so user plus system time
    // comes out in milliseconds.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The difference is divided by the iteration count, so the counter shows the helper CPU of one
// export on average.
void reportChildCpu(benchmark::State& state, double before) {
    state.counters["helper_cpu_ms"] =
        benchmark::Counter((childCpuMs() - before) / static_cast<double>(state.iterations()));
}

void BM_FirstExport(benchmark::State& state) {
    BenchEnv& e = env();
    const double cpu = childCpuMs();
    for (auto _ : state) {
        // Making the folder is left out of the timing, so only the helper run is measured.
        state.PauseTiming();
        const QString vault = e.newVault();
        state.ResumeTiming();
        expectOutput(state, e.exportInto(vault), "10201 notes written, 0 unchanged, 0 removed\n");
    }
    reportChildCpu(state, cpu);
}
BENCHMARK(BM_FirstExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UnchangedExport(benchmark::State& state) {
    BenchEnv& e = env();
    const QString vault = e.newVault();
    // This untimed first export fills the vault. The CPU baseline is taken after it, so only the
    // unchanged runs count.
    e.exportInto(vault);
    const double cpu = childCpuMs();
    for (auto _ : state)
        expectOutput(state, e.exportInto(vault), "0 notes written, 10201 unchanged, 0 removed\n");
    reportChildCpu(state, cpu);
}
BENCHMARK(BM_UnchangedExport)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
