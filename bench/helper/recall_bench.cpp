// The memory features at scale: a store of 100,000 sessions and 1,000,000 messages (10 per
// session, 12 to 40 words each, words drawn from a 20,000-word vocabulary with Zipf's
// law) and 100 pins, built once per run in a temporary HOME.
//
// - brief: the whole `mimora-helper brief --proactive --json` command (process start,
//   query, cache write), and the Brief's query alone in this process;
// - search: `search` tool calls through the real `mimora-helper mcp` over pipes, one or
//   two words of middle frequency per call (what a recall asks), the same with the last
//   word cut short (a word being typed: a prefix), single very common words (the worst
//   case: more matches than the ranking takes) and two-character-and-longer pieces of
//   Japanese text (one message in 50 holds some; the trigram index); p50 and p95 over
//   200 queries;
//
// MIMORA_BENCH_SESSIONS sets a smaller store (10 messages a session) for a quick run.
// - ui pins: the `pins-list` socket command answered by the running daemon.

#include "BenchVocabulary.h"
#include "HelperProcess.h"
#include "McpClient.h"
#include "RawSocket.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "recall/Brief.h"
#include "recall/Search.h"
#include "store/Store.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using namespace mimora;
using namespace mimora::test;

namespace {

const int kSessions = [] {
    const int n = qEnvironmentVariableIntValue("MIMORA_BENCH_SESSIONS");
    return n > 0 ? n : 100'000;
}();
// Japanese text for one message in 50, from a small vocabulary of its own.
const char* const kJapanese[] = {"データベース", "設計", "について", "教えて", "検索", "速度", "改善",
                                 "会議", "予定", "資料", "確認", "週末", "旅行", "計画", "天気"};
constexpr int kJapaneseWords = 15;
constexpr int kMessagesPerSession = 10;
constexpr int kVocabulary = 20'000;
constexpr int kPins = 100;
constexpr int kQueries = 200;

struct BenchEnv {
    TempHome home;
    Profile profile = home.linuxProfile();
    std::vector<QString> words = bench::makeVocabulary(kVocabulary);
    std::unique_ptr<DaemonProcess> daemon;

