// Chat page capture in the browsers people use: Debian's Chromium and Firefox ESR on a
// chat page served over loopback TLS, on a private desktop session with its accessibility
// bus. For each browser: the time from a turn shown on the page (the page tells the server
// right after it put the turn in) to its row in the database; then the daemon's CPU with
// the page unchanged, and with a turn added once a second.
//
//   browser_capture_bench [turns] [spell-seconds]
#include "A11ySession.h"
#include "BenchFigures.h"
#include "ChatBrowser.h"
#include "HelperProcess.h"
#include "common/Paths.h"
#include "platform/Profile.h"
#include "store/Database.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <atomic>
#include <functional>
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

// Odd turns get an "ChatGPT said:" heading and even turns a "You said:" heading, so turn 0 is a
// question. Each heading is clipped out of sight but stays in the page.
QByteArray turnHtml(int i, const QByteArray& text) {
    return i % 2 ? "<article><h6 style='position:absolute;clip:rect(0,0,0,0)'>ChatGPT said:</h6>"
                   "<div><p>" + text + "</p></div></article>"
                 : "<article><h5 style='position:absolute;clip:rect(0,0,0,0)'>You said:</h5>"
                   "<div><p>" + text + "</p></div></article>";
}

// The script fetches path + ".more" every 50 ms without caching. Only when the text differs from
// what it last saw does it replace #more and then request path + ".shown". The server counts those
// .shown requests as the moment a turn was displayed. Fetch errors are ignored and the next tick
// retries.
QByteArray page() {
    return "<!doctype html><html><head><meta charset=utf-8><title>Bench</title></head><body>"
           "<main><div id=more></div></main><script>let more='';setInterval(async()=>{try{"
           "const r=await fetch(location.pathname+'.more',{cache:'no-store'});"
           "if(r.ok){const t=await r.text();if(t!==more){more=t;"
           "document.getElementById('more').innerHTML=t;"
           "fetch(location.pathname+'.shown',{cache:'no-store'});}}}catch(e){}},50);"
           "</script></body></html>";
}

// Polls done() every 2 ms. It returns false only once the deadline has passed with done() still
// false; a success found on the last poll still counts.
bool waitUntil(const std::function<bool()>& done, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int run(ChatBrowser::Kind kind, int turns, int spellSeconds) {
    A11ySession session;
    // An empty string means the session started; otherwise the string says what was missing.
    if (const QString missing = session.start(true); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    session.setAccessibilityEnabled(true);
    ChatSites sites;
    if (const QString missing = sites.start(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    const QString address = QStringLiteral("https://chatgpt.com/c/bench-1");
    const QString more = address + QStringLiteral(".more");
    const QString shown = address + QStringLiteral(".shown");
    sites.addPage(address, page());
    QByteArray html = turnHtml(0, "the first question");
    sites.addPage(more, html);
    ChatBrowser browser(kind, sites, session.environment(), address);
    if (!browser.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(browser.error()));
        return 1;
    }
    // The first .shown request means the browser has loaded the page and put the first turn in.
    if (!waitUntil([&] { return sites.requested(shown); }, 30)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    // The daemon is started only once the page shows its first turn, so reading that turn proves
    // the daemon can read the page.
    TempHome home;
    const Profile profile = home.linuxProfile();
    DaemonProcess daemon(home.path());
    if (!daemon.waitUntilServing(profile.helperSocket)) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }
    helper::Store store(helper::databasePathOf(profile));
    // True when some message row holds exactly this text.
    const auto storedText = [&](const QByteArray& text) {
        helper::Query q = store.db().query("SELECT 1 FROM messages WHERE text = ?1");
        q.bindText(1, text.toStdString());
        return q.next();
    };
    if (!waitUntil([&] { return storedText("the first question"); }, 30)) {
        std::fprintf(stderr, "the page was not read\n");
        return 1;
    }
    std::vector<double> latencies;
    for (int i = 1; i <= turns; ++i) {
        const QByteArray text = "turn number " + QByteArray::number(i) + " of the bench";
        // The count is read before .more changes, so any increase must come from this turn being
        // shown.
        const int before = sites.requests(shown);
        html += turnHtml(i, text);
        sites.addPage(more, html);
        if (!waitUntil([&] { return sites.requests(shown) > before; }, 15)) {
            std::fprintf(stderr, "turn %d was not shown\n", i);
            return 1;
        }
        // The clock starts once the page reports the turn, so the latency leaves out the page's 50
        // ms poll. It is measured to within the 2 ms poll of the database.
        const auto at = Clock::now();
        if (!waitUntil([&] { return storedText(text); }, 15)) {
            std::fprintf(stderr, "turn %d was not stored within 15 s\n", i);
            return 1;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
    }
    const char* name = kind == ChatBrowser::Kind::Chromium ? "Chromium" : "Firefox ESR";
    std::printf("%s: turn shown -> row stored, %d turns: p50 %.0f ms, p95 %.0f ms, max %.0f ms\n",
                name, turns, percentile(latencies, 0.5), percentile(latencies, 0.95),
                *std::max_element(latencies.begin(), latencies.end()));

    // cpuOverSpell first waits 2 s for the capture of the last turn to settle before measuring.
    const CpuSpell idle = cpuOverSpell(daemon.pid(), spellSeconds);
    std::printf("%s: page unchanged, %.0f s: daemon CPU %.3f s = %.2f %% of a core\n", name,
                idle.wallSeconds, idle.cpuSeconds, idle.percentOfCore());
    std::atomic<bool> changing{true};
    // During the busy spell only this thread touches html. The main thread just sleeps inside
    // cpuOverSpell until it clears the flag.
    std::thread writer([&] {
        for (int i = turns + 1; changing; ++i) {
            html += turnHtml(i, "a later turn " + QByteArray::number(i));
            sites.addPage(more, html);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    const CpuSpell busy = cpuOverSpell(daemon.pid(), spellSeconds);
    changing = false;
    // Can wait up to one more second, the writer's sleep, before the loop sees the cleared flag.
    writer.join();
    std::printf("%s: a turn added once a second, %.0f s: daemon CPU %.3f s = %.2f %% of a core\n",
                name, busy.wallSeconds, busy.cpuSeconds, busy.percentOfCore());
    daemon.stop(SIGTERM);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int turns = argc > 1 ? std::atoi(argv[1]) : 30;
    const int spell = argc > 2 ? std::atoi(argv[2]) : 20;
    // Chromium runs first; the first nonzero result is returned and any browser after it is
    // skipped.
    for (const auto kind : {ChatBrowser::Kind::Chromium, ChatBrowser::Kind::Firefox})
        if (const int rc = run(kind, turns, spell); rc != 0)
            return rc;
    return 0;
}
