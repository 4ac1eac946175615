// Live capture's figures, on the real daemon of this build in a new home:
//  - latency from a Codex session line written to its row in the database, p50 and p95,
//    over lines written at uneven intervals (the daemon's status interval is the default);
//  - the daemon's CPU while idle with every session folder watched, a few sessions on
//    disk and two watched apps (stand-ins named like Codex and Claude) running.
//
//  - with searching clients: the same latency while that many clients search the memory
//    (a store of `stored` messages written first) over the socket without pause, as the
//    search window does on every key.
//
//   live_capture_bench [lines] [idle-seconds] [status-interval-ms] [searching-clients] [stored]
//   (defaults: 200 60, the service's own status interval (or "-"), 0 clients, 100000 messages)

#include "BenchFigures.h"
#include "BenchVocabulary.h"
#include "RawSocket.h"
#include "HelperProcess.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mimora;
using namespace mimora::bench;
using namespace mimora::test;
using Clock = std::chrono::steady_clock;

namespace {

QByteArray line(const char* role, int n) {
    const char* kind = role[0] == 'u' ? "input_text" : "output_text";
    return QByteArray(
               R"({"timestamp":"2026-12-13T09:00:05.000Z","type":"response_item","payload":{"type":"message","role":")") +
           role + R"(","content":[{"type":")" + kind + R"(","text":"turn number )" +
           QByteArray::number(n) + " with a little text to make it a realistic line\"}]}}\n";
}

// `count` messages of Zipf-drawn words in sessions of twenty, for the searchers to search.
void fillStore(const Profile& profile, int count, const std::vector<QString>& words) {
    QString error;
    helper::ensurePrivateFolder(profile.dataFolder, &error);
    helper::Store store(helper::databasePathOf(profile));
    std::mt19937 random(42);
    std::discrete_distribution<int> zipf = bench::zipfRanks(static_cast<int>(words.size()));
    std::uniform_int_distribution<int> length(12, 60);
    const qint64 now = helper::nowSeconds();
    helper::Transaction t(store.db());
    for (int m = 0; m < count; ++m) {
        const QString session = QStringLiteral("s%1").arg(m / 20);
        if (m % 20 == 0)
            store.putSession({session, QStringLiteral("claude"), QStringLiteral("Session %1").arg(m / 20),
                              now - 86400 - m, now - m, 20});
        QString text;
        const int n = length(random);
        for (int w = 0; w < n; ++w)
            text += (w ? QStringLiteral(" ") : QString()) + words[static_cast<size_t>(zipf(random))];
        store.db()
            .query("INSERT INTO messages (session_id, seq, role, text, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, session)
            .bind(2, qint64{m % 20})
            .bind(3, m % 2 ? QStringLiteral("assistant") : QStringLiteral("user"))
            .bind(4, text)
            .bind(5, now - m)
            .run();
    }
    t.commit();
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 200;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int searchers = argc > 4 ? std::atoi(argv[4]) : 0;
    const int stored = argc > 5 ? std::atoi(argv[5]) : 100000;
    TempHome home;
    const Profile profile = home.linuxProfile();
    const std::vector<QString> words = bench::makeVocabulary(20000);
    if (searchers > 0) {
        const auto started = Clock::now();
        fillStore(profile, stored, words);
        std::printf("store of %d messages written in %.1f s\n", stored,
                    std::chrono::duration<double>(Clock::now() - started).count());
    }
    const QString session =
        home.path() +
        QStringLiteral("/.codex/sessions/2026/12/13/"
                       "rollout-2026-12-13T09-00-00-019b1a2c-0000-7000-8000-00000000beef.jsonl");
    QDir().mkpath(QFileInfo(session).path());
    QDir().mkpath(home.path() + QStringLiteral("/.codex/archived_sessions"));
    QDir().mkpath(home.path() + QStringLiteral("/.claude/projects/-home-ana-proj"));
    for (int i = 0; i < 20; ++i)
        home.write(QStringLiteral(".claude/projects/-home-ana-proj/old-%1.jsonl").arg(i), "{}\n");

    const QString codex = home.toolDir() + QStringLiteral("/codex");
    const QString claude = home.toolDir() + QStringLiteral("/claude-desktop");
    QFile::copy(QStringLiteral("/bin/sleep"), codex);
    QFile::copy(QStringLiteral("/bin/sleep"), claude);
    const QStringList env = helperEnvironment(home.path());
    const pid_t apps[] = {spawnProcess(codex, {QStringLiteral("100000")}, env),
                          spawnProcess(claude, {QStringLiteral("100000")}, env)};

    QStringList daemonArgs;
    if (argc > 3 && std::strcmp(argv[3], "-") != 0)
        daemonArgs << QStringLiteral("--status-interval-ms") << QString::fromLocal8Bit(argv[3]);
    DaemonProcess daemon(home.path(), daemonArgs);
    if (!daemon.waitUntilServing(profile.helperSocket)) {
        std::fprintf(stderr, "the daemon did not start\n");
        for (const pid_t pid : apps)
            ::kill(pid, SIGKILL);
        return 1;
    }
    QFile out(session);
    out.open(QIODevice::Append | QIODevice::Unbuffered);
    out.write(
        R"({"timestamp":"2026-12-13T09:00:00.000Z","type":"session_meta","payload":{"id":"019b1a2c-0000-7000-8000-00000000beef"}})"
        "\n");

    // Each searcher asks as the search window does while a word is typed: its first
    // letters, then more of it, then the word; words drawn as often as they are written.
    std::atomic<bool> searching{searchers > 0};
    std::atomic<long> searches{0};
    std::vector<std::thread> searcherThreads;
    for (int c = 0; c < searchers; ++c)
        searcherThreads.emplace_back([&, c] {
            std::mt19937 pick(static_cast<unsigned>(100 + c));
            std::discrete_distribution<int> rank = bench::zipfRanks(static_cast<int>(words.size()));
            QString word;
            qsizetype typed = 0;
            while (searching) {
                if (typed >= word.size()) {
                    word = words[static_cast<size_t>(rank(pick))];
                    typed = std::min<qsizetype>(2, word.size());
                } else {
                    ++typed;
                }
                const QByteArray request =
                    QJsonDocument(QJsonObject{{QStringLiteral("command"), QStringLiteral("search")},
                                              {QStringLiteral("args"),
                                               QJsonObject{{QStringLiteral("query"), word.left(typed)}}}})
                        .toJson(QJsonDocument::Compact);
                if (exchangeLine(profile.helperSocket, request, 30000))
                    ++searches;
            }
        });
    const auto searchStarted = Clock::now();

    helper::Store store(helper::databasePathOf(profile));
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pauseMs(20, 400);
    std::vector<double> latencies;
    int lost = -1; // a line not stored in time
    for (int i = 0; i < lines && lost < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        const auto written = Clock::now();
        out.write(line(i % 2 ? "assistant" : "user", i));
        const QString id = QStringLiteral("L%1").arg(i + 2);
        for (;;) {
            helper::Query q = store.db().query("SELECT 1 FROM messages WHERE source_id = ?1");
            q.bind(1, id);
            if (q.next())
                break;
            if (Clock::now() - written > std::chrono::seconds(60)) {
                lost = i;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - written).count());
    }
    const double searchSeconds = std::chrono::duration<double>(Clock::now() - searchStarted).count();
    searching = false;
    for (std::thread& t : searcherThreads)
        t.join();
    if (lost >= 0) {
        std::fprintf(stderr, "line %d was not stored within 60 s\n", lost);
        for (const pid_t pid : apps)
            ::kill(pid, SIGKILL);
        return 1;
    }
    std::printf("line written -> row stored, %d lines, %d searching clients: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
                lines, searchers, percentile(latencies, 0.5), percentile(latencies, 0.95),
                *std::max_element(latencies.begin(), latencies.end()));
    if (searchers > 0)
        std::printf("searches answered meanwhile: %ld (%.0f a second)\n", searches.load(),
                    searches.load() / searchSeconds);

    // Idle: nothing written, the watches and the status timer only.
    const CpuSpell idle = cpuOverSpell(daemon.pid(), idleSeconds);
    std::printf(
        "idle %.0f s with capture on and two watched apps: CPU %.3f s = %.4f %% of a core\n",
        idle.wallSeconds, idle.cpuSeconds, idle.percentOfCore());

    daemon.stop(SIGTERM);
    for (const pid_t pid : apps) {
        ::kill(pid, SIGKILL);
        waitForExit(pid);
    }
    return 0;
}