    BenchEnv() {
        QString error;
        helper::ensurePrivateFolder(profile.dataFolder, &error);
        helper::Store store(helper::databasePathOf(profile));
        std::mt19937 random(42);
        std::discrete_distribution<int> zipf = bench::zipfRanks(kVocabulary);
        std::uniform_int_distribution<int> length(12, 40);
        const char* sources[] = {"claude", "chatgpt", "codex", "gemini"};
        const qint64 now = helper::nowSeconds();
        const auto started = std::chrono::steady_clock::now();
        helper::Transaction t(store.db());
        for (int s = 0; s < kSessions; ++s) {
            const QString id = QStringLiteral("s%1").arg(s);
            const qint64 at = now - qint64{s} * 300;
            store.putSession({id, QLatin1String(sources[s % 4]),
                              s % 3 == 0 ? QStringLiteral("New chat") : QStringLiteral("Session %1").arg(s),
                              at - 3600, at, 0});
            for (int m = 0; m < kMessagesPerSession; ++m) {
                QString text;
                const int n = length(random);
                for (int w = 0; w < n; ++w) {
                    if (w)
                        text += QLatin1Char(' ');
                    text += words[static_cast<size_t>(zipf(random))];
                }
                if ((s * kMessagesPerSession + m) % 50 == 0) {
                    text += QLatin1Char(' ');
                    for (int w = 0; w < 6; ++w)
                        text += QString::fromUtf8(kJapanese[(s + m * 7 + w * 3) % kJapaneseWords]);
                }
                store.db()
                    .query("INSERT INTO messages (session_id, seq, role, text, created_at)"
                           " VALUES (?1, ?2, ?3, ?4, ?5)")
                    .bind(1, id)
                    .bind(2, qint64{m})
                    .bind(3, m % 2 ? QStringLiteral("assistant") : QStringLiteral("user"))
                    .bind(4, text)
                    .bind(5, at - 3600 + m * 60)
                    .run();
            }
        }
        store.db().exec("UPDATE sessions SET message_count = 10");
        for (int i = 0; i < kPins; ++i) {
            helper::PinRecord p;
            p.pinId = QStringLiteral("p%1").arg(i);
            p.sessionId = QStringLiteral("s%1").arg(i * 13);
            p.source = QLatin1String(sources[i % 4]);
            p.title = QStringLiteral("Pinned section %1").arg(i);
            p.summary = QStringLiteral("A two-sentence summary of what was decided. And why.");
            p.tags = {QStringLiteral("work")};
            p.createdAt = helper::isoUtc(now - i * 600);
            p.scope = QStringLiteral("section");
            p.anchorStartCaptureId = QStringLiteral("2");
            p.anchorEndCaptureId = QStringLiteral("3");
            p.anchorCaptureCount = 2;
            store.putPin(p);
        }
        t.commit();
        store.db().exec("INSERT INTO message_fts (message_fts) VALUES ('optimize')");
        store.db().exec("INSERT INTO message_fts_short (message_fts_short) VALUES ('optimize')");
        std::fprintf(stderr, "store built in %.0f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        daemon = std::make_unique<DaemonProcess>(home.path());
        if (!daemon->waitUntilServing(profile.helperSocket)) {
            std::fprintf(stderr, "the daemon did not start\n");
            std::exit(1);
        }
    }
};

BenchEnv* env = nullptr;

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

// This thread's CPU time: on a loaded machine the wall clock also counts other programs.
double threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void reportCpu(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["cpu_p50_us"] = micros[micros.size() / 2];
    state.counters["cpu_p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

double microsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void briefCommand(benchmark::State& state) {
    std::vector<double> micros;
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const HelperRun run = runHelper(env->home.path(), {QStringLiteral("brief"), QStringLiteral("--proactive"),
                                                           QStringLiteral("--json")});
        micros.push_back(microsSince(start));
        if (run.exitCode != 0 || QJsonDocument::fromJson(run.output).array().size() != helper::kBriefTopics)
            ++failures;
    }
    reportLatencies(state, micros);
    state.counters["failures"] = failures;
}

// The floor under every command: starting the helper and printing its usage.
void helperStartOnly(benchmark::State& state) {
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(runHelper(env->home.path(), {QStringLiteral("help")}));
        micros.push_back(microsSince(start));
    }
    reportLatencies(state, micros);
}

void briefQueryInProcess(benchmark::State& state) {
    helper::Store store(helper::databasePathOf(env->profile));
    std::vector<double> cpu;
    for (auto _ : state) {
        const double before = threadCpuMicros();
        benchmark::DoNotOptimize(helper::briefJson(helper::buildBrief(store, helper::nowSeconds())));
        cpu.push_back(threadCpuMicros() - before);
    }
    reportCpu(state, cpu);
}

enum class QueryKind { words, prefix, japanese };

// Queries of one or two words whose frequency ranks lie in [from, to); as a prefix, the
// last word loses its last two letters (keeping at least two); Japanese: two adjoining
// words of the Japanese vocabulary, or one of three or more characters.
std::vector<QString> queries(int from, int to, int maxWords, QueryKind kind = QueryKind::words) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> rank(from, to - 1);
    std::uniform_int_distribution<int> count(1, maxWords);
    std::uniform_int_distribution<int> japanese(0, kJapaneseWords - 1);
    std::vector<QString> out;
    for (int i = 0; i < kQueries; ++i) {
        QString q;
        if (kind == QueryKind::japanese) {
            q = QString::fromUtf8(kJapanese[japanese(random)]);
            if (q.size() < 3)
                q += QString::fromUtf8(kJapanese[japanese(random)]);
            out.push_back(q);
            continue;
        }
        for (int w = count(random); w > 0; --w)
            q += env->words[static_cast<size_t>(rank(random))] + QLatin1Char(' ');
        q = q.trimmed();
        if (kind == QueryKind::prefix) {
            const qsizetype lastStart = q.lastIndexOf(QLatin1Char(' ')) + 1;
            const qsizetype keep = std::max<qsizetype>(2, q.size() - lastStart - 2);
            q = q.left(lastStart + keep);
        }
        out.push_back(q);
    }
    return out;
}

void searchThroughServer(benchmark::State& state, int from, int to, int maxWords,
                         QueryKind kind = QueryKind::words) {
    McpClient client(env->home.path());
    client.request(QStringLiteral("initialize"), {{QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18")}});
    const std::vector<QString> texts = queries(from, to, maxWords, kind);
    int empty = 0;
    std::vector<double> micros;
    int failures = 0;
    size_t next = 0;
    for (auto _ : state) {
        const QString& q = texts[next++ % texts.size()];
        const auto start = std::chrono::steady_clock::now();
        const QJsonObject reply = client.request(
            QStringLiteral("tools/call"),
            {{QStringLiteral("name"), QStringLiteral("search")},
             {QStringLiteral("arguments"), QJsonObject{{QStringLiteral("query"), q}}}});
        micros.push_back(microsSince(start));
        if (!reply.contains(QStringLiteral("result")) ||
            reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool())
            ++failures;
        else if (!reply[QStringLiteral("result")][QStringLiteral("content")][0][QStringLiteral("text")]
                      .toString()
                      .contains(QLatin1String("\"session_id\"")))
            ++empty;
    }
    reportLatencies(state, micros);
    state.counters["failures"] = failures;
    state.counters["no_hits"] = empty;
}

// The same queries answered in this process: the search's own share of a tool call.
void searchInProcess(benchmark::State& state, int from, int to, int maxWords) {
    helper::Store store(helper::databasePathOf(env->profile));
    const std::vector<QString> texts = queries(from, to, maxWords);
    std::vector<double> micros;
    std::vector<double> cpu;
    size_t next = 0;
    for (auto _ : state) {
        helper::SearchRequest r;
        r.text = texts[next++ % texts.size()];
        const auto start = std::chrono::steady_clock::now();
        const double before = threadCpuMicros();
        benchmark::DoNotOptimize(helper::searchMessages(store, r));
        cpu.push_back(threadCpuMicros() - before);
        micros.push_back(microsSince(start));
    }
    reportLatencies(state, micros);
    reportCpu(state, cpu);
}

void uiPinsOverSocket(benchmark::State& state) {
    std::vector<double> micros;
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto reply = exchangeLine(env->profile.helperSocket, R"({"command":"pins-list"})");
        micros.push_back(microsSince(start));
        if (!reply || !reply->contains("\"pins\""))
            ++failures;
    }
    reportLatencies(state, micros);
    state.counters["failures"] = failures;
}

} // namespace

BENCHMARK(briefCommand)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(helperStartOnly)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(briefQueryInProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(searchThroughServer, typical_words, 100, 10000, 2)
    ->Unit(benchmark::kMillisecond)->Iterations(kQueries);
BENCHMARK_CAPTURE(searchThroughServer, prefix, 100, 10000, 2, QueryKind::prefix)
    ->Unit(benchmark::kMillisecond)->Iterations(kQueries);
BENCHMARK_CAPTURE(searchThroughServer, very_common_word, 0, 20, 1)
    ->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(searchThroughServer, japanese, 0, 0, 1, QueryKind::japanese)
    ->Unit(benchmark::kMillisecond)->Iterations(kQueries);
BENCHMARK_CAPTURE(searchInProcess, typical_words, 100, 10000, 2)
    ->Unit(benchmark::kMillisecond)->Iterations(kQueries);
BENCHMARK_CAPTURE(searchInProcess, very_common_word, 0, 20, 1)
    ->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(uiPinsOverSocket)->Unit(benchmark::kMicrosecond)->Iterations(500);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchEnv built;
    env = &built;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
