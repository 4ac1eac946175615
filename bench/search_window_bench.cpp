// Keystroke → results painted in the search window: the real window (offscreen, software
// renderer) and its session, asking the real daemon of this build over its socket, over a
// generated store (10 messages a session, 12 to 40 words each from a 20,000-word
// vocabulary with Zipf's law, as the recall bench builds it). For each query the last
// keystroke is timed until the frame that shows its answer has been painted; the time the
// daemon's answer took to arrive is reported beside it.
//
//   search_window_bench [sessions] [queries]        (defaults: 100000 200)

#include "HelperProcess.h"
#include "helper/BenchVocabulary.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "platform/Clock.h"
#include "platform/QtDispatcher.h"
#include "search/SearchSession.h"
#include "store/Database.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

Q_IMPORT_QML_PLUGIN(MimoraUIPlugin)

using namespace mimora;
using namespace mimora::test;

namespace {

constexpr int kVocabulary = 20000;
constexpr int kMessagesPerSession = 10;

void fill(const Profile& profile, const std::vector<QString>& words, int sessions) {
    QString error;
    helper::ensurePrivateFolder(profile.dataFolder, &error);
    helper::Store store(helper::databasePathOf(profile));
    std::mt19937 random(42);
    std::discrete_distribution<int> zipf = bench::zipfRanks(kVocabulary);
    std::uniform_int_distribution<int> length(12, 40);
    const char* sources[] = {"claude", "chatgpt", "codex", "gemini"};
    const qint64 now = helper::nowSeconds();
    helper::Transaction t(store.db());
    for (int s = 0; s < sessions; ++s) {
        const QString id = QStringLiteral("s%1").arg(s);
        const qint64 at = now - qint64{s} * 300;
        store.putSession({id, QLatin1String(sources[s % 4]), QStringLiteral("Session %1").arg(s), at - 3600, at, 0});
        for (int m = 0; m < kMessagesPerSession; ++m) {
            QString text;
            const int n = length(random);
            for (int w = 0; w < n; ++w) {
                if (w)
                    text += QLatin1Char(' ');
                text += words[static_cast<size_t>(zipf(random))];
            }
            store.db()
                .query("INSERT INTO messages (session_id, seq, role, text, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
                .bind(1, id)
                .bind(2, qint64{m})
                .bind(3, m % 2 ? QStringLiteral("assistant") : QStringLiteral("user"))
                .bind(4, text)
                .bind(5, at - 3600 + m * 60)
                .run();
        }
    }
    store.db().exec("UPDATE sessions SET message_count = 10");
    t.commit();
    store.db().exec("INSERT INTO message_fts (message_fts) VALUES ('optimize')");
    store.db().exec("INSERT INTO message_fts_short (message_fts_short) VALUES ('optimize')");
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    TempHome home;
    const Profile profile = home.linuxProfile();
    const std::vector<QString> words = bench::makeVocabulary(kVocabulary);
    QElapsedTimer built;
    built.start();
    fill(profile, words, sessions);
    std::fprintf(stderr, "store of %d sessions built in %.0f s\n", sessions, built.elapsed() / 1000.0);
    DaemonProcess daemon(home.path());
    if (!daemon.waitUntilServing(profile.helperSocket)) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QtDispatcher dispatcher(&app);
    SystemClock clock;
    SearchSession session(SearchServices{dispatcher, clock,
                                         HelperSocketClient(profile.helperSocket, profile.helperSocketMaxBytes),
                                         [] { return false; }, {}, {}, {}, {}, {}, {}, {}, {}});
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties({{QStringLiteral("search"), QVariant::fromValue<QObject*>(&session)}});
    view.setSource(QUrl(QStringLiteral("qrc:/Mimora/UI/SearchView.qml")));
    view.show();

    // Two words of middle frequency, the second still being typed (a prefix), as people
    // type into a search field.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> rank(200, 5000);
    std::vector<double> painted, answered;
    int withResults = 0;
    for (int i = 0; i < count; ++i) {
        const QString second = words[static_cast<size_t>(rank(random))];
        const QString q = words[static_cast<size_t>(rank(random))] + QLatin1Char(' ') +
                          second.left(std::max<qsizetype>(2, second.size() - 1));
        session.setQuery(q.left(q.size() - 1)); // the keystrokes before the last one
        QEventLoop settle;
        QTimer::singleShot(150, &settle, &QEventLoop::quit);
        settle.exec();

        QElapsedTimer t;
        QEventLoop loop;
        double answerMs = -1;
        const auto onAnswer = QObject::connect(&session, &SearchSession::resultsChanged, [&] {
            if (session.screen() == QLatin1String("results") || session.screen() == QLatin1String("noResults"))
                answerMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        });
        const auto onFrame = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
            if (answerMs >= 0)
                loop.quit();
        });
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        t.start();
        session.setQuery(q);
        loop.exec();
        QObject::disconnect(onAnswer);
        QObject::disconnect(onFrame);
        if (answerMs < 0) {
            std::fprintf(stderr, "no answer for \"%s\"\n", qPrintable(q));
            continue;
        }
        painted.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        answered.push_back(answerMs);
        withResults += session.screen() == QLatin1String("results") ? 1 : 0;
    }
    std::printf("sessions %d, queries %zu (%d with results), debounce %d ms\n", sessions, painted.size(),
                withResults, SearchSession::debounceMs);
    std::printf("keystroke -> answer arrived:  p50 %.1f ms  p95 %.1f ms\n", percentile(answered, 0.5),
                percentile(answered, 0.95));
    std::printf("keystroke -> results painted: p50 %.1f ms  p95 %.1f ms\n", percentile(painted, 0.5),
                percentile(painted, 0.95));
    std::printf("  (the search itself, without the debounce: p50 %.1f ms  p95 %.1f ms)\n",
                percentile(answered, 0.5) - SearchSession::debounceMs,
                percentile(answered, 0.95) - SearchSession::debounceMs);
    return 0;
}
