// Live capture's figures, on the real daemon of this build in a new home:
//  - latency from a Codex session line written to its row in the database, p50 and p95,
//    over lines written at uneven intervals (the daemon's status interval is the default);
//  - the daemon's CPU while idle with every session folder watched, a few sessions on
//    disk and two watched apps (stand-ins named like Codex and Claude) running.
//
//   live_capture_bench [lines] [idle-seconds] [status-interval-ms]
//   (defaults: 200 60, and the service's own status interval)

#include "BenchFigures.h"
#include "HelperProcess.h"
#include "common/Paths.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 200;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    TempHome home;
    const Profile profile = home.linuxProfile();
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
    if (argc > 3)
        daemonArgs << QStringLiteral("--status-interval-ms") << QString::fromLocal8Bit(argv[3]);
    DaemonProcess daemon(home.path(), daemonArgs);
    if (!daemon.waitUntilServing(profile.helperSocket)) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }
    QFile out(session);
    out.open(QIODevice::Append | QIODevice::Unbuffered);
    out.write(
        R"({"timestamp":"2026-12-13T09:00:00.000Z","type":"session_meta","payload":{"id":"019b1a2c-0000-7000-8000-00000000beef"}})"
        "\n");

    helper::Store store(helper::databasePathOf(profile));
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pauseMs(20, 400);
    std::vector<double> latencies;
    for (int i = 0; i < lines; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        const auto written = Clock::now();
        out.write(line(i % 2 ? "assistant" : "user", i));
        const QString id = QStringLiteral("L%1").arg(i + 2);
        for (;;) {
            helper::Query q = store.db().query("SELECT 1 FROM messages WHERE source_id = ?1");
            q.bind(1, id);
            if (q.next())
                break;
            if (Clock::now() - written > std::chrono::seconds(10)) {
                std::fprintf(stderr, "line %d was not stored within 10 s\n", i);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - written).count());
    }
    std::printf("line written -> row stored, %d lines: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
                lines, percentile(latencies, 0.5), percentile(latencies, 0.95),
                *std::max_element(latencies.begin(), latencies.end()));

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
