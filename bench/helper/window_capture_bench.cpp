// Chat window capture: the time from a turn shown in a window of our own (laid out like a
// chat page, on a private desktop session with its accessibility bus) to its row in the
// database.
//
// Then the daemon's CPU while that page stays open and unchanged.
//
//   window_capture_bench [turns] [idle-seconds]
#include "A11ySession.h"
#include "BenchFigures.h"
#include "HelperProcess.h"
#include "platform/Profile.h"
#include "store/Database.h"
#include "store/Store.h"
#include "support/TempHome.h"
#include "common/Paths.h"

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

using namespace mimora;
using namespace mimora::bench;
using namespace mimora::test;
using Clock = std::chrono::steady_clock;

namespace {

bool readLine(QProcess& p, const QByteArray& wanted) {
    for (int i = 0; i < 200; ++i) {
        while (p.canReadLine())
            if (p.readLine().trimmed() == wanted)
                return true;
        p.waitForReadyRead(50);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const int turns = argc > 1 ? std::atoi(argv[1]) : 40;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 30;
    A11ySession session;
    if (const QString missing = session.start(true); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    session.setAccessibilityEnabled(true);

    QProcess page;
    QProcessEnvironment env = session.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    page.setProcessEnvironment(env);
    page.start(QStringLiteral(MIMORA_CHAT_PAGE_EXE),
               {QStringLiteral("https://claude.ai/chat/0b9c4f6e-0000-4d2e-9d55-00000000beef"),
                QStringLiteral("Bench - Claude")});
    if (!readLine(page, "ready")) {
        std::fprintf(stderr, "the chat window did not start\n");
        return 1;
    }

    TempHome home;
    const Profile profile = home.linuxProfile();
    DaemonProcess daemon(home.path());
    if (!daemon.waitUntilServing(profile.helperSocket)) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }
    helper::Store store(helper::databasePathOf(profile));
    std::vector<double> latencies;
    for (int i = 0; i < turns; ++i) {
        const QByteArray text = "turn number " + QByteArray::number(i) + " of the bench";
        page.write((i % 2 ? "assistant " : "user ") + text + '\n');
        if (!readLine(page, "shown " + QByteArray::number(i + 1))) {
            std::fprintf(stderr, "turn %d was not shown\n", i);
            return 1;
        }
        const auto shown = Clock::now();
        for (;;) {
            helper::Query q = store.db().query("SELECT 1 FROM messages WHERE text = ?1");
            q.bindText(1, text.toStdString());
            if (q.next())
                break;
            if (Clock::now() - shown > std::chrono::seconds(15)) {
                std::fprintf(stderr, "turn %d was not stored within 15 s\n", i);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - shown).count());
    }
    std::printf("turn shown -> row stored, %d turns: p50 %.0f ms, p95 %.0f ms, max %.0f ms\n",
                turns, percentile(latencies, 0.5), percentile(latencies, 0.95),
                *std::max_element(latencies.begin(), latencies.end()));

    // The page stays open: the daemon keeps reading it, and finds nothing new.
    const CpuSpell idle = cpuOverSpell(daemon.pid(), idleSeconds);
    std::printf("chat page open, unchanged, %.0f s: daemon CPU %.3f s = %.3f %% of a core\n",
                idle.wallSeconds, idle.cpuSeconds, idle.percentOfCore());

    daemon.stop(SIGTERM);
    page.write("quit\n");
    page.waitForFinished(3000);
    return 0;
}
